// The limiter panels against the simulator over loopback: edits made in the panels, read
// back by the panel's own polls and through a second connection; values another client set
// survive a click on an unrelated field byte for byte.
#include "modules/limiterpanel.h"
#include "pages/channelselect.h"
#include "protocol/router.h"
#include "protocol/transport.h"
#include "support/frameclient.h"
#include "support/simprocess.h"
#include "widgets/knob.h"
#include "widgets/qmeterwidget.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using testsupport::FrameClient;
using testsupport::SimProcess;

namespace {

const QHostAddress kSim(QStringLiteral("127.0.0.57"));

// Sets the text and then emits editingFinished itself, so the panel's edit handler runs as if the
// user had left the field, with no need for keyboard focus.
void type(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->editingFinished();
}

// Strips the spaces first, so fromHex sees one unbroken run of hex pairs.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

} // namespace

class TestLimiterSim : public QObject {
    Q_OBJECT
    std::unique_ptr<SimProcess> m_sim;
    // This is the program's own connection. init creates a fresh one for each test and registers
    // it with the Transport singleton.
    std::unique_ptr<QTcpSocket> m_socket;
    // cleanup replaces this with an empty router, so a handler that captured a destroyed panel is
    // never called by a later test.
    proto::FrameRouter m_router;

    // Routes frames of the panel's module id to its receive with code, direction, length and
    // payload pointer. The lambda holds the panel by reference, so the panel must outlive the
    // router entry; cleanup ensures this.
    void connectPanel(QLimiterPanel &panel)
    {
        m_router.setHandler(proto::ClassModule, panel.moduleId(), [&panel](const proto::Frame &f) {
            panel.receive(f.paramCode, f.direction, f.length(),
                          reinterpret_cast<const uchar *>(f.payload.constData()));
        });
    }

    // One refresh tick, then the replies it asked for.
    static void tick(QLimiterPanel &panel)
    {
        panel.timeOut20ms();
        // The 2 ms wait lets the replies this tick asked for arrive through readyRead and reach
        // the panel before the next tick.
        QTest::qWait(2);
    }

    // The simulator's block of one channel, asked on a second connection.
    static QByteArray simBlock(FrameClient &c, quint8 module, quint8 channel)
    {
        // Asks code 1 with the channel byte as payload on the second connection. When no reply
        // comes it returns an empty array, so the comparisons fail instead of dereferencing
        // nothing.
        const auto r = c.request(proto::ClassModule, module, 1, QByteArray(1, char(channel)));
        return r ? r->payload : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<SimProcess>(QStringList{"--address", kSim.toString()});
        // One simulator serves the whole run. If it cannot start, errorText explains why and the
        // remaining tests do not run.
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    }

    void init()
    {
        m_socket = std::make_unique<QTcpSocket>();
        m_socket->connectToHost(kSim, 2699);
        QVERIFY(m_socket->waitForConnected(3000));
        // Panels send through whichever socket is current. The readyRead connection below feeds
        // everything that arrives to the router.
        proto::Transport::instance().setCurrentSocket(m_socket.get());
        connect(m_socket.get(), &QTcpSocket::readyRead, this,
                [this] { proto::Transport::instance().receive(m_router); });
    }

    void cleanup()
    {
        // The socket is detached from the transport before it is destroyed, so no send reaches a
        // deleted socket.
        proto::Transport::instance().setCurrentSocket(nullptr);
        m_socket.reset();
        m_router = proto::FrameRouter();
    }

    void editedBlockComesBackUnchanged()
    {
        QOutLimiter panel;
        connectPanel(panel);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.selectChannel(6);
        const QLimiterPanel::Widgets &w = panel.widgets();
        type(w.thresh.edit, QStringLiteral("-17.34"));
        type(w.attack.edit, QStringLiteral("150"));
        type(w.decay.edit, QStringLiteral("400"));
        w.enable->click();
        // valueChanged is emitted directly, so the panel's knob handler runs with 6.0 without
        // mouse input.
        emit w.ratio.knob->valueChanged(6.0f);
        // After exactly kSendTicks ticks the deferred sends have gone out, and the local record
        // must already hold every edit.
        for (int i = 0; i < QLimiterPanel::kSendTicks; ++i)
            tick(panel);
        // O7 on, -17.34 dBu, 1:6, 150 ms, 400 ms.
        const QByteArray edited = hex("06 01 52 B8 8A C1 00 00 C0 40 00 00 16 43 00 00 C8 43");
        QCOMPARE(panel.record(6).bytes().toByteArray(), edited);

        // The next polls bring the processor's block back: nothing moves.
        for (int i = 0; i < 40; ++i)
            tick(panel);
        // A second connection reads what the simulator holds, independent of anything the panel
        // believes.
        FrameClient c;
        QVERIFY(c.connectTo(kSim));
        QCOMPARE(simBlock(c, 11, 6), edited);
        QCOMPARE(panel.record(6).bytes().toByteArray(), edited);
        // The field shows one decimal, so -17.34 reads -17.3 while the record and the simulator
        // keep the full value.
        QCOMPARE(w.thresh.edit->text(), QStringLiteral("-17.3"));
        QCOMPARE(w.ratio.edit->text(), QStringLiteral("6"));
        QCOMPARE(w.decay.edit->text(), QStringLiteral("400"));
        QVERIFY(w.enable->isChecked());
    }

