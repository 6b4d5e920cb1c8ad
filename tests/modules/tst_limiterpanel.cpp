// The input and output limiter panels: sends, typed values, reports kept as reported, meters,
// polling, copy, reset, lock states and the container. Expected Frames are written out byte by
// byte.
#include "modules/limiterpanel.h"
#include "pages/channelselect.h"
#include "pages/funcwidget.h"
#include "protocol/transport.h"
#include "widgets/knob.h"
#include "widgets/qmeterwidget.h"
#include "widgets/qtlimitctrl.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>

namespace {

// Removes the spaces and decodes the rest, so expected Frames can be written in spaced byte
// groups.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Runs fn on the modal widget that the next exec() opens.
void onModal(std::function<void(QWidget *)> fn)
{
    // A zero-delay timer fires only once exec() is running its loop, so by then the dialog is the
    // active modal widget.
    QTimer::singleShot(0, [fn] { fn(QApplication::activeModalWidget()); });
}

// Feeds a payload straight into the panel as if it had been received. The default direction 0x80
// is the one the reports rows apply; direction 1 is ignored.
void report(QLimiterPanel &p, quint8 code, const QByteArray &bytes, quint8 direction = 0x80)
{
    p.receive(code, direction, quint16(bytes.size()),
              reinterpret_cast<const uchar *>(bytes.data()));
}

// Ticks without waiting; with no socket, every send lands in the sink at once.
void ticks(QLimiterPanel &p, int n)
{
    for (int i = 0; i < n; ++i)
        p.timeOut20ms();
}

void type(QLineEdit *edit, const QString &text)
{
    // The field never has focus in these tests, so editingFinished is emitted by hand after the
    // text is set.
    edit->setText(text);
    emit edit->editingFinished();
}

// The dialog's channel buttons to tick (inputs then outputs), then OK or Cancel.
void chooseChannels(QList<int> inputs, QList<int> outputs, bool accept = true)
{
    // The lists are captured by copy because the lambda runs after this function returns. A failed
    // QVERIFY inside it only leaves the lambda.
    onModal([=](QWidget *w) {
        auto *d = qobject_cast<QChannelSelect *>(w);
        QVERIFY(d);
        for (int i : inputs)
            d->inputButton(i)->click();
        for (int o : outputs)
            d->outputButton(o)->click();
        auto *box = d->findChild<QDialogButtonBox *>();
        // The button is found through the dialog's QDialogButtonBox rather than by its text.
        box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
}

// The payload the first test expects for channel 0 once its three typed values and the enable
// click are in.
const char *const kBlockMinus10 = "00 01 00 00 20 C1 00 00 80 40 00 00 A0 41 00 00 C8 42";
// Channel 3 (I4 or O4) as a processor may report it: enable byte 2, threshold 30.0 (above the
// knob), ratio 2.5, attack 12.5, decay 0.7 (below the controls' 20 ms).
const char *const kReportedCh3 = "03 02 00 00 F0 41 00 00 20 40 00 00 48 41 33 33 33 3F";

} // namespace

// Transport's sink collects every Frame the panels would send into m_sent, so no socket is needed
// and Frames can be compared byte for byte.
class TestLimiterPanel : public QObject {
    Q_OBJECT
    QList<QByteArray> m_sent;

    // The sets among the sent Frames (the meter polls go on meanwhile).
    QList<QByteArray> sets() const
    {
        QList<QByteArray> out;
        for (const QByteArray &f : m_sent) {
            // Frames of 7 bytes or fewer are skipped before byte 7 is read; a set is a Frame whose
            // byte 7 is 1.
            if (f.size() > 7 && f[7] == 1)
                out.append(f);
        }
        return out;
    }

private Q_SLOTS:
    void init()
    {
        m_sent.clear();
        // Fixing the frame code at 1 gives every test the same header bytes, which the expected
        // Frames spell out.
        proto::Transport::instance().setFrameCode(1);
        proto::Transport::instance().setSink([this](const QByteArray &f) { m_sent.append(f); });
    }
    // An empty sink drops the lambda that captures this before the test object goes.
    void cleanup() { proto::Transport::instance().setSink({}); }

    void typedEditsSendTheWholeBlock();
    void typedValues_data();
    void typedValues();
    void knobSendsTenTicksAfterItStops();
    void switchingChannelSendsPendingValueFirst();
    void reports_data();
    void reports();
    void reportsWaitForTheEditHoldButMetersDoNot();
    void reportedValuesSurviveAnUnrelatedEdit_data();
    void reportedValuesSurviveAnUnrelatedEdit();
    void copyCarriesTheReportedBlock();
    void meters_data();
    void meters();
    void polling();
    void copyTo();
    void reset();
    void lockStates();
    void container();
};

void TestLimiterPanel::typedEditsSendTheWholeBlock()
{
    QInLimiter p;
    const QLimiterPanel::Widgets &w = p.widgets();
    type(w.thresh.edit, QStringLiteral("-10"));
    type(w.ratio.edit, QStringLiteral("4"));
    type(w.decay.edit, QStringLiteral("100"));
    w.enable->click();
    // Each typed edit and the click sends at once, with no tick in between, so there are four
    // sets.
    QCOMPARE(m_sent.size(), 4);
    QCOMPARE(m_sent.last(),
             hex("82 7D 01 00 03 05 01 01 12 00") + hex(kBlockMinus10) + hex("7D 82"));
    QCOMPARE(w.thresh.edit->text(), QStringLiteral("-10.0"));
    // The threshold knob runs in tenths of a dB: -10 dB sits at -100.
    QCOMPARE(w.thresh.knob->value(), -100.0f);
    QCOMPARE(w.ratio.knob->value(), 4.0f);
    QCOMPARE(w.curve->threshold(), -10.0);
    QCOMPARE(w.curve->ratio(), 4.0);
    QVERIFY(!w.curve->bypass());
}

void TestLimiterPanel::typedValues_data()
{
    QTest::addColumn<int>("field"); // 0 thresh, 1 ratio, 2 attack, 3 decay
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<float>("value"); // what goes out
    // Out-of-range thresholds are clamped before sending: -130 becomes -120 and 30 becomes 24.
    QTest::newRow("thresh below range") << 0 << "-130"
                                        << "-120.0" << true << -120.0f;
    QTest::newRow("thresh above range") << 0 << "30"
                                        << "24.0" << true << 24.0f;
    // Typed values go out as typed; the field shows them to 0.1 dB.
    QTest::newRow("thresh -12.34") << 0 << "-12.34"
                                   << "-12.3" << true << -12.34f;
    QTest::newRow("thresh -7.25") << 0 << "-7.25"
                                  << "-7.3" << true << -7.25f;
    QTest::newRow("thresh -0.04") << 0 << "-0.04"
                                  << "-0.0" << true << -0.04f;
    // Non-finite or unparsable text puts the field back to its previous 0.0 and sends nothing.
    QTest::newRow("thresh nan") << 0 << "nan"
                                << "0.0" << false << 0.0f;
    QTest::newRow("thresh inf") << 0 << "-inf"
                                << "0.0" << false << 0.0f;
    QTest::newRow("thresh text") << 0 << "abc"
                                 << "0.0" << false << 0.0f;
    // A ratio of 0 is raised to 1 and sent. An empty or non-whole ratio is refused, and the field
    // returns to "2".
    QTest::newRow("ratio 0") << 1 << "0"
                             << "1" << true << 1.0f;
    QTest::newRow("ratio empty") << 1 << ""
                                 << "2" << false << 0.0f;
    QTest::newRow("ratio 2.5 is not whole") << 1 << "2.5"
                                            << "2" << false << 0.0f;
    // Attack 5 is raised to 20 before it is shown and sent.
    QTest::newRow("attack 5") << 2 << "5"
                              << "20" << true << 20.0f;
    QTest::newRow("decay 1000") << 3 << "1000"
                                << "1000" << true << 1000.0f;
}

void TestLimiterPanel::typedValues()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(bool, sent);
    QFETCH(float, value);
    QOutLimiter p;
    p.selectChannel(5);
    const QLimiterPanel::Widgets &w = p.widgets();
    // The array follows the order of the field column: thresh, ratio, attack, decay.
    const QLimiterPanel::Param *params[] = {&w.thresh, &w.ratio, &w.attack, &w.decay};
    type(params[field]->edit, text);
    QCOMPARE(params[field]->edit->text(), shown);
    QCOMPARE(m_sent.size(), sent ? 1 : 0);
    if (!sent)
        return;
    // The field's float32 at 2 + 4 * field after the channel.
    const QByteArray &f = m_sent.first();
    // Byte 10 is the first payload byte, the channel, here 5.
    QCOMPARE(quint8(f[10]), quint8(5));
    float out = 0;
    // memcpy reads the float in host byte order. Field 1 (ratio), for example, sits at byte 10 + 2
    // + 4 = 16.
    std::memcpy(&out, f.constData() + 10 + 2 + 4 * field, 4);
    QCOMPARE(out, value);
}

void TestLimiterPanel::knobSendsTenTicksAfterItStops()
{
    QInLimiter p;
    Knob *knob = p.widgets().ratio.knob;
    for (float v : {3.0f, 7.9f, 12.0f, 4.6f}) {
        emit knob->valueChanged(v);
        p.timeOut20ms();
    }
    // Each change sets the state at once: the last value, 4.6, is cut to 4 for the state, the
    // field and the curve.
    QCOMPARE(p.channelState(0).ratio, 4.0f);
    QCOMPARE(p.widgets().ratio.edit->text(), QStringLiteral("4"));
    QCOMPARE(p.widgets().curve->ratio(), 4.0);
    // With the tick already run after 4.6 in the loop, these eight make nine, and still nothing is
    // sent.
    ticks(p, 8);
    QVERIFY(sets().isEmpty());
    p.timeOut20ms(); // the tenth tick after the knob stopped
    // The single set carries ratio 4, the cut value, not 4.6.
    QCOMPARE(sets(), QList<QByteArray>{hex("82 7D 01 00 03 05 01 01 12 00 00 00 00 00 00 00 "
                                           "00 00 80 40 00 00 A0 41 00 00 A0 41 7D 82")});
    ticks(p, 20);
    // Twenty more ticks send nothing; the countdown fires once per stop.
    QCOMPARE(sets().size(), 1);
}

void TestLimiterPanel::switchingChannelSendsPendingValueFirst()
{
    QInLimiter p;
    // -105 tenths is -10.5 dB on channel 0, still pending after three ticks.
    emit p.widgets().thresh.knob->valueChanged(-105.0f);
    ticks(p, 3);
    p.widgets().channels[2]->click();
    // Channel 0 with -10.5 dB, at once; nothing more later.
    QCOMPARE(sets(), QList<QByteArray>{hex("82 7D 01 00 03 05 01 01 12 00 00 00 00 00 28 C1 "
                                           "00 00 00 40 00 00 A0 41 00 00 A0 41 7D 82")});
    // The pending send went out at the switch and is not repeated later.
    ticks(p, 20);
    QCOMPARE(sets().size(), 1);
    QCOMPARE(p.shownChannel(), 2);
    // Channel 2 still has its factory state; the knob value stayed with channel 0.
    QCOMPARE(float(p.channelState(2).threshold), 0.0f);
    QCOMPARE(p.widgets().thresh.edit->text(), QStringLiteral("0.0"));
    QVERIFY(!p.widgets().channels[0]->isChecked());
}

void TestLimiterPanel::reports_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<quint8>("direction");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QList<float>>("kept"); // threshold, ratio, attack, decay
    QTest::addColumn<QStringList>("shown"); // their fields' texts
    // The factory state a rejected report leaves in place, with its field texts.
    const QList<float> factory{0.0f, 2.0f, 20.0f, 20.0f};
    const QStringList factoryShown{"0.0", "2", "20", "20"};
    // channel 1, enable, threshold, ratio, attack, decay 500
    QTest::newRow("plain") << hex("01 01 00 00 20 C1 00 00 80 40 00 00 A0 41 00 00 FA 43")
                           << quint8(0x80) << true << QList<float>{-10.0f, 4.0f, 20.0f, 500.0f}
                           << QStringList{"-10.0", "4", "20", "500"};
    // The state keeps 4.6 and 20.8 as reported, while the fields cut them toward zero to "4" and
    // "20".
    QTest::newRow("shown cut toward zero")
        << hex("01 01 00 00 20 C1 33 33 93 40 66 66 A6 41 00 00 FA 43") << quint8(0x80) << true
        << QList<float>{-10.0f, 4.6f, 20.8f, 500.0f} << QStringList{"-10.0", "4", "20", "500"};
    // The state keeps -200 and 300 unclamped, while the fields show the control limits -120, 100
    // and 1000.
    QTest::newRow("shown clamped")
        << hex("01 01 00 00 48 C3 00 00 96 43 00 28 6B 4E 00 00 FA 43") << quint8(0x80) << true
        << QList<float>{-200.0f, 300.0f, 986316800.0f, 500.0f}
        << QStringList{"-120.0", "100", "1000", "500"};
    // One non-finite value rejects the whole block, so nothing of it is applied.
    QTest::newRow("nan threshold") << hex("01 01 00 00 C0 7F 00 00 80 40 00 00 A0 41 "
                                          "00 00 FA 43")
                                   << quint8(0x80) << false << factory << factoryShown;
    QTest::newRow("infinite ratio") << hex("01 01 00 00 20 C1 00 00 80 7F 00 00 A0 41 "
                                           "00 00 FA 43")
                                    << quint8(0x80) << false << factory << factoryShown;
    // One byte short of the 18-byte block: rejected.
    QTest::newRow("17 bytes") << hex("01 01 00 00 20 C1 00 00 80 40 00 00 A0 41 00 00 FA")
                              << quint8(0x80) << false << factory << factoryShown;
    QTest::newRow("set, not report") << hex("01 01 00 00 20 C1 00 00 80 40 00 00 A0 41 "
                                            "00 00 FA 43")
                                     << quint8(1) << false << factory << factoryShown;
}

