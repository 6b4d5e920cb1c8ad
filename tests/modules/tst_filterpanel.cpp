// The input and output filter panels: edits, deferred sends, reports, polling, copy, reset,
// lock states and texts. Expected Frames are written out byte by byte.
#include "modules/filtergraph.h"
#include "modules/filterpanel.h"
#include "pages/channelselect.h"
#include "pages/funcwidget.h"
#include "protocol/transport.h"
#include "widgets/knob.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

#include <cstring>

namespace {

QByteArray hex(const char *spaced)
{
    // Spaces are removed before decoding, so frames can be written in groups of two hex digits.
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// Runs fn on the modal widget that the next exec() opens.
void onModal(std::function<void(QWidget *)> fn)
{
    // A zero-time single shot runs only once the event loop turns. That is the loop of the modal
    // exec() the caller starts next, so activeModalWidget is that dialog. Call this before the
    // action that opens it, as copyToBothSides and reset do.
    QTimer::singleShot(0, [fn] { fn(QApplication::activeModalWidget()); });
}

// Always uses direction 0x80, the direction of the reports that reports and
// reportsWaitForTheEditHold expect to be applied.
void report(QFilterPanel &p, quint8 code, const char *payload)
{
    const QByteArray bytes = hex(payload);
    p.receive(code, 0x80, quint16(bytes.size()), reinterpret_cast<const uchar *>(bytes.data()));
}

void ticks(QFilterPanel &p, int n)
{
    for (int i = 0; i < n; ++i)
        p.timeOut20ms();
}

void mouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    // Press and release name the left button as the one that changed, while a move names no
    // button. The held buttons come separately through buttons. sendEvent delivers the event at
    // once.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

bool sameRecord(const FilterChannelState &a, const FilterChannelState &b)
{
    // A byte comparison of whole records. recordLayout shows the struct has no padding: its fields
    // fill exactly 154 bytes, including a 16-bit field at odd offset 151. So every byte compared
    // belongs to a field.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class TestFilterPanel : public QObject {
    Q_OBJECT
    QList<QByteArray> m_sent;

private Q_SLOTS:
    void init()
    {
        m_sent.clear();
        // Every expected frame here is built with frame code 1, so it is set again before each
        // test. The sink turns each send into an append to m_sent.
        proto::Transport::instance().setFrameCode(1);
        proto::Transport::instance().setSink([this](const QByteArray &f) { m_sent.append(f); });
    }
    // Clearing the sink stops the lambda that captures this from receiving frames after the test
    // function.
    void cleanup() { proto::Transport::instance().setSink({}); }

    void recordLayout();
    void gainKnobDragSendsOnceAfterItStops();
    void switchingSendsPendingValuesFirst();
    void reports_data();
    void reports();
    void reportsWaitForTheEditHold();
    void reportedValuesSurviveAnotherField_data();
    void reportedValuesSurviveAnotherField();
    void shelfQShownButDrawnFixed();
    void draggingAnotherBandFirstSelectsIt();
    void typedValuesGoOutAtOnceOrNotAtAll_data();
    void typedValuesGoOutAtOnceOrNotAtAll();
    void pollsOneChannelEvery40ms();
    void copyToBothSides();
    void reset_data();
    void reset();
    void lockStates();
    void languageChangeRenamesAllPass();
    void containerWiring();
    void fitsBesideTheDeviceList();
};

void TestFilterPanel::recordLayout()
{
    // The record travels between the panels as bytes: fields in order, no gaps.
    FilterChannelState s = FilterChannelState::factory();
    // Raw bytes of the factory record. 16-bit values are little-endian, low byte first. Band 16's
    // frequency sits at 48 + 15 × 2 = 78, after band 1's at 48.
    const auto *bytes = reinterpret_cast<const uchar *>(&s);
    QCOMPARE(sizeof s, size_t(154));
    QCOMPARE(bytes[0], uchar(1));                  // band 1 enabled
    QCOMPARE(bytes[32], uchar(43));                // band 1 Q index
    QCOMPARE(bytes[48] | bytes[49] << 8, 40);      // band 1 frequency
    QCOMPARE(bytes[78] | bytes[79] << 8, 4000);    // band 16 frequency
    QCOMPARE(bytes[146] | bytes[147] << 8, 20);    // high-pass frequency
    QCOMPARE(bytes[151] | bytes[152] << 8, 20000); // low-pass frequency
    QCOMPARE(bytes[153], uchar(0));                // low-pass enable
}

void TestFilterPanel::gainKnobDragSendsOnceAfterItStops()
{
    QInFilter p;
    p.bandButton(2)->click();
    Knob *knob = p.bandWidgets().gainKnob;
    // The knob's value is ten times the gain: 123.4 becomes 12.34 dB. Each move is followed by one
    // tick.
    for (float v : {40.0f, 95.5f, 123.4f}) {
        emit knob->valueChanged(v);
        p.timeOut20ms();
    }
    // The field shows one decimal, 12.3, while the graph and the record hold 12.34.
    QCOMPARE(p.bandWidgets().gainEdit->text(), QStringLiteral("12.3"));
    QCOMPARE(p.graph()->bandGain(2), 12.34f);
    QCOMPARE(float(p.channelState(0).bandGain[2]), 12.34f);
    // One tick already followed the last move, so three more make four still ticks, and nothing is
    // sent yet.
    ticks(p, 3);
    QVERIFY(m_sent.isEmpty());
    p.timeOut20ms(); // the fifth tick after the knob stopped
    QCOMPARE(m_sent, QList<QByteArray>{hex("82 7D 01 00 03 04 03 01 0D 00 00 02 01 00 "
                                           "00 00 A0 42 A4 70 45 41 2B 7D 82")});
    // The drag is sent once only; twenty more ticks repeat nothing.
    ticks(p, 20);
    QCOMPARE(m_sent.size(), 1);
}

void TestFilterPanel::switchingSendsPendingValuesFirst()
{
    // A band or channel switch within 100 ms of a drag would otherwise send the newly
    // selected band's values in place of the dragged ones.
    QInFilter p;
    p.bandButton(2)->click();
    emit p.bandWidgets().gainKnob->valueChanged(55.0f);
    p.timeOut20ms();
    // The gain edit has seen only one tick, so selecting another band must send it at once: band
    // index 2 of channel 0 with 5.5 dB, which is the knob's 55 divided by ten.
    p.bandButton(3)->click();
    QCOMPARE(m_sent, QList<QByteArray>{hex("82 7D 01 00 03 04 03 01 0D 00 00 02 01 00 "
                                           "00 00 A0 42 00 00 B0 40 2B 7D 82")});
    emit p.highPassWidgets().freqKnob->valueChanged(1000.0f);
    // This high-pass edit has had no tick at all, yet switching channels sends it for channel 0
    // before channel 1 is shown.
    p.channelButton(1)->click();
    QCOMPARE(m_sent.size(), 2);
    QCOMPARE(m_sent[1], hex("82 7D 01 00 03 04 01 01 08 00 00 00 00 00 00 00 7A 44 7D 82"));
    // Flushed values are not sent again. Channel 1's high-pass keeps the factory 20 Hz, so the
    // edit went to channel 0 only.
    ticks(p, 10);
    QCOMPARE(m_sent.size(), 2);
    QCOMPARE(float(p.channelState(0).bandGain[2]), 5.5f);
    QCOMPARE(quint16(p.channelState(1).hpFreq), quint16(20));
}

void TestFilterPanel::reports_data()
{
    // Each refused row differs from the valid band 7 report in one place: an extra trailing byte,
    // channel 4 (the input panel has channels 0 to 3), band index 16, type 4, or Q index 65.
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("applied");
    // Band 7 of channel 0: enabled, PEQ, 555.7 Hz, -3.5 dB, Q index 20.
    QTest::newRow("band 7") << hex("00 06 01 00 CD EC 0A 44 00 00 60 C0 14") << true;
    QTest::newRow("one byte long") << hex("00 06 01 00 CD EC 0A 44 00 00 60 C0 14 00") << false;
    QTest::newRow("channel 4") << hex("04 06 01 00 CD EC 0A 44 00 00 60 C0 14") << false;
    QTest::newRow("band 16") << hex("00 10 01 00 CD EC 0A 44 00 00 60 C0 14") << false;
    QTest::newRow("type 4") << hex("00 06 01 04 CD EC 0A 44 00 00 60 C0 14") << false;
    QTest::newRow("Q index 65") << hex("00 06 01 00 CD EC 0A 44 00 00 60 C0 41") << false;
}

void TestFilterPanel::reports()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, applied);
    QInFilter p;
    // Band index 1 is selected, so the controls show that band and not the band the report names.
    p.bandButton(1)->click();
    p.receive(3, 0x80, quint16(payload.size()), reinterpret_cast<const uchar *>(payload.data()));
    const FilterChannelState &s = p.channelState(0);
    if (applied) {
        // The frequency is stored as whole hertz, 555, while the graph keeps 555.7. channelRecords
        // keeps the reported bytes unchanged.
        QCOMPARE(quint16(s.bandFreq[6]), quint16(555));
        QCOMPARE(float(s.bandGain[6]), -3.5f);
        QCOMPARE(s.bandQ[6], quint8(20));
        QCOMPARE(p.channelRecords(0).bands[6].bytes(), QByteArrayView(payload));
        // The handle of band 7 moves to the reported frequency; the controls keep showing
        // band 2.
        QCOMPARE(p.graph()->bandFrequency(6), 555.7f);
        QCOMPARE(p.graph()->bandGain(6), -3.5f);
        QCOMPARE(p.bandWidgets().freqEdit->text(), QStringLiteral("60"));
        QCOMPARE(p.bandWidgets().gainEdit->text(), QStringLiteral("0.0"));
    } else {
        // A refused report leaves the record at the factory state. The handle of band index 6
        // stays at its factory 400 Hz.
        QVERIFY(sameRecord(s, FilterChannelState::factory()));
        QCOMPARE(p.graph()->bandFrequency(6), 400.0f);
    }
    QVERIFY(m_sent.isEmpty()); // reports are never echoed
}

