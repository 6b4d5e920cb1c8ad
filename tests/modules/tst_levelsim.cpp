// The level panels against the simulator over loopback: real sockets, real replies.
#include "modules/levelpanel.h"
#include "panelharness.h"
#include "protocol/router.h"
#include "protocol/transport.h"
#include "support/frameclient.h"
#include "support/simprocess.h"
#include "widgets/qfader.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using testsupport::FrameClient;
using testsupport::SimProcess;

namespace {
// Loopback address handed to the simulator with --address. The panel's socket and each FrameClient
// connect to it, so all traffic stays on this host.
const QHostAddress kSim(QStringLiteral("127.0.0.40"));
using panelharness::hex;

// Builds the four bytes that proto::putU32 writes for the float's bit pattern. Tests append them
// after a channel byte to build gain payloads and to compare report payloads.
QByteArray floatBytes(float v)
{
    // The buffer must already hold four bytes, because putU32 writes through the raw pointer.
    QByteArray b(4, 0);
    proto::putU32(reinterpret_cast<uchar *>(b.data()), proto::floatBits(v));
    return b;
}
} // namespace

// One simulator process serves the whole run; each test gets a fresh socket and router. The
// panel's sends leave through the Transport singleton on m_socket. Replies come back on readyRead
// into m_router, which hands them to the panel set by connectPanel.
class TestLevelSim : public QObject {
    Q_OBJECT
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<QTcpSocket> m_socket;
    proto::FrameRouter m_router;

    void connectPanel(QLevelPanel &panel)
    {
        // Every module-class Frame for the panel's module id goes to receive() with its code,
        // direction, length and payload pointer. The lambda holds the test's local panel by
        // reference, and cleanup replaces the router so the handler does not outlive that panel.
        m_router.setHandler(proto::ClassModule, panel.moduleId(), [&panel](const proto::Frame &f) {
            panel.receive(f.paramCode, f.direction, f.length(),
                          reinterpret_cast<const uchar *>(f.payload.constData()));
        });
    }

    // One refresh tick, then the replies it asked for.
    void tick(QLevelPanel &panel)
    {
        panel.timeOut20ms();
        // The short wait runs the event loop so readyRead can fire and the replies reach the
        // panel.
        QTest::qWait(2);
    }
    // Ticks until the panel's sends have gone and its hold is over, with polls answered.
    void settle(QLevelPanel &panel)
    {
        for (int i = 0; i < 40; ++i)
            tick(panel);
    }

private slots:
    void initTestCase()
    {
        m_sim = std::make_unique<SimProcess>(QStringList{"--address", kSim.toString()});
        // If the simulator fails to start, the run stops at once with the process's own error
        // text.
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    }

    void init()
    {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(kSim, 2699);
        QVERIFY(m_socket->waitForConnected(3000));
        // Becoming the current socket makes every Transport send from a panel go out over this
        // connection.
        proto::Transport::instance().setCurrentSocket(m_socket.get());
        connect(m_socket.get(), &QTcpSocket::readyRead, this,
                [this] { proto::Transport::instance().receive(m_router); });
    }

    void cleanup()
    {
        // The socket is detached from Transport before it is destroyed, so Transport never keeps a
        // pointer to a deleted socket.
        proto::Transport::instance().setCurrentSocket(nullptr);
        m_socket.reset();
        // A new router drops the handlers, whose lambdas refer to the previous test's panel.
        m_router = proto::FrameRouter();
    }