void TestLimiterPanel::reports()
{
    QFETCH(QByteArray, payload);
    QFETCH(quint8, direction);
    QFETCH(bool, applied);
    QFETCH(QList<float>, kept);
    QFETCH(QStringList, shown);
    QInLimiter p;
    p.selectChannel(1);
    report(p, 1, payload, direction);
    const LimiterChannel r = p.channelState(1);
    QCOMPARE(r.enable, quint8(applied ? 1 : 0));
    QCOMPARE((QList<float>{r.threshold, r.ratio, r.attack, r.decay}), kept);
    const QLimiterPanel::Widgets &w = p.widgets();
    QCOMPARE((QStringList{w.thresh.edit->text(), w.ratio.edit->text(), w.attack.edit->text(),
                          w.decay.edit->text()}),
             shown);
    QCOMPARE(w.enable->isChecked(), applied);
    QCOMPARE(w.curve->bypass(), !applied);
    // The knobs follow the shown values, not the kept ones: ratio equals its text and threshold is
    // ten times its text.
    QCOMPARE(w.ratio.knob->value(), shown[1].toFloat());
    QCOMPARE(w.curve->ratio(), shown[1].toDouble());
    QCOMPARE(w.thresh.knob->value(), shown[0].toFloat() * 10.0f);
    // If reports were echoed, m_sent would fill with sets.
    QVERIFY(m_sent.isEmpty()); // a report never goes back as a set
}