void TestFilterPanel::reportsWaitForTheEditHold()
{
    QOutFilter p;
    emit p.highPassWidgets().freqKnob->valueChanged(150.8f);
    // The knob's 150.8 Hz is shown as 150, with the fraction dropped.
    QCOMPARE(p.highPassWidgets().freqEdit->text(), QStringLiteral("150"));
    // A high-pass report of 99.9 Hz (Butterworth, -24 dB/oct, enabled) during the hold...
    report(p, 1, "00 01 01 03 CD CC C7 42");
    // During the edit hold the report is ignored, so the record keeps the knob's 150.
    QCOMPARE(quint16(p.channelState(0).hpFreq), quint16(150));
    // Ten ticks send the deferred edit and also end the hold.
    ticks(p, 10);
    QCOMPARE(m_sent.size(), 1); // the deferred high-pass send, 150 Hz
    QCOMPARE(m_sent[0], hex("82 7D 01 00 03 0A 01 01 08 00 00 00 00 00 00 00 16 43 7D 82"));
    // ...and after it, stored as 99 Hz and shown.
    report(p, 1, "00 01 01 03 CD CC C7 42");
    // After the hold the report is applied: the record takes 99 from 99.9 by dropping the
    // fraction.
    QCOMPARE(quint16(p.channelState(0).hpFreq), quint16(99));
    QCOMPARE(p.channelState(0).hpEnable, quint8(1));
    QCOMPARE(p.highPassWidgets().freqEdit->text(), QStringLiteral("99"));
    QCOMPARE(p.highPassWidgets().freqKnob->value(), 99.0f);
    QCOMPARE(p.highPassWidgets().slope->currentIndex(), 3);
    QCOMPARE(p.graph()->highPassFrequency(), 99.9f); // drawn as reported
    // The reported enable is now in force, so the drawn response at its first point lies below
    // -60, as a high-pass shapes it.
    QVERIFY(p.graph()->response()[0] < -60.0);       // the filter now shapes the curve
    QCOMPARE(m_sent.size(), 1);
}

