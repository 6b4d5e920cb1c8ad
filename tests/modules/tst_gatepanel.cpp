// The gate panel, driven through its tick and receive entry points.
#include "modules/gatepanel.h"
#include "panelharness.h"
#include "protocol/transport.h"
#include "widgets/knob.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {
using panelharness::hex;

// Hands a payload to the panel as one received frame. The default direction 0x80 is what these
// tests treat as a report, while 0x01 marks a set. The length is narrowed to 16 bits, so every
// payload passed here must stay short.
void deliver(QGate &p, quint8 code, const QByteArray &bytes, quint8 direction = 0x80)
{
    p.receive(code, direction, quint16(bytes.size()),
              reinterpret_cast<const uchar *>(bytes.constData()));
}

using panelharness::ticks;
} // namespace

class TestGatePanel : public QObject {
    Q_OBJECT
    QList<QByteArray> m_sent;

    // Keeps the captured frames whose byte at index 7 equals the given direction, in the order
    // they were sent. It reads f[7] without a bounds check, so it relies on every captured frame
    // being at least eight bytes long.
    QList<QByteArray> withDirection(quint8 direction) const
    {
        QList<QByteArray> out;
        for (const QByteArray &f : m_sent) {
            if (quint8(f[7]) == direction)
                out.append(f);
        }
        return out;
    }
    // Set frames are those with direction 1. Polls and other requests are left out, so the tests
    // compare only what the panel commands.
    QList<QByteArray> sets() const { return withDirection(1); }

private slots:
    // QtTest runs init and cleanup around every test function and every data row, so each panel's
    // traffic is captured for that run alone.
    void init() { panelharness::captureSent(m_sent); }
    void cleanup() { panelharness::stopCapture(); }

    // The knob is debounced per channel: a value goes out only once the knob has rested for five
    // ticks, and it goes out as one frame with the channel's whole record.
    void knobSendsItsChannelOnceAfterItStops()
    {
        QGate p;
        Knob *thresh = p.strip(2).params[QGate::Thresh].knob;
        // Twenty moves with a tick after each: the knob never rests for five ticks, so nothing may
        // go out yet.
        for (int i = 0; i < 20; ++i) {
            emit thresh->valueChanged(-60.0f + float(i));
            p.timeOut20ms();
        }
        emit thresh->valueChanged(-40.7f); // truncated toward zero
        // The fraction is dropped rather than rounded, so -40.7 shows as -40, not -41.
        QCOMPARE(p.strip(2).params[QGate::Thresh].edit->text(), QString("-40"));
        // Four quiet ticks after the last move still send nothing; the fifth tick, just below,
        // sends exactly one frame.
        ticks(p, 4);
        QVERIFY(sets().isEmpty());
        p.timeOut20ms();
        QCOMPARE(sets(), QList<QByteArray>{hex("82 7D 01 00 03 02 02 01 0E 00 02 00"
                                               " 00 00 20 C2 00 00 A0 41 00 00 A0 41 7D 82")});

        // Two channels turned in the same pause: each channel goes out once, as its own.
        m_sent.clear();
        // Channels 0 and 3 both change before any tick. Thirty ticks later exactly two frames have
        // gone out, in channel order, each carrying only its own channel's change.
        emit p.strip(0).params[QGate::Attack].knob->valueChanged(100.0f);
        emit p.strip(3).params[QGate::Decay].knob->valueChanged(1000.0f);
        ticks(p, 30);
        QCOMPARE(sets(), (QList<QByteArray>{hex("82 7D 01 00 03 02 02 01 0E 00 00 00"
                                                " 00 00 82 C2 00 00 C8 42 00 00 A0 41 7D 82"),
                                            hex("82 7D 01 00 03 02 02 01 0E 00 03 00"
                                                " 00 00 82 C2 00 00 A0 41 00 00 7A 44 7D 82")}));
    }

