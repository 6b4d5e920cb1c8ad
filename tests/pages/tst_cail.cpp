// The calibration dialog: deferred code-32 sends, the edit hold, polling, "Mix" and reset.
#include "modules/moduleclock.h"
#include "pages/cail.h"
#include "protocol/transport.h"
#include "widgets/qfader.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QValidator>
#include <QtTest>

namespace {
// Drops the spaces from a string such as "82 7D 01" before decoding it, so the expected frames
// below can be written byte by byte as they appear on the wire.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Calls the dialog's 20 ms slot n times back to back, standing in for n timer ticks without any
// real waiting.
void ticks(QCail &d, int n)
{
    for (int i = 0; i < n; ++i)
        d.timeOut20ms();
}
} // namespace

class TestCail : public QObject {
    Q_OBJECT
    QList<QByteArray> m_sent;

private slots:
    void init()
    {
        // Every test starts with an empty capture, and each frame the transport sends is appended
        // to m_sent instead of leaving the process.
        m_sent.clear();
        proto::Transport::instance().setFrameCode(1);
        proto::Transport::instance().setSink([this](const QByteArray &f) { m_sent.append(f); });
    }
    // The empty sink detaches the transport singleton from this object, so no later test sends
    // into a lambda holding a stale `this`.
    void cleanup() { proto::Transport::instance().setSink({}); }

    // Four fader moves, each followed by one tick. The edit follows at once, but the set waits:
    // the tick after the last move and three more send nothing, and the fifth sends -6.5 as its
    // little-endian float bytes 00 00 D0 C0.
    void faderSentFiveTicksAfterItStops()
    {
        QCail d;
        for (float v : {-2.0f, -4.0f, -6.0f, -6.5f}) {
            emit d.inputFader(1)->valueChanged(v);
            d.timeOut20ms();
        }
        QCOMPARE(d.inputEdit(1)->text(), QString("-6.5"));
        ticks(d, 3);
        QVERIFY(m_sent.isEmpty());
        d.timeOut20ms();
        QCOMPARE(m_sent,
                 QList<QByteArray>{hex("82 7D 01 00 03 01 20 01 05 00 01 00 00 D0 C0 7D 82")});
    }

    // With the shared clock sleeping between polls, a drag still sends once, about 100 ms
    // after the last movement.
    void dragOnRunningClockSendsOnceAfterItStops()
    {
        ModuleClock &clock = ModuleClock::instance();
        qint64 now = 0;
        // The clock reads `now` instead of real time, so runUntil can step it one millisecond at a
        // time and fire the timer exactly when it falls due.
        clock.setTimeSource([&now] { return now; });
        QCail d;
        QList<qint64> setTimes;
        proto::Transport::instance().setSink([&](const QByteArray &f) {
            // Byte 7 is 01 in the set frames and 00 in the poll frames this file expects, so only
            // sets are timed.
            if (f.size() > 7 && f[7] == 1) // a set
                setTimes.append(now);
        });
        auto runUntil = [&](qint64 t) {
            while (now < t) {
                ++now;
                // A negative due time means nothing is planned, so the timer is fired only once a
                // due time is set and reached.
                if (clock.dueTime() >= 0 && now >= clock.dueTime())
                    clock.timerFired();
            }
        };
        clock.start();
        runUntil(1000);
        // After a second with nothing moving, the clock has planned quiet ticks and sleeps between
        // polls; the wake that follows stands for the press.
        QVERIFY(clock.plannedQuietTicks() > 0);
        clock.wake(); // the press
        runUntil(1040);
        // Forty moves 9 ms apart, from 1040 to 1391, each taking input 3 a further 0.1 dB down;
        // only the last value may be sent.
        for (int i = 0; i < 40; ++i) {
            runUntil(1040 + i * 9);
            emit d.inputFader(2)->valueChanged(-0.1f * float(i));
        }
        const qint64 last = now;
        runUntil(last + 400);
        clock.stop();
        clock.setTimeSource({});
        QCOMPARE(setTimes.size(), 1);
        // Five 20 ms ticks put the send near 100 ms after the last move; the window of 80 to 120
        // allows for where the move fell between ticks.
        QVERIFY(setTimes[0] >= last + 80 && setTimes[0] <= last + 120);
    }