void TestFilterPanel::reportedValuesSurviveAnotherField_data()
{
    // Each row loads a report whose values are finer than the controls show, then changes one
    // other field. The sent frame must carry the reported bytes for every untouched field, not the
    // rounded text: 1000.5 Hz is shown as 1000 yet goes out exactly as reported. A reported 25 dB
    // is shown and drawn as 20.0 but still sent as 25.
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("reported");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("gainText"); // band 1's gain as its field shows it
    QTest::addColumn<float>("drawnGain");  // and as the graph draws it
    // Band 1 of I1 at 1000.5 Hz, 12.345 dB, Q index 20: the controls show 1000, 12.3 and 1.60.
    const QByteArray band = hex("00 00 01 00 00 20 7A 44 1F 85 45 41 14");
    QTest::newRow("band enable")
        << 3 << band << "band enable"
        << hex("82 7D 01 00 03 04 03 01 0D 00 00 00 00 00 00 20 7A 44 1F 85 45 41 14 7D 82")
        << "12.3" << 12.345f;
    QTest::newRow("band type")
        << 3 << band << "band type"
        << hex("82 7D 01 00 03 04 03 01 0D 00 00 00 01 02 00 20 7A 44 1F 85 45 41 14 7D 82")
        << "12.3" << 12.345f;
    QTest::newRow("band Q knob")
        << 3 << band << "Q knob"
        << hex("82 7D 01 00 03 04 03 01 0D 00 00 00 01 00 00 20 7A 44 1F 85 45 41 1E 7D 82")
        << "12.3" << 12.345f;
    QTest::newRow("band gain knob")
        << 3 << band << "gain knob"
        << hex("82 7D 01 00 03 04 03 01 0D 00 00 00 01 00 00 20 7A 44 00 00 B0 40 14 7D 82")
        << "12.3" << 12.345f;
    QTest::newRow("band frequency typed")
        << 3 << band << "frequency typed"
        << hex("82 7D 01 00 03 04 03 01 0D 00 00 00 01 00 00 00 FA 44 1F 85 45 41 14 7D 82")
        << "12.3" << 12.345f;
    // 25 dB is beyond the gain knob (it shows 20.0) but is what the processor holds.
    QTest::newRow("gain beyond the knob")
        << 3 << hex("00 00 01 00 00 20 7A 44 00 00 C8 41 14") << "band enable"
        << hex("82 7D 01 00 03 04 03 01 0D 00 00 00 00 00 00 20 7A 44 00 00 C8 41 14 7D 82")
        << "20.0" << 20.0f;
    // High-pass at 80.7 Hz (shown 80), Butterworth -24 dB/oct, off.
    QTest::newRow("high-pass enable")
        << 1 << hex("00 00 01 03 66 66 A1 42") << "high-pass enable"
        << hex("82 7D 01 00 03 04 01 01 08 00 00 01 01 03 66 66 A1 42 7D 82") << "0.0" << 0.0f;
    // Low-pass at 12000.7 Hz (shown 12000), on.
    QTest::newRow("low-pass slope")
        << 2 << hex("00 01 00 00 CD 82 3B 46") << "low-pass slope"
        << hex("82 7D 01 00 03 04 02 01 08 00 00 01 00 04 CD 82 3B 46 7D 82") << "0.0" << 0.0f;
}