void TestLimiterPanel::reportsWaitForTheEditHoldButMetersDoNot()
{
    QInLimiter p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    // Channel 0's block with the factory attack of 20.
    const QByteArray block = hex("00 01 00 00 20 C1 00 00 80 40 00 00 A0 41 00 00 A0 41");
    emit p.widgets().attack.knob->valueChanged(300.0f);
    ticks(p, 10); // the send goes out on the tenth tick
    QCOMPARE(sets().size(), 1);
    // Sets show the attack from 300 is still the panel's state, so the report is dropped inside
    // the hold.
    report(p, 1, block); // asked for before the send: held
    // A meter report on code 4 is applied even during the hold.
    report(p, 4, hex("F8 F6 00 00 00 00 00 00"));
    QCOMPARE(quint16(p.channelState(0).attack), quint16(300));
    QCOMPARE(p.widgets().reduction.value->text(), QStringLiteral("2dBu"));
    ticks(p, 5);
    // Five ticks later the hold is over, and the same block now returns the attack to 20.
    report(p, 1, block);
    QCOMPARE(quint16(p.channelState(0).attack), quint16(20));
    QCOMPARE(p.widgets().attack.edit->text(), QStringLiteral("20"));
}

void TestLimiterPanel::reportedValuesSurviveAnUnrelatedEdit_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("sent"); // the set's payload
    // Every row changes one value; every other value goes out as reported (threshold 30.0, decay
    // 0.7, enable byte 2), not as clamped or cut for display.
    QTest::newRow("enable clicked") << 0
                                    << hex("03 00 00 00 F0 41 00 00 20 40 00 00 48 41 "
                                           "33 33 33 3F");
    QTest::newRow("threshold typed -7.25") << 1
                                           << hex("03 02 00 00 E8 C0 00 00 20 40 00 00 48 41 "
                                                  "33 33 33 3F");
    QTest::newRow("ratio knob 8") << 2
                                  << hex("03 02 00 00 F0 41 00 00 00 41 00 00 48 41 "
                                         "33 33 33 3F");
    QTest::newRow("decay typed 500") << 3
                                     << hex("03 02 00 00 F0 41 00 00 20 40 00 00 48 41 "
                                            "00 00 FA 43");
}

