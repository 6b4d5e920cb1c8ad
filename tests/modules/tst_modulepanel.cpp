// The shared panel conventions, through a minimal panel built on the base.
#include "modules/moduleclock.h"
#include "modules/modulepanel.h"
#include "pages/channelselect.h"
#include "protocol/payload.h"
#include "protocol/transport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Runs fn on the modal widget that the next exec() opens.
void onModal(std::function<void(QWidget *)> fn)
{
    // The zero-delay timer fires once the event loop runs, which is inside the exec() the caller
    // starts next. onModal must therefore be called before the call that opens the dialog.
    QTimer::singleShot(0, [fn] { fn(QApplication::activeModalWidget()); });
}

struct Record {
    // Gains start at 0.0, so a test can detect an applied report by any gain that is not zero.
    float gain = 0.0f;
    quint8 flag = 0;
};

// One gain per channel, dragged or reported; copy code 4, reset code 5.
class TestPanel : public QModulePanel {
public:
    // One deferred send is registered per channel, in channel order, and gainSend keeps the
    // handles indexed by channel. Each send reads mirror when it fires, so only the last dragged
    // value goes out, packed as float bits with code 3.
    TestPanel(quint8 id, int channels, quint8 delay = kDeferredTicks)
        : QModulePanel(id, channels), mirror(channels, Record{})
    {
        for (int ch = 0; ch < channels; ++ch)
            gainSend.push_back(addDeferredSend(
                [this, ch] {
                    uchar gain[4];
                    proto::putU32(gain, proto::floatBits(mirror[ch].gain));
                    sendSet(3, quint8(ch), gain, 4);
                },
                delay));
    }

    // Restarting the channel's countdown on every drag postpones the send. Holding edits keeps
    // reports from overwriting the value being dragged.
    void drag(int ch, float gain)
    {
        mirror[ch].gain = gain;
        restartDeferredSend(gainSend[size_t(ch)]);
        holdEdits();
    }

    void receive(quint8 code, quint8 direction, quint16 length, const uchar *payload) override
    {
        // Accepted reports are code 3, exactly 5 bytes (channel plus a 4-byte float), for an
        // existing channel, and only while no edit is held. Everything else is dropped without
        // effect.
        if (code != 3 || editHeld() || direction != proto::DirReport || length != 5 ||
            !hasChannel(payload[0]))
            return;
        const float gain = proto::bitsFloat(proto::getU32(payload + 1));
        // Only a value that checkedFloat accepts for the -70 to 12 range is stored; otherwise the
        // mirror keeps its previous gain.
        if (const auto held = proto::checkedFloat(gain, -70.0f, 12.0f))
            mirror[payload[0]].gain = *held;
    }

    bool held() const { return editHeld(); }
    void fire(int ch) { fireDeferredSend(gainSend[size_t(ch)]); }
    // runCopyTo uses code 4. The first callback copies mirror[ch] into each channel in this
    // panel's mask and logs every target in copied. The second callback stores the other side's
    // mask. The call returns false when the chooser is cancelled.
    bool copy(QChannelSelect &chooser, uchar ch)
    {
        return runCopyTo(
            chooser, ch, 4,
            [this, ch](quint8 mask) {
                mirror.copyToMask(mask, mirror[ch], [this](int c) { copied.append(c); });
            },
            [this](quint8 mask) { siblingMask = mask; });
    }
    bool reset(uchar ch)
    {
        return runReset(ch, 5, [this, ch] { mirror.reset(ch); });
    }

    ChannelMirror<Record> mirror;
    std::vector<int> gainSend;
    QList<int> copied;
    // A value of -1 means the sibling callback never ran.
    int siblingMask = -1;
    int polls = 0;

protected:
    // Every poll is counted. The security request goes out only on ticks divisible by 10 while the
    // panel is shown.
    void poll(quint32 tick) override
    {
        ++polls;
        if (tick % 10 == 0 && isShown())
            sendSecurityRequest();
    }
};
} // namespace