    // The last channel of each side is paced and addressed like the first.
    void lastChannelOfEachSide()
    {
        QCail d;
        emit d.outputFader(7)->valueChanged(-6.5f);
        emit d.inputFader(3)->valueChanged(-6.5f);
        ticks(d, 5);
        // The input set comes first although the output fader moved first: within a tick, inputs
        // go out before outputs.
        QCOMPARE(m_sent,
                 (QList<QByteArray>{hex("82 7D 01 00 03 01 20 01 05 00 03 00 00 D0 C0 7D 82"),
                                    hex("82 7D 01 00 03 09 20 01 05 00 07 00 00 D0 C0 7D 82")}));
        // Five ticks after the move the hold still runs, so these reports are ignored and the
        // gains keep their dragged values.
        d.setOutCail(7, -12.0f);
        d.setInCail(3, -12.0f);
        QCOMPARE(d.outputGain(7), -6.5f); // still held after the drag
        ticks(d, 5);
        // The hold ends on the tenth tick after the move, and the same reports are now taken.
        d.setOutCail(7, -12.0f);
        d.setInCail(3, -12.0f);
        QCOMPARE(d.outputGain(7), -12.0f);
        QCOMPARE(d.inputGain(3), -12.0f);
    }

    void typedGainAndValidator()
    {
        QCail d;
        // A typed gain is redrawn with one decimal, moves the fader, and follows the same
        // five-tick wait as a drag.
        d.outputEdit(2)->setText("-3");
        emit d.outputEdit(2)->editingFinished();
        QCOMPARE(d.outputEdit(2)->text(), QString("-3.0"));
        QCOMPARE(d.outputFader(2)->value(), -3.0f);
        ticks(d, 5);
        QCOMPARE(m_sent,
                 QList<QByteArray>{hex("82 7D 01 00 03 09 20 01 05 00 02 00 00 40 C0 7D 82")});
        // A typed gain goes out as typed; what is no number is refused and sends nothing.
        // (The dialog's polls go out meanwhile: only sets count here.)
        auto sets = [this] {
            QList<QByteArray> out;
            for (const QByteArray &f : std::as_const(m_sent))
                if (f.size() > 7 && f[7] == 1)
                    out.append(f);
            return out;
        };
        m_sent.clear();
        d.outputEdit(2)->setText("-7.25");
        emit d.outputEdit(2)->editingFinished();
        ticks(d, 5);
        // The set carries -7.25 exactly (00 00 E8 C0), even though the edit shows it rounded to
        // "-7.3".
        QCOMPARE(sets(),
                 QList<QByteArray>{hex("82 7D 01 00 03 09 20 01 05 00 02 00 00 E8 C0 7D 82")});
        // Text that is no number sends nothing, and the edit returns to the last accepted gain.
        for (const char *bad : {"nan", "x", ""}) {
            m_sent.clear();
            d.outputEdit(2)->setText(QString::fromLatin1(bad));
            emit d.outputEdit(2)->editingFinished();
            ticks(d, 5);
            QVERIFY2(sets().isEmpty(), bad);
            QCOMPARE(d.outputEdit(2)->text(), QString("-7.3"));
        }
        // Both values lie outside what the validator allows, so it reports Invalid rather than
        // Intermediate.
        for (QString bad : {"15", "-70.5"}) {
            int pos = 0;
            QCOMPARE(d.outputEdit(2)->validator()->validate(bad, pos), QValidator::Invalid);
        }
    }