void TestFilterPanel::reportedValuesSurviveAnotherField()
{
    QFETCH(int, code);
    QFETCH(QByteArray, reported);
    QFETCH(QString, action);
    QFETCH(QByteArray, sent);
    QFETCH(QString, gainText);
    QFETCH(float, drawnGain);
    QInFilter p;
    p.receive(quint8(code), 0x80, quint16(reported.size()),
              reinterpret_cast<const uchar *>(reported.constData()));
    // Applying a report sends nothing.
    QVERIFY(m_sent.isEmpty());
    if (code == 3) {
        QCOMPARE(p.bandWidgets().freqEdit->text(), QStringLiteral("1000"));
        QCOMPARE(p.graph()->bandFrequency(0), 1000.5f);
    }
    QCOMPARE(p.bandWidgets().gainEdit->text(), gainText);
    QCOMPARE(p.graph()->bandGain(0), drawnGain);
    const QFilterPanel::BandWidgets &b = p.bandWidgets();
    // Any action not named in the chain before the last else is the low-pass slope change.
    if (action == "band enable")
        b.enable->click();
    else if (action == "band type")
        b.type->setCurrentIndex(2);
    else if (action == "Q knob")
        emit b.qKnob->valueChanged(30.0f);
    else if (action == "gain knob")
        emit b.gainKnob->valueChanged(55.0f);
    else if (action == "frequency typed")
        b.freqEdit->setText(QStringLiteral("2000"));
    else if (action == "high-pass enable")
        p.highPassWidgets().enable->click();
    else
        p.lowPassWidgets().slope->setCurrentIndex(4);
    // setText does not emit editingFinished, so the typed frequency is committed by emitting it
    // here.
    if (action == "frequency typed")
        emit b.freqEdit->editingFinished();
    ticks(p, 5); // a knob's value leaves after it has been still for 5 ticks
    QCOMPARE(m_sent, QList<QByteArray>{sent});
}

void TestFilterPanel::shelfQShownButDrawnFixed()
{
    QInFilter p;
    report(p, 3, "00 00 01 01 00 00 7A 44 00 00 A0 40 2B"); // band 1: LowShelf, Q index 43
    // The Q field shows Q index 43 as 6.00 whatever the type. A LowShelf band is drawn with a Q of
    // 0.67, and the same band reported as PEQ is drawn with 6.0.
    QCOMPARE(p.bandWidgets().qEdit->text(), QStringLiteral("6.00"));
    QCOMPARE(p.bandWidgets().type->currentIndex(), 1);
    QCOMPARE(p.graph()->bandQ(0), 0.67f);
    report(p, 3, "00 00 01 00 00 00 7A 44 00 00 A0 40 2B"); // the same band as PEQ
    QCOMPARE(p.graph()->bandQ(0), 6.0f);
}