class TestModulePanel : public QObject {
    Q_OBJECT
    static constexpr int kHoldAfterSend = 5;
    QList<QByteArray> m_sent;

    void ticks(QModulePanel &p, int n)
    {
        for (int i = 0; i < n; ++i)
            p.timeOut20ms();
    }

private slots:
    void init()
    {
        m_sent.clear();
        proto::Transport::instance().setFrameCode(1);
        // The sink captures outgoing frames in place of a socket. With the frame code fixed at 1,
        // they can be compared with the literal bytes below.
        proto::Transport::instance().setSink([this](const QByteArray &f) { m_sent.append(f); });
    }
    // Clearing the sink leaves no link, so later tests and the shared clock start from "nothing
    // connected".
    void cleanup() { proto::Transport::instance().setSink({}); }

    void dragSendsLastValueFiveTicksAfterItStops()
    {
        TestPanel p(1, 4);
        // A drag on every tick keeps restarting the countdown, so nothing goes out during the 30
        // ticks.
        for (int i = 0; i < 30; ++i) {
            p.drag(1, -1.0f - float(i));
            p.timeOut20ms();
        }
        QVERIFY(m_sent.isEmpty());
        p.drag(1, -6.5f);
        ticks(p, 4);
        QVERIFY(m_sent.isEmpty());
        // The fifth quiet tick sends exactly one frame carrying the last value, -6.5.
        p.timeOut20ms();
        QCOMPARE(m_sent,
                 QList<QByteArray>{hex("82 7D 01 00 03 01 03 01 05 00 01 00 00 D0 C0 7D 82")});
        // Twenty further ticks add nothing, because a restart fires its send only once.
        ticks(p, 20);
        QCOMPARE(m_sent.size(), 1);
    }

    // With no processor connected the shared clock does not wake at all; a processor
    // coming (here: the link appearing) or a drag brings it back.
    void clockIdleWhileNothingConnected()
    {
        ModuleClock &clock = ModuleClock::instance();
        // With the sink cleared, no processor counts as connected.
        proto::Transport::instance().setSink({});
        TestPanel p(1, 4);
        clock.start();
        clock.timerFired();
        QVERIFY(clock.isIdle());
        p.drag(2, -3.0f);
        QVERIFY(!clock.isIdle());
        clock.timerFired();
        QCOMPARE(clock.plannedQuietTicks(), 0); // the drag's send is pending
        // After EditHold::kTicks ticks both the send and the hold are over, so the clock idles
        // again.
        ticks(p, EditHold::kTicks);
        clock.timerFired();
        QVERIFY(clock.isIdle());
        // Installing a sink counts as the link appearing, and that alone wakes the clock.
        proto::Transport::instance().setSink([this](const QByteArray &f) { m_sent.append(f); });
        QVERIFY(!clock.isIdle());
        clock.timerFired();
        QVERIFY(!clock.isIdle());
        clock.stop();
    }

    void deferredSendsFireInChannelOrder()
    {
        TestPanel p(9, 8);
        p.drag(5, 1.0f);
        p.drag(2, 2.0f);
        // Both sends fire on the same tick and leave in registration order, channel 2 before 5,
        // whatever order the drags came in.
        ticks(p, 5);
        QCOMPARE(m_sent.size(), 2);
        QCOMPARE(quint8(m_sent[0][10]), 2);
        QCOMPARE(quint8(m_sent[1][10]), 5);
    }

    void editHoldIgnoresReportsForTenTicks()
    {
        TestPanel p(1, 4);
        const QByteArray report = hex("02 00 00 20 41"); // channel 2, 10.0
        const auto *bytes = reinterpret_cast<const uchar *>(report.constData());
        p.drag(0, -3.0f);
        // Channel 0's drag holds reports for every channel, so channel 2's report on tick 9 is
        // ignored. The same report applies once the tenth tick ends the hold.
        ticks(p, 9);
        p.receive(3, 0x80, 5, bytes);
        QCOMPARE(p.mirror[2].gain, 0.0f);
        p.timeOut20ms();
        QVERIFY(!p.held());
        p.receive(3, 0x80, 5, bytes);
        QCOMPARE(p.mirror[2].gain, 10.0f);
    }