void TestLimiterPanel::reportedValuesSurviveAnUnrelatedEdit()
{
    QFETCH(int, action);
    QFETCH(QByteArray, sent);
    QOutLimiter p;
    p.selectChannel(3);
    // kReportedCh3 reaches the output panel's channel 3; the output panel's header bytes differ
    // from the input panel's.
    report(p, 1, hex(kReportedCh3));
    const QLimiterPanel::Widgets &w = p.widgets();
    // Shown clamped and in whole units.
    QCOMPARE((QStringList{w.thresh.edit->text(), w.ratio.edit->text(), w.attack.edit->text(),
                          w.decay.edit->text()}),
             (QStringList{"24.0", "2", "20", "20"}));
    QVERIFY(w.enable->isChecked());
    QCOMPARE(w.curve->ratio(), 2.0);
    switch (action) {
    case 0:
        // The enable box shows checked for byte 2, so this click clears it and sends enable 0.
        w.enable->click();
        break;
    case 1:
        type(w.thresh.edit, QStringLiteral("-7.25"));
        break;
    case 2:
        emit w.ratio.knob->valueChanged(8.0f);
        // Exactly kSendTicks ticks let the knob's pending set go out.
        ticks(p, QLimiterPanel::kSendTicks);
        break;
    default:
        type(w.decay.edit, QStringLiteral("500"));
        break;
    }
    QCOMPARE(sets(), QList<QByteArray>{hex("82 7D 01 00 03 0B 01 01 12 00") + sent + hex("7D 82")});
}