void TestFilterPanel::draggingAnotherBandFirstSelectsIt()
{
    QInFilter p;
    p.resize(1400, 800);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    FilterGraph *g = p.graph();
    // grab() forces a paint, so the handle rectangles are laid out before they are read.
    g->grab();
    const QPointF handle = g->bandHandleRect(8).center(); // band 9: 600 Hz, 0 dB
    mouse(g, QEvent::MouseButtonPress, handle, Qt::LeftButton);
    mouse(g, QEvent::MouseMove, handle + QPointF(30, -40), Qt::LeftButton);
    // The first move over another band's handle only selects it. The controls switch to band index
    // 8, but its record stays at 600 Hz and the handle returns there.
    QCOMPARE(p.selectedBand(), 8);
    QVERIFY(p.bandButton(8)->isChecked());
    QVERIFY(!p.bandButton(0)->isChecked());
    QCOMPARE(p.bandWidgets().freqEdit->text(), QStringLiteral("600"));
    QCOMPARE(quint16(p.channelState(0).bandFreq[8]), quint16(600));
    QCOMPARE(g->bandFrequency(8), 600.0f); // the handle went back
    QCOMPARE(g->bandGain(8), 0.0f);

    mouse(g, QEvent::MouseMove, handle + QPointF(30, -40), Qt::LeftButton);
    mouse(g, QEvent::MouseButtonRelease, handle + QPointF(30, -40), Qt::NoButton);
    const quint16 freq = p.channelState(0).bandFreq[8];
    const float gain = p.channelState(0).bandGain[8];
    // The second move drags for real. The bounds are loose because the mapping from pixels to
    // values depends on the graph's size. Frequency is stored and drawn as whole hertz, and the
    // gain text uses one decimal.
    QVERIFY(freq > 600 && freq < 1000);
    QVERIFY(gain > 2.0f && gain < 20.0f);
    QCOMPARE(p.bandWidgets().freqEdit->text(), QString::number(freq));
    QCOMPARE(p.bandWidgets().gainEdit->text(), QString::asprintf("%0.1f", double(gain)));
    QCOMPARE(g->bandFrequency(8), float(freq)); // whole hertz on the graph too

    m_sent.clear(); // polls of the shown panel are not the point here
    // Hiding stops the polls, so the next five ticks send only the drag.
    p.hide();
    ticks(p, 5);
    QCOMPARE(m_sent.size(), 2); // band frequency and band gain, each band 9's whole record
    // Both frames are identical, each carrying band index 8's whole 13-byte record after the first
    // ten frame bytes. The floats are read back at offsets 4 and 8 of that body.
    const QByteArray body = m_sent[0].mid(10, 13);
    QCOMPARE(m_sent[1], m_sent[0]);
    QCOMPARE(body.left(4), hex("00 08 01 00"));
    float sentFreq, sentGain;
    std::memcpy(&sentFreq, body.constData() + 4, 4);
    std::memcpy(&sentGain, body.constData() + 8, 4);
    QCOMPARE(sentFreq, float(freq));
    QCOMPARE(sentGain, gain);
}

void TestFilterPanel::typedValuesGoOutAtOnceOrNotAtAll_data()
{
    // Values out of range are clamped and sent at once: 25000 goes out as 20000, 5 as 20, and -25
    // as -20.0. Empty text, NaN, a fractional frequency and non-numeric text are refused. The
    // field then shows the factory value held: 20000, 20, band 1's 40, and 0.0.
    QTest::addColumn<int>("field"); // 0 high-pass freq, 1 low-pass freq, 2 band freq, 3 gain
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("high-pass 25000")
        << 0 << "25000"
        << "20000" << hex("82 7D 01 00 03 04 01 01 08 00 00 00 00 00 00 40 9C 46 7D 82");
    QTest::newRow("low-pass 5")
        << 1 << "5"
        << "20" << hex("82 7D 01 00 03 04 02 01 08 00 00 00 00 00 00 00 A0 41 7D 82");
    QTest::newRow("band 1000")
        << 2 << "1000"
        << "1000"
        << hex("82 7D 01 00 03 04 03 01 0D 00 00 00 01 00 00 00 7A 44 00 00 00 00 2B 7D 82");
    QTest::newRow("gain -25")
        << 3 << "-25"
        << "-20.0"
        << hex("82 7D 01 00 03 04 03 01 0D 00 00 00 01 00 00 00 20 42 00 00 A0 C1 2B 7D 82");
    // Goes out as typed, not at the knob's tenths; the text shows what the knob shows.
    QTest::newRow("gain 12.34")
        << 3 << "12.34"
        << "12.3"
        << hex("82 7D 01 00 03 04 03 01 0D 00 00 00 01 00 00 00 20 42 A4 70 45 41 2B 7D 82");
    // Refused: nothing goes out and the field shows the value held.
    QTest::newRow("low-pass empty") << 1 << ""
                                    << "20000" << QByteArray();
    QTest::newRow("high-pass nan") << 0 << "nan"
                                   << "20" << QByteArray();
    QTest::newRow("band 1000.5") << 2 << "1000.5"
                                 << "40" << QByteArray();
    QTest::newRow("gain text") << 3 << "abc"
                               << "0.0" << QByteArray();
}

