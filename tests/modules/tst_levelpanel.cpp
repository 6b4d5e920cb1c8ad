// The input and output level panels, driven through their tick and receive entry points.
#include "modules/levelpanel.h"
#include "panelharness.h"
#include "protocol/payload.h"
#include "protocol/transport.h"
#include "widgets/qfader.h"
#include "widgets/qmeterwidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QValidator>
#include <QtTest>

#include <memory>

namespace {
using panelharness::hex;

// Works like the gate helper but parses a hex string first. The local bytes lives until receive
// returns.
void deliver(QLevelPanel &p, quint8 code, const char *payloadHex, quint8 direction = 0x80)
{
    const QByteArray bytes = hex(payloadHex);
    p.receive(code, direction, quint16(bytes.size()),
              reinterpret_cast<const uchar *>(bytes.constData()));
}

using panelharness::ticks;

// Counts the events of one type that reach the object it is installed on.
class EventCounter : public QObject {
public:
    // count is public so a test can read it directly once events have been processed.
    explicit EventCounter(QEvent::Type type) : m_type(type) {}
    int count = 0;

protected:
    // Only counts: returning false lets every event, counted or not, go on to the watched object.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};
} // namespace

class TestLevelPanel : public QObject {
    Q_OBJECT
    QList<QByteArray> m_sent;

    // Frames with the set direction (byte 7).
    QList<QByteArray> sets() const { return panelharness::setsOf(m_sent); }

private slots:
    // QtTest runs init and cleanup around every test function and data row, so each run captures
    // only its own traffic.
    void init() { panelharness::captureSent(m_sent); }
    void cleanup() { panelharness::stopCapture(); }

    // A fader gain is debounced: it goes out once the fader has rested for five ticks, as a single
    // frame.
    void dragSendsOnceAfterItStops()
    {
        QInLevel p;
        // Forty moves, each followed by a tick, never leave five quiet ticks, so the gain is never
        // sent.
        for (int i = 0; i < 40; ++i) {
            emit p.strip(1).fader->valueChanged(-20.0f + float(i) * 0.1f);
            p.timeOut20ms();
        }
        QVERIFY(sets().isEmpty());
        // After the last move, four ticks send nothing and the fifth sends one frame. The edit
        // then shows one decimal and the state holds -6.5.
        emit p.strip(1).fader->valueChanged(-6.5f);
        ticks(p, 4);
        QVERIFY(sets().isEmpty());
        p.timeOut20ms();
        QCOMPARE(sets(),
                 QList<QByteArray>{hex("82 7D 01 00 03 01 03 01 05 00 01 00 00 D0 C0 7D 82")});
        QCOMPARE(p.strip(1).gainEdit->text(), QString("-6.5"));
        QCOMPARE(p.channelState(1).gain, -6.5f);
    }