    // The hold covers the whole dialog: moving output 0 makes reports for output 4 and input 0
    // wait as well, until the tenth tick.
    void reportsHeldForTenTicks()
    {
        QCail d;
        emit d.outputFader(0)->valueChanged(1.0f);
        ticks(d, 9);
        d.setOutCail(4, -12.0f);
        d.setInCail(0, 5.0f);
        QCOMPARE(d.outputGain(4), 0.0f);
        QCOMPARE(d.inputGain(0), 0.0f);
        d.timeOut20ms();
        d.setOutCail(4, -12.0f);
        // Index 9 is past the inputs, and the report must be dropped without touching any channel.
        d.setInCail(9, 5.0f); // no such input
        QCOMPARE(d.outputGain(4), -12.0f);
        QCOMPARE(d.outputEdit(4)->text(), QString("-12.0"));
        QCOMPARE(d.outputFader(4)->value(), -12.0f);
    }

    // The shared clock ticks the dialog only while it is open; the slot itself is one tick.
    void pollsOnlyWhileOpen()
    {
        QCail d;
        for (int i = 0; i < 20; ++i)
            ModuleClock::instance().tick();
        QVERIFY(m_sent.isEmpty());
        d.show();
        for (int i = 0; i < 10; ++i)
            ModuleClock::instance().tick();
        // Ten ticks while shown give one round of twelve polls: inputs 0 to 3, then outputs 0 to
        // 7, in that order.
        QCOMPARE(m_sent.size(), 12);
        QCOMPARE(m_sent[0], hex("82 7D 01 00 03 01 20 00 01 00 00 7D 82"));
        QCOMPARE(m_sent[4], hex("82 7D 01 00 03 09 20 00 01 00 00 7D 82"));
        QCOMPARE(m_sent[11], hex("82 7D 01 00 03 09 20 00 01 00 07 7D 82"));
        // A value moved just before closing still goes out.
        emit d.inputFader(3)->valueChanged(2.0f);
        d.hide();
        m_sent.clear();
        for (int i = 0; i < 10; ++i)
            ModuleClock::instance().tick();
        // After hide the clock sends no polls, but the pending set for input 3 (2.0 as 00 00 00
        // 40) still goes out.
        QCOMPARE(m_sent,
                 QList<QByteArray>{hex("82 7D 01 00 03 01 20 01 05 00 03 00 00 00 40 7D 82")});
        // Called directly, the slot polls on every tenth tick whether or not it is open.
        m_sent.clear();
        ticks(d, 10);
        QCOMPARE(m_sent.size(), 12);
    }

    void mixSwitchesEveryOutput()
    {
        QCail d;
        d.mixButton()->click();
        QVERIFY(d.mixButton()->isChecked());
        // Each click sends eight row sets, one per output, switching all four inputs together; the
        // last byte is 01 when switching on and 00 when switching off.
        QCOMPARE(m_sent.size(), 8);
        QCOMPARE(m_sent[0], hex("82 7D 01 00 03 07 01 01 06 00 00 00 01 02 03 01 7D 82"));
        QCOMPARE(m_sent[7], hex("82 7D 01 00 03 07 01 01 06 00 07 00 01 02 03 01 7D 82"));
        m_sent.clear();
        d.mixButton()->click();
        QCOMPARE(m_sent.size(), 8);
        QCOMPARE(m_sent[0], hex("82 7D 01 00 03 07 01 01 06 00 00 00 01 02 03 00 7D 82"));
    }

    void systemResetAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("OK") << "OK"
                            << hex("82 7D 01 00 02 01 01 01 08 00 43 46 47 5F 43 4C 52 2A 7D 82");
        QTest::newRow("Cancle") << "Cancle" << QByteArray();
    }
    void systemResetAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, sent);
        QCail d;
        // click() below blocks in the message box's own loop, so this zero-delay shot runs inside
        // that loop, finds the box, checks it and clicks the chosen button.
        QTimer::singleShot(0, [answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->text(), QString("Reset system all config?"));
            QCOMPARE(box->buttons().size(), 2);
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == answer)
                    b->click();
            }
        });
        d.resetButton()->click();
        // OK must send exactly the one reset frame; the other answer sends nothing.
        QCOMPARE(m_sent, sent.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{sent});
    }
};

QTEST_MAIN(TestCail)
#include "tst_cail.moc"