    void editHoldOutlastsASlowSend()
    {
        // With a 10-tick send the hold would end on the tick of the send; a report asked for
        // before it (the old value) must still not throw the value back.
        TestPanel p(5, 4, 10);
        const QByteArray old = hex("00 00 00 00 00"); // channel 0, 0.0
        const auto *bytes = reinterpret_cast<const uchar *>(old.constData());
        p.drag(0, -3.0f);
        ticks(p, 9);
        QVERIFY(m_sent.isEmpty());
        p.timeOut20ms();
        QCOMPARE(m_sent.size(), 1);
        // For kHoldAfterSend ticks after the send, a report carrying the old 0.0 is still ignored;
        // the report after that is applied.
        for (int i = 0; i < kHoldAfterSend; ++i) {
            p.receive(3, 0x80, 5, bytes);
            QCOMPARE(p.mirror[0].gain, -3.0f);
            p.timeOut20ms();
        }
        p.receive(3, 0x80, 5, bytes);
        QCOMPARE(p.mirror[0].gain, 0.0f);

        // A send fired early (selection change) is covered the same way.
        TestPanel q(5, 4, 10);
        q.drag(1, -4.0f);
        ticks(q, 9);
        // An early fire sends at once, and the hold then runs kHoldAfterSend ticks from that send:
        // it is still held after four ticks and released on the fifth.
        q.fire(1);
        QCOMPARE(m_sent.size(), 2);
        ticks(q, kHoldAfterSend - 1);
        QVERIFY(q.held());
        q.timeOut20ms();
        QVERIFY(!q.held());
    }