    void groupFollowsOneFaderAndSendsOnce()
    {
        QInLevel p;
        // A group choice is not debounced: each change sends its own frame at once, one per
        // channel.
        p.strip(0).group->setCurrentIndex(1); // user picks group 1 on both channels
        p.strip(1).group->setCurrentIndex(1);
        QCOMPARE(sets(), (QList<QByteArray>{hex("82 7D 01 00 03 01 05 01 02 00 00 01 7D 82"),
                                            hex("82 7D 01 00 03 01 05 01 02 00 01 01 7D 82")}));
        m_sent.clear();
        // A move on strip 0 updates strip 1's fader and text right away and leaves channel 2
        // alone. Five ticks later a single gain frame goes out, not one per group member.
        emit p.strip(0).fader->valueChanged(-10.0f);
        for (int ch : {0, 1}) {
            QCOMPARE(p.strip(ch).fader->value(), -10.0f);
            QCOMPARE(p.strip(ch).gainEdit->text(), QString("-10.0"));
        }
        QCOMPARE(p.channelState(2).gain, 0.0f);
        ticks(p, 5);
        QCOMPARE(sets(),
                 QList<QByteArray>{hex("82 7D 01 00 03 01 03 01 05 00 00 00 00 20 C1 7D 82")});
        // Twenty more ticks add nothing, so the other member of the group is never sent on its
        // own.
        ticks(p, 20);
        QCOMPARE(sets().size(), 1);

        // Mute acts on the group too; a channel outside it keeps its own state.
        m_sent.clear();
        QSignalSpy mutes(&p, &QLevelPanel::sigMute);
        // Clicking strip 1 checks strip 0 as well and raises sigMute for both, yet only one set
        // frame goes out.
        p.strip(1).mute->click();
        QVERIFY(p.strip(0).mute->isChecked());
        QVERIFY(!p.strip(2).mute->isChecked());
        QCOMPARE(mutes.size(), 2);
        QCOMPARE(sets(), QList<QByteArray>{hex("82 7D 01 00 03 01 02 01 02 00 01 01 7D 82")});
        m_sent.clear();
        // Strip 2 is still in its default group, which links nothing, so its mute stays its own.
        p.strip(2).mute->click();
        QVERIFY(!p.strip(3).mute->isChecked());
        QVERIFY(p.strip(2).mute->isChecked());
    }

    // Linking reaches the edge channels of each side: the first and the last.
    void groupLinksFirstAndLastChannel_data()
    {
        // The row flag picks the four-input or the eight-output panel.
        QTest::addColumn<bool>("input");
        QTest::newRow("inputs 1 and 4") << true;
        QTest::newRow("outputs 1 and 8") << false;
    }
    void groupLinksFirstAndLastChannel()
    {
        QFETCH(bool, input);
        // Both panel types are held through the QLevelPanel base, so the same checks run on each.
        std::unique_ptr<QLevelPanel> panel;
        if (input)
            panel = std::make_unique<QInLevel>();
        else
            panel = std::make_unique<QOutLevel>();
        QLevelPanel &p = *panel;
        // last is 3 for inputs and 7 for outputs.
        const int last = p.channelCount() - 1;
        p.strip(0).group->setCurrentIndex(2);
        p.strip(last).group->setCurrentIndex(2);

        // Linking works both ways, from last to first and back, while the channel just below last
        // stays at 0.
        emit p.strip(last).fader->valueChanged(-12.0f);
        QCOMPARE(p.strip(0).fader->value(), -12.0f);
        QCOMPARE(p.channelState(0).gain, -12.0f);
        QCOMPARE(p.channelState(last - 1).gain, 0.0f);
        emit p.strip(0).fader->valueChanged(-3.0f);
        QCOMPARE(p.strip(last).fader->value(), -3.0f);
        QCOMPARE(p.strip(last).gainEdit->text(), QString("-3.0"));

        // Mute and invert follow the group too; a channel between the two members is untouched.
        p.strip(0).mute->click();
        QVERIFY(p.strip(last).mute->isChecked());
        QVERIFY(!p.strip(1).mute->isChecked());
        p.strip(last).invert->click();
        QVERIFY(p.strip(0).invert->isChecked());
        QVERIFY(!p.strip(last - 1).invert->isChecked());
    }