    void copyFromInputToOutputReadsBack()
    {
        QInLimiter in;
        QOutLimiter out;
        connectPanel(in);
        // Through this connection, a copy that includes outputs also updates the output panel's
        // state.
        connect(&in, &QInLimiter::sigOutCopy, &out, &QOutLimiter::channelCopy);
        type(in.widgets().thresh.edit, QStringLiteral("-22.5"));
        type(in.widgets().ratio.edit, QStringLiteral("12"));
        // CopyToClicked blocks in the chooser's modal loop. This zero-delay timer runs inside that
        // loop, picks output button 2 and presses OK.
        QTimer::singleShot(0, [] {
            auto *d = qobject_cast<QChannelSelect *>(QApplication::activeModalWidget());
            QVERIFY(d);
            d->outputButton(2)->click();
            d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        in.CopyToClicked();
        // The check runs right after CopyToClicked returns, with no tick, so the output panel's
        // state changed through the signal alone.
        QCOMPARE(out.channelState(2).ratio, 12.0f);

        FrameClient c;
        QVERIFY(c.connectTo(kSim));
        // I1's block on O3: -22.5 dBu, 1:12.
        const QByteArray want = hex("02 00 00 00 B4 C1 00 00 40 41 00 00 A0 41 00 00 A0 41");
        QByteArray got;
        // This polls up to 50 times with 20 ms waits, about one second, because the copy leaves on
        // the program's connection while this reads on another.
        for (int i = 0; i < 50 && got != want; ++i) { // the set travels on another connection
            got = simBlock(c, 11, 2);
            if (got != want)
                QTest::qWait(20);
        }
        QCOMPARE(got, want);
        // Channel 3 still holds its startup block, which shows that only the chosen output was
        // written.
        QCOMPARE(simBlock(c, 11, 3), // O4 untouched
                 hex("03 00 00 00 00 00 00 00 00 40 00 00 A0 41 00 00 A0 41"));
    }

    void reportedValuesSurviveAnUnrelatedClick()
    {
        // Another client leaves O4 at -30 dBu, 1:2.5, 20.5 ms, 999.9 ms; the panel shows whole
        // units and sends the rest back as the processor holds it.
        FrameClient other;
        QVERIFY(other.connectTo(kSim));
        other.send(proto::ClassModule, 11, 1, proto::DirSet,
                   hex("03 00 00 00 F0 C1 00 00 20 40 00 00 A4 41 9A F9 79 44"));
        QOutLimiter panel;
        connectPanel(panel);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.selectChannel(3);
        const QLimiterPanel::Widgets &w = panel.widgets();
        // This ticks up to 100 times because the other client's block shows only after the panel's
        // polls have been answered.
        for (int i = 0; i < 100 && w.decay.edit->text() != QLatin1String("999"); ++i)
            tick(panel);
        QCOMPARE(w.decay.edit->text(), QStringLiteral("999"));
        QCOMPARE(w.ratio.edit->text(), QStringLiteral("2"));
        QCOMPARE(w.attack.edit->text(), QStringLiteral("20"));

        // The expected block equals the one the other client sent except for a single byte, so
        // values the fields show truncated go back unchanged.
        w.enable->click();
        QTRY_COMPARE_WITH_TIMEOUT(simBlock(other, 11, 3),
                                  hex("03 01 00 00 F0 C1 00 00 20 40 00 00 A4 41 9A F9 79 44"),
                                  3000);
        type(w.thresh.edit, QStringLiteral("-7.25"));
        QTRY_COMPARE_WITH_TIMEOUT(simBlock(other, 11, 3),
                                  hex("03 01 00 00 E8 C0 00 00 20 40 00 00 A4 41 9A F9 79 44"),
                                  3000);
        // The panel sent the typed value in full while the one-decimal field reads -7.3.
        QCOMPARE(w.thresh.edit->text(), QStringLiteral("-7.3"));

        // As found: the other cases read O4 untouched.
        other.send(proto::ClassModule, 11, 3, proto::DirSet, QByteArray(1, 3));
        QTRY_COMPARE_WITH_TIMEOUT(simBlock(other, 11, 3),
                                  hex("03 00 00 00 00 00 00 00 00 40 00 00 A0 41 00 00 A0 41"),
                                  3000);
    }

    void gainReductionMovesAboveThreshold()
    {
        // Input 2 carries about -10 dBu; a -40 dBu threshold at 1:10 takes off over 20 dB.
        QInLimiter panel;
        connectPanel(panel);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.selectChannel(1);
        // The spy counts meter reports, so reduction can tell a fresh report from a meter value
        // left over from earlier.
        QSignalSpy spy(&panel, &QLimiterPanel::sigMeter);
        // One meter request and its report; the G-R meter afterwards (-1: no report).
        auto reduction = [&] {
            const qsizetype before = spy.size();
            for (int i = 0; i < 5; ++i)
                tick(panel);
            if (!QTest::qWaitFor([&] { return spy.size() > before; }, 3000))
                return -1;
            return panel.widgets().reduction.meter->value();
        };
        QCOMPARE(reduction(), 0);

        type(panel.widgets().thresh.edit, QStringLiteral("-40"));
        type(panel.widgets().ratio.edit, QStringLiteral("10"));
        panel.widgets().enable->click();
        // QTRY calls reduction repeatedly for up to 5 s, and each call ticks and waits for a new
        // report itself.
        QTRY_VERIFY_WITH_TIMEOUT(reduction() > 15, 5000);
        QVERIFY(panel.widgets().input.meter->value() > -25);
        QVERIFY(panel.widgets().output.meter->value() < -30);
    }
};

QTEST_MAIN(TestLimiterSim)
#include "tst_limitersim.moc"