void TestFilterPanel::typedValuesGoOutAtOnceOrNotAtAll()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QByteArray, frame);
    QInFilter p;
    QLineEdit *edits[] = {p.highPassWidgets().freqEdit, p.lowPassWidgets().freqEdit,
                          p.bandWidgets().freqEdit, p.bandWidgets().gainEdit};
    // The slots are called directly. The comparison follows with no tick in between, so an
    // accepted value must be sent inside the slot.
    edits[field]->setText(typed);
    switch (field) {
    case 0:
        p.HPassFreqEditingFinished();
        break;
    case 1:
        p.LPassFreqEditingFinished();
        break;
    case 2:
        p.PEQFreqEditingFinished();
        break;
    default:
        p.PEQGainEditingFinished();
        break;
    }
    QCOMPARE(edits[field]->text(), shown);
    QCOMPARE(m_sent, frame.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{frame});
}

void TestFilterPanel::pollsOneChannelEvery40ms()
{
    QInFilter p;
    ticks(p, 2);
    // Two ticks of a hidden panel send nothing.
    QVERIFY(m_sent.isEmpty()); // not shown: no polls
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QList<int> channels;
    // Eight ticks give four polling ticks, one on every other tick, which is every 40 ms at 20 ms
    // a tick. Each polling tick sends 19 frames for the one channel named by polledChannel.
    for (int i = 0; i < 8; ++i) {
        m_sent.clear();
        p.timeOut20ms();
        if (m_sent.isEmpty())
            continue;
        QCOMPARE(m_sent.size(), 19);
        channels.append(p.polledChannel());
        const QByteArray ch = QByteArray(1, char(p.polledChannel()));
        QCOMPARE(m_sent[0], hex("82 7D 01 00 02 05 06 00 01 00") + ch + hex("7D 82"));
        QCOMPARE(m_sent[1], hex("82 7D 01 00 03 04 01 00 01 00") + ch + hex("7D 82"));
        QCOMPARE(m_sent[2], hex("82 7D 01 00 03 04 02 00 01 00") + ch + hex("7D 82"));
        QCOMPARE(m_sent[18], hex("82 7D 01 00 03 04 03 00 02 00") + ch + hex("0F 7D 82"));
    }
    // After showing, the polled channels run 1, 2, 3 and back to 0.
    QCOMPARE(channels, (QList<int>{1, 2, 3, 0}));
}