void TestLimiterPanel::copyCarriesTheReportedBlock()
{
    QInLimiter in;
    QOutLimiter out;
    connect(&in, &QInLimiter::sigOutCopy, &out, &QOutLimiter::channelCopy);
    // Input channel 1 takes the reported block, enable byte 2 and its out-of-range values
    // included.
    report(in, 1, hex("01 02 00 00 F0 41 00 00 20 40 00 00 48 41 33 33 33 3F"));
    in.selectChannel(1);
    chooseChannels({3}, {5});
    in.CopyToClicked();
    // The copy keeps every reported byte and only changes the channel byte: 01 becomes 03 here and
    // 05 below.
    QCOMPARE(in.record(3).bytes().toByteArray(), hex(kReportedCh3));
    QCOMPARE(out.record(5).bytes().toByteArray(),
             hex("05 02 00 00 F0 41 00 00 20 40 00 00 48 41 33 33 33 3F"));

    // The copy is what a click on the target sends back.
    m_sent.clear();
    out.selectChannel(5);
    // Only enable changes in the sent block; the copied values stay as copied.
    out.widgets().enable->click();
    QCOMPARE(sets(), QList<QByteArray>{hex("82 7D 01 00 03 0B 01 01 12 00 05 00 00 00 F0 41 00 00 "
                                           "20 40 00 00 48 41 33 33 33 3F 7D 82")});
}