    void reportsMoveWidgetsWithoutEcho()
    {
        QOutLevel p;
        QSignalSpy mutes(&p, &QLevelPanel::sigMute);
        QSignalSpy cail(&p, &QLevelPanel::sigCail);
        // Codes used here are 3 for gain, 2 for mute, 4 for invert, 5 for group and 32 for
        // calibration. Each payload starts with the channel byte, so 07 is output 8.
        deliver(p, 3, "07 00 00 20 C1"); // output 8 at -10 dB
        deliver(p, 2, "07 05");          // any nonzero byte is muted
        deliver(p, 4, "07 01");
        deliver(p, 5, "07 04");
        deliver(p, 32, "07 00 00 A0 41"); // calibration 20 dB: passed on as reported
        // Calibration changes no strip. It is only emitted through sigCail, whose second argument
        // carries the value.
        QCOMPARE(cail.size(), 1);
        QCOMPARE(cail[0][1].toFloat(), 20.0f);
        QCOMPARE(p.strip(7).fader->value(), -10.0f);
        QCOMPARE(p.strip(7).gainEdit->text(), QString("-10.0"));
        QVERIFY(p.strip(7).mute->isChecked());
        QVERIFY(p.strip(7).invert->isChecked());
        QCOMPARE(p.strip(7).group->currentIndex(), 4);
        QCOMPARE(mutes.size(), 1);
        // The mute mirror holds 1 after the 05 report, so a later 01 counts as no change and emits
        // nothing.
        deliver(p, 2, "07 01"); // equal to the mirror: nothing
        QCOMPARE(mutes.size(), 1);
        // Thirty ticks send nothing: applied reports never echo back as sets.
        ticks(p, 30);
        QVERIFY(sets().isEmpty());
    }