void TestFilterPanel::copyToBothSides()
{
    QInFilter in;
    QOutFilter out;
    // Copies to outputs go through sigOutCopy, so the output panel receives them only through this
    // connection.
    connect(&in, &QInFilter::sigOutCopy, &out, &QOutFilter::channelCopy);
    // These reports give input index 2 a band and a high-pass that differ from the factory record.
    report(in, 3, "02 00 01 02 00 20 7A 44 00 00 A0 40 10"); // input 3, band 1, 1000.5 Hz
    report(in, 1, "02 01 01 03 CD CC C7 42");
    in.selectChannel(2);
    out.selectChannel(1);
    onModal([&in](QWidget *w) {
        auto *chooser = in.channelSelect();
        QCOMPARE(w, chooser);
        // The source channel cannot be picked as a target. Inputs 0 and 1 and output 1 are picked.
        QVERIFY(!chooser->inputButton(2)->isEnabled());
        chooser->inputButton(0)->click();
        chooser->inputButton(1)->click();
        chooser->outputButton(1)->click();
        chooser->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    in.copyToClicked();
    const FilterChannelState &src = in.channelState(2);
    QCOMPARE(src.bandType[0], quint8(2));
    // Only the picked channels equal the source. Input 3 and output 0 keep the factory record.
    QVERIFY(sameRecord(in.channelState(0), src));
    QVERIFY(sameRecord(in.channelState(1), src));
    QVERIFY(sameRecord(in.channelState(3), FilterChannelState::factory()));
    QVERIFY(sameRecord(out.channelState(1), src));
    QVERIFY(sameRecord(out.channelState(0), FilterChannelState::factory()));
    QCOMPARE(out.highPassWidgets().freqEdit->text(), QStringLiteral("99")); // shown again
    QCOMPARE(out.graph()->bandGain(0), 5.0f);
    // What the processor reported travels unchanged, addressed to each channel.
    QCOMPARE(out.channelRecords(1).bands[0].bytes(),
             QByteArrayView(hex("01 00 01 02 00 20 7A 44 00 00 A0 40 10")));
    // The records keep the processor's own bytes, with only the channel byte changed: 01 for
    // output 1 and 00 for input 0.
    QCOMPARE(in.channelRecords(0).highPass.bytes(), QByteArrayView(hex("00 01 01 03 CD CC C7 42")));
    // The whole copy goes out as a single frame rather than one per field.
    QCOMPARE(m_sent, QList<QByteArray>{hex("82 7D 01 00 03 04 04 01 03 00 02 03 02 7D 82")});

    // A cancelled chooser copies and sends nothing.
    m_sent.clear();
    // Rejecting the dialog must leave both panels unchanged and send nothing.
    onModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    out.copyToClicked();
    QVERIFY(m_sent.isEmpty());
}

void TestFilterPanel::reset_data()
{
    QTest::addColumn<QString>("answer");
    // Each answer is matched exactly against the message box's button texts, so it has to read
    // just as the button does.
    QTest::newRow("OK") << "OK";
    QTest::newRow("Cancle") << "Cancle";
}

void TestFilterPanel::reset()
{
    QFETCH(QString, answer);
    QOutFilter p;
    // Band index 3 of channel 5 is reported at 1000 Hz, so a reset can be seen in the record.
    report(p, 3, "05 03 00 01 00 00 7A 44 00 00 A0 40 10");
    p.selectChannel(5);
    onModal([answer](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Clear all setting?"));
        for (QAbstractButton *b : box->buttons())
            if (b->text() == answer)
                b->click();
    });
    p.ResetClicked();
    if (answer == "OK") {
        // OK returns the record to the factory state, and the graph redraws band index 3 at its
        // factory 100 Hz. One frame goes out for channel 5.
        QVERIFY(sameRecord(p.channelState(5), FilterChannelState::factory()));
        QCOMPARE(p.graph()->bandFrequency(3), 100.0f);
        QCOMPARE(m_sent, QList<QByteArray>{hex("82 7D 01 00 03 0A 05 01 01 00 05 7D 82")});
    } else {
        // Cancelling keeps the reported 1000 Hz and sends nothing.
        QCOMPARE(quint16(p.channelState(5).bandFreq[3]), quint16(1000));
        QVERIFY(m_sent.isEmpty());
    }
}

void TestFilterPanel::lockStates()
{
    QInFilter p;
    p.resize(1400, 800);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    uchar table[4][19] = {};
    // The panel reads locks through this lookup, so the test sets them by writing
    // table[channel][element]. As seen below, 1 disables an element, 2 hides it and 0 restores it.
    p.setLockLookup([&table](uchar ch, int element) { return table[ch][element]; });
    FilterGraph *g = p.graph();

    table[1][QFilterPanel::LockGraph] = 1;
    p.setFilterGraphSecurityState(1); // not the shown channel: nothing happens
    QVERIFY(g->isEnabled());
    p.channelButton(1)->click(); // selecting applies the channel's locks
    QVERIFY(!g->isEnabled());
    QVERIFY(g->isVisible());
    table[1][QFilterPanel::LockGraph] = 2;
    // Level 2 on the shown channel hides the graph; level 1 only disabled it.
    p.setFilterGraphSecurityState(1);
    QVERIFY(!g->isVisible());

    table[1][QFilterPanel::LockHighPass] = 1;
    // A disabled high-pass group also makes its graph handle not draggable, though still visible.
    p.setHPFilterSecurityState(1);
    QVERIFY(!p.highPassWidgets().group->isEnabled());
    QVERIFY(p.highPassWidgets().enable->isVisible());
    QVERIFY(!g->highPassDraggable());
    QVERIFY(g->highPassVisible());
    table[1][QFilterPanel::LockLowPass] = 2;
    p.setLPFilterSecurityState(1);
    QVERIFY(!p.lowPassWidgets().enable->isVisible());
    QVERIFY(!g->lowPassVisible());

    // Band 5 hidden: its handle goes; the band group follows only while band 5 is selected.
    table[1][QFilterPanel::LockBand0 + 4] = 2;
    // The band group's controls follow band index 4's lock only while that band is selected.
    p.setFilterBandSecurityState(1, 4);
    QVERIFY(!g->bandVisible(4));
    QVERIFY(p.bandWidgets().gainKnob->isVisible());
    p.bandButton(4)->click();
    QVERIFY(!p.bandWidgets().gainKnob->isVisible());
    table[1][QFilterPanel::LockBand0 + 4] = 0;
    // Setting level 0 restores both the controls and the handle, which is visible and draggable
    // again.
    p.setFilterBandSecurityState(1, 4);
    QVERIFY(p.bandWidgets().gainKnob->isVisible());
    QVERIFY(g->bandVisible(4) && g->bandDraggable(4));
}

void TestFilterPanel::languageChangeRenamesAllPass()
{
    QInFilter p;
    QCOMPARE(p.bandWidgets().type->itemText(3), QStringLiteral("AllPass"));
    QEvent change(QEvent::LanguageChange);
    // The combo texts set at construction differ from those set on LanguageChange: AllPass becomes
    // Allpass.
    QCoreApplication::sendEvent(&p, &change);
    QCOMPARE(p.bandWidgets().type->itemText(3), QStringLiteral("Allpass"));
    QCOMPARE(p.highPassWidgets().type->itemText(2), QStringLiteral("Link-Riley"));
}

void TestFilterPanel::containerWiring()
{
    FuncWidget fw;
    auto *in = qobject_cast<QInFilter *>(fw.page(FuncWidget::TabInFilter));
    auto *out = qobject_cast<QOutFilter *>(fw.page(FuncWidget::TabOutFilter));
    QVERIFY(in && out);
    // Module 10 reports reach the output panel only.
    const QByteArray band = hex("07 0F 01 02 00 00 7A 44 00 00 A0 40 10");
    // Module 10 reports go to the output panel only. Here the report reaches output 7's band index
    // 15, and input 3 stays at the factory record.
    fw.receiveModule(10, 3, 0x80, quint16(band.size()),
                     reinterpret_cast<const uchar *>(band.constData()));
    QCOMPARE(quint16(out->channelState(7).bandFreq[15]), quint16(1000));
    QVERIFY(sameRecord(in->channelState(3), FilterChannelState::factory()));
    // The output panel's copy reaches the input panel.
    const FilterChannelState record = out->channelState(7);
    FilterChannelRecords records = out->channelRecords(7);
    // The mask 0x0A has bits 1 and 3 set (binary 1010), so inputs 1 and 3 take output 7's record
    // and input 0 stays at the factory record.
    emit out->sigInCopy(0x0A, reinterpret_cast<char *>(&records));
    QVERIFY(sameRecord(in->channelState(1), record));
    QVERIFY(sameRecord(in->channelState(3), record));
    QVERIFY(sameRecord(in->channelState(0), FilterChannelState::factory()));
    // Channel names and selections from the container.
    fw.setInLabel(2, QStringLiteral("Vocal"));
    // An empty label restores the default text, I3 or O6.
    QCOMPARE(in->channelButton(2)->text(), QStringLiteral("Vocal"));
    fw.setInLabel(2, QString());
    QCOMPARE(in->channelButton(2)->text(), QStringLiteral("I3"));
    fw.setOutLabel(5, QString());
    QCOMPARE(out->channelButton(5)->text(), QStringLiteral("O6"));
    fw.setOutSelect(7);
    // Selecting output 7 from the container shows it on the graph too, with band index 15 at the
    // reported 1000 Hz.
    QCOMPARE(out->shownChannel(), 7);
    QVERIFY(out->channelButton(7)->isChecked());
    QCOMPARE(out->graph()->bandFrequency(15), 1000.0f);
}

// The tab container beside the device list column leaves about 1125x400 for a page.
void TestFilterPanel::fitsBesideTheDeviceList()
{
    QInFilter in;
    QOutFilter out;
    for (QFilterPanel *p : {static_cast<QFilterPanel *>(&in), static_cast<QFilterPanel *>(&out)}) {
        const QSize need = p->minimumSizeHint();
        // The minimum size must fit in 1120 by 400; on failure the message gives the size that was
        // needed.
        QVERIFY2(need.width() <= 1120 && need.height() <= 400,
                 qPrintable(QStringLiteral("%1x%2").arg(need.width()).arg(need.height())));
        p->resize(1120, 400);
        p->show();
        QVERIFY(QTest::qWaitForWindowExposed(p));
        // At that size each filter group's knob must not overlap its enable box or frequency
        // field, and must stay inside its group.
        for (const auto *w : {&p->highPassWidgets(), &p->lowPassWidgets()}) {
            QVERIFY(!w->freqKnob->geometry().intersects(w->enable->geometry()));
            QVERIFY(!w->freqKnob->geometry().intersects(w->freqEdit->geometry()));
            QVERIFY(w->group->rect().contains(w->freqKnob->geometry()));
            QVERIFY(w->group->rect().contains(w->enable->geometry()));
        }
        // The high-pass and low-pass groups must not overlap each other either.
        QVERIFY(!p->highPassWidgets().group->geometry().intersects(
            p->lowPassWidgets().group->geometry()));
        p->hide();
    }
}

QTEST_MAIN(TestFilterPanel)
#include "tst_filterpanel.moc"