void TestLimiterPanel::meters_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("labels"); // input, output, G-R of channel 1
    // The second sigMeter argument emitted for channel 1.
    QTest::addColumn<int>("reduction");      // sigMeter of channel 1, -1: no signal
    QTest::newRow("below the floor")
        << hex("00 00 BA B5 00 00 00 00") << QStringList{"-60dBu", "-60dBu", "5dBu"} << 5;
    QTest::newRow("G-R saturates low")
        << hex("00 00 80 7F 00 00 00 00") << QStringList{"-60dBu", "127dBu", "-60dBu"} << -255;
    QTest::newRow("G-R saturates high")
        << hex("00 00 7F 80 00 00 00 00") << QStringList{"127dBu", "-60dBu", "127dBu"} << 255;
    // A payload one byte short is ignored: the labels keep their starting texts and sigMeter is
    // not emitted.
    QTest::newRow("7 bytes") << hex("00 00 F6 EC 00 00 00")
                             << QStringList{"-60dBu", "-60dBu", "0dBu"} << -1;
}

void TestLimiterPanel::meters()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, labels);
    QFETCH(int, reduction);
    QInLimiter p;
    p.selectChannel(1);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QSignalSpy spy(&p, &QLimiterPanel::sigMeter);
    report(p, 4, payload);
    const QLimiterPanel::Widgets &w = p.widgets();
    QCOMPARE(
        (QStringList{w.input.value->text(), w.output.value->text(), w.reduction.value->text()}),
        labels);
    // chopped(3) strips "dBu". The input meter bar stops at 24 whatever the label says.
    QCOMPARE(w.input.meter->value(), qMin(labels[0].chopped(3).toInt(), 24));
    if (reduction == -1) {
        QCOMPARE(spy.size(), 0);
        return;
    }
    // A valid meter report emits sigMeter four times; the second emission carries channel 1 with
    // its G-R value.
    QCOMPARE(spy.size(), 4);
    QCOMPARE(spy[1][0].value<uchar>(), uchar(1));
    QCOMPARE(spy[1][1].toInt(), reduction);
}