    // Each row would change one channel's gain, mute or group, or fire a meter signal, if it were
    // accepted. The test checks that all four input channels stay at zero and that no meter signal
    // appears.
    void malformedReportsIgnored_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("direction");
        QTest::newRow("gain one byte long") << 3 << hex("01 00 00 20 C1 00") << 0x80;
        QTest::newRow("gain as a set") << 3 << hex("01 00 00 20 C1") << 0x01;
        QTest::newRow("gain channel 4") << 3 << hex("04 00 00 20 C1") << 0x80;
        QTest::newRow("gain not a number") << 3 << hex("01 00 00 C0 7F") << 0x80;
        QTest::newRow("mute one byte long") << 2 << hex("01 01 00") << 0x80;
        QTest::newRow("group beyond the list") << 5 << hex("01 03") << 0x80;
        // Inputs take one meter byte per channel, four in all, so a five-byte payload is refused.
        QTest::newRow("meter one byte long") << 1 << hex("00 00 00 00 00") << 0x80;
    }
    void malformedReportsIgnored()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, payload);
        QFETCH(int, direction);
        QInLevel p;
        QSignalSpy meters(&p, &QLevelPanel::sigMeter);
        p.receive(quint8(code), quint8(direction), quint16(payload.size()),
                  reinterpret_cast<const uchar *>(payload.constData()));
        for (int ch = 0; ch < 4; ++ch) {
            const LevelChannel &c = p.channelState(ch);
            QCOMPARE(c.gain, 0.0f);
            QCOMPARE(c.mute, quint8(0));
            QCOMPARE(c.group, quint8(0));
        }
        QCOMPARE(meters.size(), 0);
    }

    void meterBelowFloor()
    {
        QInLevel p;
        p.show();
        QSignalSpy meters(&p, &QLevelPanel::sigMeter);
        deliver(p, 1, "BA 00 F6 18"); // -70, 0, -10, +24
        // -70 is below the panel's -60 floor, so the text and the meter bar show -60, while
        // sigMeter carries the raw -70 for the overview.
        QCOMPARE(p.strip(0).level->text(), QString("-60dBu"));
        QCOMPARE(p.strip(0).meter->value(), -60);
        QCOMPARE(p.strip(3).level->text(), QString("24dBu"));
        QCOMPARE(meters.size(), 4);
        QCOMPARE(meters[0], (QVariantList{QVariant::fromValue(uchar(0)), -70}));
        QCOMPARE(meters[2], (QVariantList{QVariant::fromValue(uchar(2)), -10}));
        // The same readings again change nothing; a deeper one reaches the overview only.
        deliver(p, 1, "BA 00 F6 18");
        QCOMPARE(meters.size(), 4);
        // A new, deeper reading on channel 0 raises one more signal with -80, while the panel's
        // stored meter stays at the -60 floor.
        deliver(p, 1, "B0 00 F6 18");
        QCOMPARE(meters.size(), 5);
        QCOMPARE(meters[4], (QVariantList{QVariant::fromValue(uchar(0)), -80}));
        QCOMPARE(p.channelState(0).meter, qint8(-60));
    }

    // Another page is in front: the readings still reach the overview, and the panel shows
    // the last of them when it comes to the front.
    void hiddenPanelShowsTheLastMeterWhenShown()
    {
        QOutLevel p;
        QSignalSpy meters(&p, &QLevelPanel::sigMeter);
        // Both readings arrive while the panel is hidden, and sigMeter still carries each one. The
        // last signal is channel 7 at -20.
        deliver(p, 1, "F6 E2 CE BA 00 9C 18 F6");
        deliver(p, 1, "00 E2 CE BA 00 9C 18 EC");
        QCOMPARE(meters.last(), (QVariantList{QVariant::fromValue(uchar(7)), -20}));
        // On show the strips take the last stored readings at once, clamped to the floor for
        // display.
        p.show();
        QCOMPARE(p.strip(0).level->text(), QString("0dBu"));
        QCOMPARE(p.strip(0).meter->value(), 0);
        QCOMPARE(p.strip(5).level->text(), QString("-60dBu"));
        QCOMPARE(p.strip(6).level->text(), QString("24dBu"));
        QCOMPARE(p.strip(7).level->text(), QString("-20dBu"));
        QCOMPARE(p.strip(7).meter->value(), -20);
        // Hidden again, a new reading is stored and shown only when the panel comes back.
        p.hide();
        deliver(p, 1, "E2 E2 CE BA 00 9C 18 EC");
        p.show();
        QCOMPARE(p.strip(0).level->text(), QString("-30dBu"));
    }

    // Readings change ten times a second; a new one must not lay out the whole window again.
    void meterReadingsDoNotRelayoutTheWindow()
    {
        // The panel sits in a real laid-out window, so any layout request it causes would reach
        // that window.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *p = new QInLevel(&window);
        layout->addWidget(p);
        window.show();
        // Pending work from the first show is flushed before the counter is installed, so only
        // requests caused by the readings are counted.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        EventCounter layoutRequests(QEvent::LayoutRequest);
        window.installEventFilter(&layoutRequests);
        for (const char *readings : {"F6 E2 CE BA", "00 9C 18 F6", "E2 CE BA 00"}) {
            deliver(*p, 1, readings);
            QCoreApplication::processEvents();
        }
        QCOMPARE(layoutRequests.count, 0);
        // The final reading for channel 1 shows as -50dBu. The label is already wide enough for
        // that text, so it had no need to grow.
        QCOMPARE(p->strip(1).level->text(), QString("-50dBu"));
        const QLabel *reading = p->strip(1).level;
        QVERIFY(reading->width() >= reading->fontMetrics().horizontalAdvance(reading->text()));
    }

    void editHoldDiffersBySide()
    {
        // Inputs hold everything but meters during a drag; outputs only gains.
        QInLevel in;
        QOutLevel out;
        QSignalSpy inCail(&in, &QLevelPanel::sigCail);
        QSignalSpy outCail(&out, &QLevelPanel::sigCail);
        // On each side: a fader move on channel 0, then nine ticks (the gain itself goes out at
        // the fifth). Then come reports for mute on channel 2, gain on channel 0, calibration on
        // channel 1, and meters.
        for (QLevelPanel *p : {static_cast<QLevelPanel *>(&in), static_cast<QLevelPanel *>(&out)}) {
            emit p->strip(0).fader->valueChanged(-3.0f);
            ticks(*p, 9);
            deliver(*p, 2, "02 01");
            deliver(*p, 3, "00 00 00 20 C1");
            deliver(*p, 32, "01 00 00 D0 C0");
            deliver(*p, 1, p == &in ? "F6 F6 F6 F6" : "F6 F6 F6 F6 F6 F6 F6 F6");
            // Meters get through on both sides, while the gain report is held on both.
            QCOMPARE(p->channelState(1).meter, qint8(-10));
            QCOMPARE(p->channelState(0).gain, -3.0f);
        }
        // Inputs also held the mute and calibration reports; outputs applied both.
        QCOMPARE(in.channelState(2).mute, quint8(0));
        QCOMPARE(inCail.size(), 0);
        QCOMPARE(out.channelState(2).mute, quint8(1));
        QCOMPARE(outCail.size(), 1);
        QCOMPARE(outCail[0][1].toFloat(), -6.5f);

        // The tenth tick after the movement ends the hold.
        for (QLevelPanel *p : {static_cast<QLevelPanel *>(&in), static_cast<QLevelPanel *>(&out)}) {
            // The tenth tick ends the hold, so mute and gain reports apply again on both sides.
            p->timeOut20ms();
            deliver(*p, 2, "02 01");
            deliver(*p, 3, "00 00 00 20 C1");
            QCOMPARE(p->channelState(2).mute, quint8(1));
            QCOMPARE(p->strip(0).fader->value(), -10.0f);
        }
    }

    // Each row types into output 2 after a report has set it to -1.0. The field always shows one
    // decimal.
    void typedGainIsClampedAndSentAtOnce_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("-3") << "-3"
                            << "-3.0" << hex("00 00 40 C0");
        // A value above the top clamps to 12, and 12 is what goes out.
        QTest::newRow("above range") << "15"
                                     << "12.0" << hex("00 00 40 41");
        // What is no number is refused: the held gain shows again, nothing goes out.
        QTest::newRow("not a number") << "x"
                                      << "-1.0" << QByteArray();
        QTest::newRow("nan") << "nan"
                             << "-1.0" << QByteArray();
        QTest::newRow("inf") << "inf"
                             << "-1.0" << QByteArray();
        // The field shows one decimal, but the frame carries the value as typed.
        QTest::newRow("two decimals, as typed") << "-7.25"
                                                << "-7.3" << hex("00 00 E8 C0");
    }
    void typedGainIsClampedAndSentAtOnce()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QByteArray, value);
        QOutLevel p;
        deliver(p, 3, "02 00 00 80 BF"); // start from -1.0
        p.strip(2).gainEdit->setText(typed);
        emit p.strip(2).gainEdit->editingFinished();
        QCOMPARE(p.strip(2).gainEdit->text(), shown);
        // An empty value means nothing may go out. Otherwise exactly one frame is expected, built
        // from a fixed prefix, the four value bytes and the trailer.
        if (value.isEmpty())
            QVERIFY(sets().isEmpty());
        else
            QCOMPARE(sets(), QList<QByteArray>{hex("82 7D 01 00 03 09 03 01 05 00 02") + value +
                                               hex("7D 82")});
    }

    // A gain the controls cannot show exactly stays as reported: mute, invert and group go out
    // alone, and Return on the field that still shows the gain sends it back unchanged, or
    // nothing where it lies beyond the limits.
    void reportedGainIsKept_data()
    {
        QTest::addColumn<QByteArray>("reported");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<float>("onFader");
        QTest::addColumn<bool>("sentBack");
        // A gain beyond either end of the fader is shown at that end; a gain between steps is
        // shown rounded. Only the in-range one is sent back.
        QTest::newRow("above the fader") << hex("00 00 A0 41") << "12.0" << 12.0f << false;
        QTest::newRow("below the fader") << hex("00 00 A0 C2") << "-70.0" << -70.0f << false;
        QTest::newRow("between steps") << hex("A4 70 45 C1") << "-12.3" << -12.3f << true;
    }
    void reportedGainIsKept()
    {
        QFETCH(QByteArray, reported);
        QFETCH(QString, shown);
        QFETCH(float, onFader);
        QFETCH(bool, sentBack);
        QOutLevel p;
        // The report is built by putting channel 3's byte in front of the four gain bytes.
        const QByteArray report = hex("03") + reported;
        p.receive(3, 0x80, quint16(report.size()),
                  reinterpret_cast<const uchar *>(report.constData()));
        const QLevelPanel::Strip &s = p.strip(3);
        QCOMPARE(s.gainEdit->text(), shown);
        QCOMPARE(s.fader->value(), onFader);

        // Mute, invert and group go out at once and alone, without the gain. editingFinished on
        // the unchanged text then sends the gain as the reported bytes, but only when it lies
        // within limits.
        s.mute->click();
        s.invert->click();
        s.group->setCurrentIndex(2);
        emit s.gainEdit->editingFinished();
        ticks(p, 20);
        QList<QByteArray> expected{hex("82 7D 01 00 03 09 02 01 02 00 03 01 7D 82"),
                                   hex("82 7D 01 00 03 09 04 01 02 00 03 01 7D 82"),
                                   hex("82 7D 01 00 03 09 05 01 02 00 03 02 7D 82")};
        if (sentBack)
            expected << hex("82 7D 01 00 03 09 03 01 05 00 03") + reported + hex("7D 82");
        QCOMPARE(sets(), expected);
        QCOMPARE(s.gainEdit->text(), shown);
        const auto *bytes = reinterpret_cast<const uchar *>(reported.constData());
        // The state still holds the reported float bit for bit: it is compared with the four
        // reported bytes read back as a float.
        QCOMPARE(p.channelState(3).gain, proto::bitsFloat(proto::getU32(bytes)));
    }

    void gainValidator()
    {
        QInLevel p;
        const QValidator *v = p.strip(0).gainEdit->validator();
        // Accepted entries run from -70 to 12 with at most one decimal, both limits included.
        for (QString ok : {"-70", "-0.5", "12", "0.0", "-69.9", "11.9"}) {
            int pos = 0;
            QCOMPARE(v->validate(ok, pos), QValidator::Acceptable);
        }
        // Refused entries lie past either limit by any amount, or have two decimals.
        for (QString bad : {"12.5", "-75", "13", "-70.5", "1.25"}) {
            int pos = 0;
            QCOMPARE(v->validate(bad, pos), QValidator::Invalid);
        }
    }

    void lockStateHidesOneStrip()
    {
        QOutLevel p;
        p.show();
        // Lock state 2 on output 3 hides that strip's controls only; every background stays
        // visible.
        p.setSecurityState(3, 2);
        for (int ch = 0; ch < 8; ++ch) {
            const QLevelPanel::Strip &s = p.strip(ch);
            QVERIFY(s.background->isVisible());
            for (QWidget *w : {static_cast<QWidget *>(s.fader), static_cast<QWidget *>(s.meter),
                               static_cast<QWidget *>(s.mute), static_cast<QWidget *>(s.title),
                               static_cast<QWidget *>(s.gainEdit)})
                QCOMPARE(w->isVisible(), ch != 3);
        }
        // Lock state 1 shows the controls again but disables the background; state 0 enables it
        // again.
        p.setSecurityState(3, 1);
        QVERIFY(p.strip(3).fader->isVisible());
        QVERIFY(!p.strip(3).background->isEnabled());
        p.setSecurityState(3, 0);
        QVERIFY(p.strip(3).background->isEnabled());
        // Output 8 lies past the eight outputs, and no check follows, so the call only has to
        // return.
        p.setSecurityState(8, 2); // no such output
    }

    void pollingDependsOnVisibility()
    {
        QInLevel p;
        ticks(p, 20);
        // Hidden: every 5th tick a meter request and four mute requests, nothing else.
        QCOMPARE(m_sent.size(), 4 * 5);
        QCOMPARE(m_sent[0], hex("82 7D 01 00 03 01 01 00 00 00 7D 82"));
        QCOMPARE(m_sent[1], hex("82 7D 01 00 03 01 02 00 01 00 00 7D 82"));
        QCOMPARE(m_sent[4], hex("82 7D 01 00 03 01 02 00 01 00 03 7D 82"));
        m_sent.clear();
        // Once shown, ticks 21 to 30 poll at 25 and 30, five frames each. Tick 30 then adds the
        // security request and twelve channel requests.
        p.show();
        ticks(p, 10);
        // Shown: at the 10th tick also the security request (item 3), then gain, invert and
        // group of every channel.
        QCOMPARE(m_sent.size(), 5 + 5 + 1 + 12);
        // The channel requests are grouped by channel: frames 11 to 13 are channel 0's gain,
        // invert and group, and frame 22 is channel 3's group.
        QCOMPARE(m_sent[10], hex("82 7D 01 00 02 05 03 00 00 00 7D 82"));
        QCOMPARE(m_sent[11], hex("82 7D 01 00 03 01 03 00 01 00 00 7D 82"));
        QCOMPARE(m_sent[12], hex("82 7D 01 00 03 01 04 00 01 00 00 7D 82"));
        QCOMPARE(m_sent[13], hex("82 7D 01 00 03 01 05 00 01 00 00 7D 82"));
        QCOMPARE(m_sent[22], hex("82 7D 01 00 03 01 05 00 01 00 03 7D 82"));
    }

    void quietTicksForTheSharedClock()
    {
        QInLevel p;
        ticks(p, 5); // just polled: the next four ticks only count
        QCOMPARE(p.quietTicks(), 4);
        p.timeOut20ms();
        QCOMPARE(p.quietTicks(), 3);
        // A fader move drops the count to 0, so the shared clock keeps ticking while a send or
        // hold is pending.
        emit p.strip(0).fader->valueChanged(-1.0f);
        QCOMPARE(p.quietTicks(), 0);
        ticks(p, 10); // send and hold over
        // Once the send and the hold are over, the count depends again only on where tickCount
        // sits in the five-tick poll cycle.
        QCOMPARE(p.quietTicks(), 4 - int(p.tickCount() % 5));
    }

    // The widget-signal slots find their strip by the sender; any other sender does nothing.
    void widgetSlotsFindTheSendersStrip()
    {
        QOutLevel p;
        // The panel's own connections for these two widgets are removed and made again by hand, so
        // the slots see exactly these senders.
        p.strip(5).mute->disconnect(&p);
        p.strip(6).fader->disconnect(&p);
        connect(p.strip(5).mute, &QPushButton::clicked, &p,
                qOverload<bool>(&QLevelPanel::muteClicked));
        connect(p.strip(6).fader, &QFader::valueChanged, &p,
                qOverload<float>(&QLevelPanel::gainFaderChanged));
        // The mute goes out at once, while the gain change only updates the state because no tick
        // follows.
        emit p.strip(5).mute->clicked(true);
        emit p.strip(6).fader->valueChanged(-3.0f);
        QCOMPARE(p.channelState(5).mute, quint8(1));
        QCOMPARE(p.channelState(6).gain, -3.0f);
        QCOMPARE(sets(), QList<QByteArray>{hex("82 7D 01 00 03 09 02 01 02 00 05 01 7D 82")});
        // Called directly, the slot has no sender, finds no strip and sends nothing.
        p.muteClicked(true); // no sender
        QCOMPARE(sets().size(), 1);
    }

    void overviewMuteIsDisplayOnly()
    {
        QOutLevel p;
        QSignalSpy mutes(&p, &QLevelPanel::sigMute);
        // setMute updates the button and emits sigMute but never sends a set. Channel 9 lies past
        // the outputs.
        p.setMute(5, true);
        QVERIFY(p.strip(5).mute->isChecked());
        QCOMPARE(mutes.size(), 1);
        p.setMute(9, true);
        ticks(p, 10);
        QVERIFY(sets().isEmpty());
    }
};

QTEST_MAIN(TestLevelPanel)
#include "tst_levelpanel.moc"