    void muteInPanelMutesSimulator()
    {
        QInLevel panel;
        connectPanel(panel);
        // Waits up to 100 ticks for input 1's meter to rise above -50, which shows the simulator
        // is feeding a signal.
        for (int i = 0; i < 100 && panel.channelState(0).meter <= -50; ++i)
            tick(panel);
        QVERIFY2(panel.channelState(0).meter > -50, "input 1 shows a signal");

        panel.strip(0).mute->click();
        // QTRY re-evaluates the lambda on each poll, so every retry ticks the panel once more
        // before it reads the meter as an int.
        QTRY_COMPARE_WITH_TIMEOUT(([&] {
                                      tick(panel);
                                      return int(panel.channelState(0).meter);
                                  }()),
                                  -60, 3000);
        QVERIFY(panel.strip(0).mute->isChecked());

        FrameClient client;
        QVERIFY(client.connectTo(kSim));
        // A second client asks for module 1, code 2, channel 0 on its own, so it sees the
        // simulator's state and not the panel's.
        const auto mute = client.request(proto::ClassModule, 1, 2, QByteArray(1, 0));
        QVERIFY(mute);
        QCOMPARE(mute->payload, QByteArray::fromHex("0001"));

        panel.strip(0).mute->click(); // leave the simulator as found
        tick(panel);
    }

    void gainChangedOnSimulatorReachesFader()
    {
        QOutLevel panel;
        connectPanel(panel);
        panel.show();

        FrameClient client;
        QVERIFY(client.connectTo(kSim));
        // The payload is channel byte 2 followed by the gain's float bytes; the read-back below
        // confirms that the simulator stored it.
        client.send(proto::ClassModule, 9, 3, proto::DirSet, QByteArray(1, 2) + floatBytes(-12.5f));
        const auto gain = client.request(proto::ClassModule, 9, 3, QByteArray(1, 2));
        QVERIFY(gain);
        QCOMPARE(gain->payload, QByteArray(1, 2) + floatBytes(-12.5f));

        // Within 10 ticks (200 ms) the panel has asked and moved the fader.
        for (int i = 0; i < 10; ++i)
            panel.timeOut20ms();
        QTRY_COMPARE_WITH_TIMEOUT(panel.strip(2).fader->value(), -12.5f, 2000);
        QCOMPARE(panel.strip(2).gainEdit->text(), QString("-12.5"));

        // Puts output 3's gain back to 0 so later tests find the simulator as it started.
        client.send(proto::ClassModule, 9, 3, proto::DirSet, QByteArray(1, 2) + floatBytes(0.0f));
    }

    // A gain another client set between the fader's steps stays as the processor holds it
    // through mute, invert and Return on the field; a typed gain goes out as typed.
    void reportedGainSurvivesOtherEdits()
    {
        FrameClient client;
        QVERIFY(client.connectTo(kSim));
        // Returns the payload the simulator holds for channel 4 under a code, or an empty array
        // when no reply comes.
        auto held = [&client](quint8 code) {
            const auto report = client.request(proto::ClassModule, 9, code, hex("04"));
            return report ? report->payload : QByteArray();
        };
        // The gain is set before the panel exists, so the panel first learns it from its own
        // polling.
        client.send(proto::ClassModule, 9, 3, proto::DirSet, hex("04 A4 70 45 C1")); // O5 -12.34
        QOutLevel panel;
        connectPanel(panel);
        panel.show();
        settle(panel);
        const QLevelPanel::Strip &s = panel.strip(4);
        QCOMPARE(s.gainEdit->text(), QString("-12.3"));
        // The field shows the gain to 0.1 dB while the channel state keeps it at full precision.
        QCOMPARE(panel.channelState(4).gain, -12.34f);

        s.mute->click();
        s.invert->click();
        // editingFinished is emitted with the text unchanged; the check below shows the rounded
        // "-12.3" does not replace the held gain.
        emit s.gainEdit->editingFinished();
        settle(panel);
        QCOMPARE(held(3), hex("04 A4 70 45 C1"));
        QCOMPARE(held(2), hex("04 01"));
        QCOMPARE(held(4), hex("04 01"));

        s.gainEdit->setText("-7.25");
        emit s.gainEdit->editingFinished();
        settle(panel);
        // After settling, the simulator holds the typed -7.25 exactly as typed.
        QCOMPARE(held(3), hex("04 00 00 E8 C0"));

        // As found.
        for (quint8 code : {2, 3, 4})
            client.send(proto::ClassModule, 9, code, proto::DirSet,
                        code == 3 ? hex("04 00 00 00 00") : hex("04 00"));
    }
};

QTEST_MAIN(TestLevelSim)
#include "tst_levelsim.moc"