    // Each row types into strip 1. It gives the text the field shows afterwards and the single set
    // frame expected; an empty frame means nothing.
    void typedEntries_data()
    {
        QTest::addColumn<int>("param");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("sent"); // empty: nothing goes out

        // Below its range the threshold clamps to -120, and the clamped value is what goes out.
        QTest::newRow("-130 saturates") << int(QGate::Thresh) << "-130"
                                        << "-120"
                                        << hex("82 7D 01 00 03 02 02 01 0E 00 01 00 00 00 F0 C2"
                                               " 00 00 A0 41 00 00 A0 41 7D 82");
        QTest::newRow("-7") << int(QGate::Thresh) << "-7"
                            << "-7"
                            << hex("82 7D 01 00 03 02 02 01 0E 00 01 00 00 00 E0 C0"
                                   " 00 00 A0 41 00 00 A0 41 7D 82");
        // Attack has a floor of 20, so 5 is raised to 20 and sent at that value.
        QTest::newRow("attack 5 ms rises to 20")
            << int(QGate::Attack) << "5"
            << "20"
            << hex("82 7D 01 00 03 02 02 01 0E 00 01 00 00 00 82 C2 00 00 A0 41 00 00 A0 41 7D 82");
        // An entry that does not parse as a finite number restores the held value and sends
        // nothing. The held value is -65 for the threshold and 20 for attack and decay.
        QTest::newRow("lone minus restores") << int(QGate::Thresh) << "-"
                                             << "-65" << QByteArray();
        QTest::newRow("empty attack restores") << int(QGate::Attack) << ""
                                               << "20" << QByteArray();
        QTest::newRow("nan refused") << int(QGate::Decay) << "nan"
                                     << "20" << QByteArray();
        QTest::newRow("inf refused") << int(QGate::Thresh) << "-inf"
                                     << "-65" << QByteArray();
        QTest::newRow("text refused") << int(QGate::Decay) << "abc"
                                      << "20" << QByteArray();
    }
    // The result must agree in three places: the field text, the channel state read through
    // QGate::value, and the knob. The state is compared with shown.toInt(), so every row uses
    // whole numbers.
    void typedEntries()
    {
        QFETCH(int, param);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QByteArray, sent);
        QGate p;
        // params is indexed with size_t because the data column holds the enum as a plain int.
        const QGate::ParamWidgets &w = p.strip(1).params[size_t(param)];
        w.edit->setText(typed);
        emit w.edit->editingFinished();
        QCOMPARE(w.edit->text(), shown);
        QCOMPARE(QGate::value(p.channelState(1), QGate::Param(param)), shown.toInt());
        QCOMPARE(w.knob->value(), shown.toFloat());
        // An empty sent column expects no set frame at all; otherwise it expects exactly that one
        // frame.
        QCOMPARE(sets(), sent.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{sent});
    }

    void enableGoesOutAtOnce()
    {
        QGate p;
        // Enable is not debounced: the click sends the channel's frame at once, with no tick, and
        // sets channelState(3).enable to 1.
        p.strip(3).enable->click();
        QCOMPARE(sets(), QList<QByteArray>{hex("82 7D 01 00 03 02 02 01 0E 00 03 01"
                                               " 00 00 82 C2 00 00 A0 41 00 00 A0 41 7D 82")});
        QCOMPARE(p.channelState(3).enable, quint8(1));
    }

    void reportsHeldWhileKnobMovesButLampsFollow()
    {
        QGate p;
        QSignalSpy open(&p, &QGate::sigOpenState);
        const QByteArray report =
            hex("00 01 00 00 F0 C1 00 00 C8 42 00 00 7A 43"); // on, -30 dBu, 100 ms, 250 ms
        // Moving the knob starts a hold on channel 0, so the parameter report delivered right
        // after it is not applied and the threshold stays at -50.
        emit p.strip(0).params[QGate::Thresh].knob->valueChanged(-50.0f);
        deliver(p, 2, report);
        // Open states arrive with code 1 and are applied even during the hold. Open lamps turn
        // green and closed ones grey.
        deliver(p, 1, hex("01 00 00 07"));
        QCOMPARE(p.channelState(0).threshold, -50.0f);
        QVERIFY(p.isOpen(0) && !p.isOpen(1) && p.isOpen(3));
        QVERIFY(p.strip(0).lamp->styleSheet().contains("#00FF00"));
        QVERIFY(p.strip(1).lamp->styleSheet().contains("#707070"));
        // Two signals come from this first open-state report, and repeating the same four bytes
        // adds none, so the signal follows changes rather than reports.
        QCOMPARE(open.size(), 2);
        deliver(p, 1, hex("01 00 00 07")); // the same states again: nothing
        QCOMPARE(open.size(), 2);

        ticks(p, 10); // the knob's own send has gone, the hold is over
        m_sent.clear();
        // Once the hold is over, the same report is applied to every control of channel 0.
        deliver(p, 2, report);
        const QGate::Strip &s = p.strip(0);
        QVERIFY(s.enable->isChecked());
        QCOMPARE(s.params[QGate::Thresh].edit->text(), QString("-30"));
        QCOMPARE(s.params[QGate::Attack].knob->value(), 100.0f);
        QCOMPARE(s.params[QGate::Decay].edit->text(), QString("250"));
        // Twenty ticks give any debounced send time to leave.
        ticks(p, 20);
        QVERIFY(sets().isEmpty()); // a report never goes back
    }

    // Each row feeds one parameter report. held is what channelState(1) keeps afterwards, and
    // shown is what its threshold edit and knob display.
    void reportValuesCheckedWhereTheyEnter_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("direction");
        QTest::addColumn<float>("held"); // what channel 1 keeps afterwards
        QTest::addColumn<int>("shown");  // what its threshold controls show

        // The block keeps what the processor said; the controls show what they can.
        QTest::newRow("-200 kept, shown at the end")
            << hex("01 00 00 00 48 C3 00 00 A0 41 00 00 A0 41") << 0x80 << -200.0f << -120;
        // The state keeps -7.9 exactly as reported, while the controls show it truncated toward
        // zero.
        QTest::newRow("-7.9 kept, shown truncated")
            << hex("01 00 CD CC FC C0 00 00 A0 41 00 00 A0 41") << 0x80 << -7.9f << -7;
        // A NaN or infinite field rejects the whole report, so the threshold stays at its default
        // of -65.
        QTest::newRow("nan threshold dropped")
            << hex("01 00 00 00 C0 7F 00 00 A0 41 00 00 A0 41") << 0x80 << -65.0f << -65;
        QTest::newRow("inf attack dropped")
            << hex("01 00 00 00 F0 C1 00 00 80 7F 00 00 A0 41") << 0x80 << -65.0f << -65;
        // The whole report is also dropped when it has one byte too many, when it comes with the
        // set direction, or when it names channel 4, past the last strip, 3.
        QTest::newRow("one byte long")
            << hex("01 00 00 00 F0 C1 00 00 A0 41 00 00 A0 41 00") << 0x80 << -65.0f << -65;
        QTest::newRow("a set") << hex("01 00 00 00 F0 C1 00 00 A0 41 00 00 A0 41") << 0x01 << -65.0f
                               << -65;
        QTest::newRow("channel 4")
            << hex("04 00 00 00 F0 C1 00 00 A0 41 00 00 A0 41") << 0x80 << -65.0f << -65;
    }
    void reportValuesCheckedWhereTheyEnter()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, direction);
        QFETCH(float, held);
        QFETCH(int, shown);
        QGate p;
        deliver(p, 2, payload, quint8(direction));
        QCOMPARE(p.channelState(1).threshold, held);
        QCOMPARE(p.strip(1).params[QGate::Thresh].edit->text(), QString::number(shown));
        QCOMPARE(p.strip(1).params[QGate::Thresh].knob->value(), float(shown));
        // Every row leaves attack at 20, whether its report was dropped or accepted.
        QCOMPARE(p.channelState(1).attack, 20.0f);
    }

    // A value the controls cannot show survives a click on another field of the channel:
    // the set carries exactly what was reported. Only the edited field changes.
    void reportedValuesGoBackUnchanged()
    {
        QGate p;
        // The reported threshold and decay lie outside what the controls can show. The threshold
        // field shows 0 and the decay knob 20, while the state keeps the reported values.
        deliver(p, 2, hex("02 00 00 00 20 41 00 00 A4 41 00 00 A0 40")); // 10 dBu, 20.5, 5 ms
        const QGate::Strip &s = p.strip(2);
        QCOMPARE(s.params[QGate::Thresh].edit->text(), QString("0"));
        QCOMPARE(s.params[QGate::Decay].knob->value(), 20.0f);
        // Applying a report schedules no send of its own.
        ticks(p, 20);
        QVERIFY(sets().isEmpty());

        // The enable click sends at once, with the reported threshold, attack and decay unchanged.
        // The attack knob then sends after five ticks with only attack replaced, and the typed
        // threshold sends at once. That makes the three frames below, in that order.
        s.enable->click();
        emit s.params[QGate::Attack].knob->valueChanged(100.0f);
        ticks(p, 5);
        s.params[QGate::Thresh].edit->setText("0"); // typed: goes out as typed
        emit s.params[QGate::Thresh].edit->editingFinished();
        QCOMPARE(sets(), (QList<QByteArray>{hex("82 7D 01 00 03 02 02 01 0E 00 02 01"
                                                " 00 00 20 41 00 00 A4 41 00 00 A0 40 7D 82"),
                                            hex("82 7D 01 00 03 02 02 01 0E 00 02 01"
                                                " 00 00 20 41 00 00 C8 42 00 00 A0 40 7D 82"),
                                            hex("82 7D 01 00 03 02 02 01 0E 00 02 01"
                                                " 00 00 00 00 00 00 C8 42 00 00 A0 40 7D 82")}));
    }

    // The usual answer to a poll repeats the channel's record; one that differs in its last
    // byte only is news, and a repeat that is not a report is nothing.
    void repeatsPassedOverOnlyWhenWhole()
    {
        QGate p;
        const QByteArray report = hex("02 00 00 00 20 41 00 00 A4 41 00 00 A0 40");
        deliver(p, 2, report);
        // A second identical report is passed over; decay keeps the 5 from the first.
        deliver(p, 2, report);
        QCOMPARE(p.channelState(2).decay, 5.0f);
        // A set-direction frame is not applied, even though it differs from the held record.
        deliver(p, 2, hex("02 00 00 00 20 41 00 00 A4 41 00 00 A0 41"), 0x01);
        QCOMPARE(p.channelState(2).decay, 5.0f);
        deliver(p, 2, hex("02 00 00 00 20 41 00 00 A4 41 00 00 A0 41")); // 20 ms
        QCOMPARE(p.channelState(2).decay, 20.0f);
        QCOMPARE(p.strip(2).params[QGate::Decay].edit->text(), QString("20"));
    }

    // Five-byte and three-byte payloads, and a four-byte one sent as a set, are all ignored. Only
    // four bytes with the report direction count.
    void openStateOfWrongLengthIgnored()
    {
        QGate p;
        QSignalSpy open(&p, &QGate::sigOpenState);
        deliver(p, 1, hex("01 01 01 01 01"));
        deliver(p, 1, hex("01 01 01"));
        deliver(p, 1, hex("01 01 01 01"), 0x01);
        QVERIFY(open.isEmpty());
    }

    void pollsOpenStatesAlwaysParametersOnlyWhenShown()
    {
        QGate p;
        // While hidden, ten ticks bring only two open-state polls, one every fifth tick, and no
        // parameter polls.
        ticks(p, 10);
        QCOMPARE(m_sent, (QList<QByteArray>{hex("82 7D 01 00 03 02 01 00 00 00 7D 82"),
                                            hex("82 7D 01 00 03 02 01 00 00 00 7D 82")}));
        QCOMPARE(p.quietTicks(), 4); // the shared clock may sleep until the next open request
        m_sent.clear();
        p.show();
        // Once shown, ticks 11 to 20 produce an open-state poll at 15 and another at 20. Tick 20
        // then adds the security request and one parameter poll for each of the four inputs, seven
        // frames in all.
        ticks(p, 10);
        QCOMPARE(m_sent.size(), 2 + 1 + 4);
        // Tick 20: open states, security item 4, then the parameters of inputs 1-4.
        QCOMPARE(m_sent[2], hex("82 7D 01 00 02 05 04 00 00 00 7D 82"));
        QCOMPARE(m_sent[3], hex("82 7D 01 00 03 02 02 00 01 00 00 7D 82"));
        QCOMPARE(m_sent[6], hex("82 7D 01 00 03 02 02 00 01 00 03 7D 82"));
    }

    void lockStatesActOnOneStrip()
    {
        QGate p;
        p.show();
        // Lock state 2 on channel 1 hides every widget of that strip except its background. The
        // other strips are left as they were.
        p.setSecurityState(1, 2);
        const QGate::Strip &hidden = p.strip(1);
        for (QWidget *w :
             {static_cast<QWidget *>(hidden.title), static_cast<QWidget *>(hidden.enable),
              static_cast<QWidget *>(hidden.lamp),
              static_cast<QWidget *>(hidden.params[QGate::Decay].caption),
              static_cast<QWidget *>(hidden.params[QGate::Thresh].edit),
              static_cast<QWidget *>(hidden.params[QGate::Attack].knob)})
            QVERIFY(w->isHidden());
        QVERIFY(!hidden.background->isHidden());
        QVERIFY(!p.strip(0).enable->isHidden() && !p.strip(2).title->isHidden());

        // Lock state 1 keeps the widgets visible but disables the strip's background.
        p.setSecurityState(2, 1);
        QVERIFY(!p.strip(2).background->isEnabled());
        QVERIFY(!p.strip(2).params[QGate::Thresh].knob->isHidden());
        // State 0 reverses both the hiding and the disabling.
        p.setSecurityState(1, 0);
        p.setSecurityState(2, 0);
        QVERIFY(!hidden.params[QGate::Attack].knob->isHidden());
        QVERIFY(p.strip(2).background->isEnabled());
    }
};

QTEST_MAIN(TestGatePanel)
#include "tst_gatepanel.moc"