void TestLimiterPanel::polling()
{
    QOutLimiter p;
    // Hidden, the panel sends only meter requests: two in ten ticks.
    ticks(p, 10);
    const QByteArray meterRequest = hex("82 7D 01 00 03 0B 04 00 00 00 7D 82");
    QCOMPARE(m_sent, (QList<QByteArray>{meterRequest, meterRequest}));
    // quietTicks() reports how many ticks may pass before the next meter request is due.
    QCOMPARE(p.quietTicks(), 4); // the clock may sleep until the next meter request

    m_sent.clear();
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    ticks(p, 10);
    // Shown: two meter requests, one security request and eight value requests.
    QCOMPARE(m_sent.size(), 2 + 1 + 8);
    QCOMPARE(m_sent[2], hex("82 7D 01 00 02 05 0D 00 00 00 7D 82")); // security item 13
    // The value requests go one channel per tick, from m_sent[3] for channel 0 to m_sent[10] for
    // channel 7.
    QCOMPARE(m_sent[3], hex("82 7D 01 00 03 0B 01 00 01 00 00 7D 82"));
    QCOMPARE(m_sent[10], hex("82 7D 01 00 03 0B 01 00 01 00 07 7D 82"));
}

void TestLimiterPanel::copyTo()
{
    QInLimiter in;
    QOutLimiter out;
    connect(&in, &QInLimiter::sigOutCopy, &out, &QOutLimiter::channelCopy);
    connect(&out, &QOutLimiter::sigInCopy, &in, &QInLimiter::channelCopy);

    // Nothing ticked: the processor is still told, with both masks 0.
    chooseChannels({}, {});
    in.CopyToClicked();
    // Even with nothing ticked, OK still sends one copy Frame.
    QCOMPARE(m_sent, QList<QByteArray>{hex("82 7D 01 00 03 05 02 01 03 00 00 00 00 7D 82")});

    m_sent.clear();
    in.selectChannel(1);
    type(in.widgets().thresh.edit, QStringLiteral("-30"));
    emit in.widgets().ratio.knob->valueChanged(8.0f); // pending: goes out before the copy
    out.selectChannel(2);
    chooseChannels({3}, {2, 5});
    in.CopyToClicked();
    // The typed threshold set, the pending ratio set, then the copy Frame, in that order.
    QCOMPARE(m_sent.size(), 3);
    QCOMPARE(m_sent[2], hex("82 7D 01 00 03 05 02 01 03 00 01 08 24 7D 82"));
    for (const LimiterChannel &r : {in.channelState(3), out.channelState(2), out.channelState(5)}) {
        QCOMPARE(r.threshold, -30.0f);
        QCOMPARE(r.ratio, 8.0f);
    }
    // Input channel 2 was not ticked, so it keeps its factory threshold.
    QCOMPARE(float(in.channelState(2).threshold), 0.0f);
    QCOMPARE(out.widgets().ratio.edit->text(), QStringLiteral("8")); // O3 is shown
    QCOMPARE(out.widgets().curve->threshold(), -30.0);

    // From the output side its own channel's box is the one disabled; cancel does nothing.
    m_sent.clear();
    onModal([](QWidget *w) {
        auto *d = qobject_cast<QChannelSelect *>(w);
        QVERIFY(!d->outputButton(2)->isEnabled());
        QVERIFY(d->inputButton(2)->isEnabled());
        // reject() closes the dialog as Cancel does.
        d->reject();
    });
    out.CopyToClicked();
    QVERIFY(m_sent.isEmpty());
}

void TestLimiterPanel::reset()
{
    QOutLimiter p;
    p.selectChannel(2);
    type(p.widgets().thresh.edit, QStringLiteral("-20"));
    p.widgets().enable->click();
    m_sent.clear();
    // "Cancle" comes first, so the single reset Frame below also shows that cancelling sends
    // nothing.
    for (const char *button : {"Cancle", "OK"}) {
        onModal([button](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QCOMPARE(box->text(), QStringLiteral("Clear all setting?"));
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == QLatin1String(button))
                    b->click();
            }
        });
        p.ResetClicked();
    }
    // One reset Frame for channel 2 only, sent after OK.
    QCOMPARE(m_sent, QList<QByteArray>{hex("82 7D 01 00 03 0B 03 01 01 00 02 7D 82")});
    QCOMPARE(float(p.channelState(2).threshold), 0.0f);
    // The state, the field, the enable box and the curve all go back to the factory values.
    QCOMPARE(p.channelState(2).enable, quint8(0));
    QCOMPARE(p.widgets().thresh.edit->text(), QStringLiteral("0.0"));
    QVERIFY(!p.widgets().enable->isChecked());
    QVERIFY(p.widgets().curve->bypass());
}