    void reportChecks_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("applied");
        // The rows vary direction, length off by one either way, channel equal to the channel
        // count, and channel 255.
        QTest::newRow("report") << 0x80 << hex("03 00 00 20 41") << true;
        QTest::newRow("set direction") << 0x01 << hex("03 00 00 20 41") << false;
        QTest::newRow("one byte long") << 0x80 << hex("03 00 00 20 41 00") << false;
        QTest::newRow("one byte short") << 0x80 << hex("03 00 00 20") << false;
        QTest::newRow("channel 4 of 4") << 0x80 << hex("04 00 00 20 41") << false;
        QTest::newRow("channel 255") << 0x80 << hex("FF 00 00 20 41") << false;
    }
    void reportChecks()
    {
        QFETCH(int, direction);
        QFETCH(QByteArray, payload);
        QFETCH(bool, applied);
        TestPanel p(1, 4);
        p.receive(3, quint8(direction), quint16(payload.size()),
                  reinterpret_cast<const uchar *>(payload.constData()));
        bool any = false;
        // All gains start at zero, so any gain that is not zero shows the report was applied.
        for (int ch = 0; ch < 4; ++ch)
            any = any || p.mirror[ch].gain != 0.0f;
        QCOMPARE(any, applied);
    }

    void securityRequestOnlyWhileShown()
    {
        TestPanel p(9, 8);
        // Hidden, the panel polls on all 20 ticks but sends no security request.
        ticks(p, 20);
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(p.polls, 20);
        p.show();
        ticks(p, 10);
        // Output level: security item 11, class 2, type 5, no payload.
        QCOMPARE(m_sent, QList<QByteArray>{hex("82 7D 01 00 02 05 0B 00 00 00 7D 82")});
    }

    void lockStates()
    {
        QWidget bg;
        auto *a = new QLabel(&bg);
        auto *b = new QPushButton(&bg);
        bg.show();
        const QList<QWidget *> controls{a, b};
        struct Case {
            uchar state;
            bool enabled, visible;
        };
        // State 1 disables but keeps the controls visible, 2 disables and hides, 7 enables but
        // hides. The final 0 checks that the controls reappear after 7, and the background stays
        // visible throughout.
        for (const Case &c : {Case{1, false, true}, Case{2, false, false}, Case{0, true, true},
                              Case{7, true, false}, Case{0, true, true}}) {
            QModulePanel::applyLockState(&bg, controls, c.state);
            QCOMPARE(bg.isEnabled(), c.enabled);
            QCOMPARE(a->isVisible(), c.visible);
            QCOMPARE(b->isVisible(), c.visible);
            QVERIFY(bg.isVisible());
        }
    }

    void copyToAppliesMasksAndSendsOneMessage()
    {
        TestPanel p(4, 4);
        QChannelSelect chooser;
        p.mirror[2].gain = 7.0f;
        onModal([&chooser](QWidget *w) {
            QCOMPARE(w, &chooser);
            // The source channel's own input button is disabled in the chooser.
            QVERIFY(!chooser.inputButton(2)->isEnabled());
            chooser.inputButton(0)->click();
            chooser.inputButton(1)->click();
            chooser.outputButton(1)->click();
            chooser.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QVERIFY(p.copy(chooser, 2));
        // Inputs 0 and 1 are copied in mask order, output 1 reaches the sibling as bit 0x02, and a
        // single copy frame goes out.
        QCOMPARE(p.copied, (QList<int>{0, 1}));
        QCOMPARE(p.mirror[0].gain, 7.0f);
        QCOMPARE(p.mirror[1].gain, 7.0f);
        QCOMPARE(p.mirror[3].gain, 0.0f);
        QCOMPARE(p.siblingMask, 0x02);
        QCOMPARE(m_sent, QList<QByteArray>{hex("82 7D 01 00 03 04 04 01 03 00 02 03 02 7D 82")});
    }

    void copyToFromOutputSide()
    {
        // Output panel: source index is channel + 4; the input mask goes to the sibling,
        // and an empty choice still sends the copy message.
        TestPanel p(11, 8);
        QChannelSelect chooser;
        onModal([&chooser](QWidget *) {
            // On an output panel the source disables output 3, not input 3.
            QVERIFY(!chooser.outputButton(3)->isEnabled());
            QVERIFY(chooser.inputButton(3)->isEnabled());
            chooser.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        // OK with nothing chosen still returns true and sends the copy message. copied stays empty
        // and the sibling callback never runs.
        QVERIFY(p.copy(chooser, 3));
        QVERIFY(p.copied.isEmpty());
        QCOMPARE(p.siblingMask, -1);
        QCOMPARE(m_sent, QList<QByteArray>{hex("82 7D 01 00 03 0B 04 01 03 00 03 00 00 7D 82")});
    }

    void copyToCancelledDoesNothing()
    {
        TestPanel p(4, 4);
        QChannelSelect chooser;
        onModal([&chooser](QWidget *) {
            chooser.inputButton(0)->click();
            chooser.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        });
        // Cancel returns false, and nothing is copied or sent even though a button was clicked.
        QVERIFY(!p.copy(chooser, 2));
        QVERIFY(p.copied.isEmpty());
        QVERIFY(m_sent.isEmpty());
    }

    void resetAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Cancle") << "Cancle";
    }
    void resetAsksFirst()
    {
        QFETCH(QString, answer);
        TestPanel p(5, 4);
        p.mirror[1].gain = 3.0f;
        onModal([answer](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QString("warning"));
            QCOMPARE(box->text(), QString("Clear all setting?"));
            for (QAbstractButton *b : box->buttons()) {
                // The button whose text equals this row's answer is clicked, so each row exercises
                // one branch of the confirmation.
                if (b->text() == answer)
                    b->click();
            }
        });
        const bool ok = answer == "OK";
        QCOMPARE(p.reset(1), ok);
        // Only OK clears channel 1 and sends the reset frame; otherwise the gain stays at 3.0 and
        // nothing is sent.
        QCOMPARE(p.mirror[1].gain, ok ? 0.0f : 3.0f);
        QCOMPARE(m_sent, ok ? QList<QByteArray>{hex("82 7D 01 00 03 05 05 01 01 00 01 7D 82")}
                            : QList<QByteArray>{});
    }
};

QTEST_MAIN(TestModulePanel)
#include "tst_modulepanel.moc"