void TestLimiterPanel::lockStates()
{
    QInLimiter p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    const QLimiterPanel::Widgets &w = p.widgets();
    // The call changes nothing while channel 0 is shown; it takes effect once channel 1 is
    // selected.
    p.setSecurityState(1, 2); // not shown: nothing moves yet
    QVERIFY(w.thresh.knob->isVisible());
    p.selectChannel(1);
    for (QWidget *c : QList<QWidget *>{w.enable, w.curve, w.reduction.meter, w.input.caption,
                                       w.thresh.caption, w.decay.edit, w.ratio.knob})
        QVERIFY(!c->isVisible());
    // In this state the copy button and the channel buttons stay visible while the editing
    // controls are hidden.
    QVERIFY(w.copy->isVisible());
    QVERIFY(w.channels[0]->isVisible());

    p.setSecurityState(0, 1);
    p.selectChannel(0);
    QVERIFY(w.thresh.knob->isVisible());
    // In state (0, 1) the knobs show but chart and cfg are disabled; (0, 0) enables them again.
    QVERIFY(!w.chart->isEnabled());
    QVERIFY(!w.cfg->isEnabled());
    QVERIFY(w.copy->isEnabled());
    p.setSecurityState(0, 0);
    QVERIFY(w.chart->isEnabled());
    QVERIFY(w.cfg->isEnabled());
}

void TestLimiterPanel::container()
{
    FuncWidget f;
    auto *in = qobject_cast<QInLimiter *>(f.page(FuncWidget::TabInLimiter));
    auto *out = qobject_cast<QOutLimiter *>(f.page(FuncWidget::TabOutLimiter));
    QVERIFY(in && out);
    // Module 11 maps to the output limiter page.
    QCOMPARE(f.pageForModule(11), out);

    QSignalSpy meters(&f, &FuncWidget::sigOutLimiterMeter);
    const QByteArray levels = hex("F6 EC 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    f.receiveModule(11, 4, 0x80, quint16(levels.size()),
                    reinterpret_cast<const uchar *>(levels.data()));
    // A 16-byte level payload for module 11 gives eight sigOutLimiterMeter emissions; the first
    // carries 10.
    QCOMPARE(meters.size(), 8);
    QCOMPARE(meters[0][1].toInt(), 10);

    // A channel's block as its report carries it: ratio 9.
    QByteArray record = hex("00 00 00 00 00 00 00 00 10 41 00 00 A0 41 00 00 A0 41");
    // The copy signal with 0x81 writes output channel 7 and leaves channel 1 at the factory ratio
    // 2.
    emit in->sigOutCopy(0x81, record.data());
    QCOMPARE(out->channelState(7).ratio, 9.0f);
    QCOMPARE(out->channelState(1).ratio, 2.0f);

    f.setOutSelect(7);
    QCOMPARE(out->shownChannel(), 7);
    QCOMPARE(out->widgets().ratio.edit->text(), QStringLiteral("9"));
    f.setInLabel(3, QStringLiteral("Podium"));
    QCOMPARE(in->widgets().channels[3]->text(), QStringLiteral("Podium"));
    // An empty label puts the channel button back to its default text, "I4".
    f.setInLabel(3, QString());
    QCOMPARE(in->widgets().channels[3]->text(), QStringLiteral("I4"));
}

QTEST_MAIN(TestLimiterPanel)
#include "tst_limiterpanel.moc"
