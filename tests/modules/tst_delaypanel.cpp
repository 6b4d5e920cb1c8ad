// The input and output delay panels, driven through their tick and receive entry points.
#include "../support/reduceddelays.h"
#include "modules/delaypanel.h"
#include "modules/moduleclock.h"
#include "panelharness.h"
#include "protocol/transport.h"
#include "widgets/qhslider.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {
using panelharness::hex;

// Passes a payload to the panel's receive entry point as if it came from the transport. The
// direction defaults to 0x80 and the code to 1, which is what every report here uses. Only
// reportsCheckedWhereTheyEnter passes 0x01, and its row expects input 3 to stay at 0.
void deliver(QDelayPanel &p, const QByteArray &bytes, quint8 direction = 0x80, quint8 code = 1)
{
    // The length is narrowed to quint16, so payloads must stay under 65536 bytes. The pointer is
    // only valid during the call, because bytes owns the data.
    p.receive(code, direction, quint16(bytes.size()),
              reinterpret_cast<const uchar *>(bytes.constData()));
}

using panelharness::ticks;
} // namespace

// Each test function builds its own panel. init registers m_sent with the harness capture, so
// every frame the transport would send is recorded there, and cleanup stops the capture.
class TestDelayPanel : public QObject {
    Q_OBJECT
    QList<QByteArray> m_sent;

    // Filters the captured frames through panelharness::setsOf. typingSendsTheFinishedNumberOnly
    // shows its panel for ten ticks yet expects no sets, and pollsOnlyWhenShown sees nine frames
    // in m_sent over the same span. So the frames of a shown panel's polling are not counted here.
    QList<QByteArray> sets() const { return panelharness::setsOf(m_sent); }

private slots:
    void init() { panelharness::captureSent(m_sent); }
    void cleanup() { panelharness::stopCapture(); }

    // Each row pairs a delay with the expected metre and foot texts, both to three decimals.
    // Metres are 0.34 per ms, and feet are metres times 3.2808: 10 ms gives 3.400 m and 11.155 ft,
    // and 340.000 m gives 1115.472 ft.
    void distances_data()
    {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("metres");
        QTest::addColumn<QString>("feet");
        QTest::newRow("10 ms") << 10.0 << "3.400"
                               << "11.155";
        QTest::newRow("0 ms") << 0.0 << "0.000"
                              << "0.000";
        QTest::newRow("1000 ms") << 1000.0 << "340.000"
                                 << "1115.472";
    }
    void distances()
    {
        QFETCH(double, ms);
        QFETCH(QString, metres);
        QFETCH(QString, feet);
        QInDelay p;
        deliver(p, hex("03 00 00 00 00") + QByteArray(1, 0)); // wrong length: nothing
        // Emitting valueChanged runs the panel's slot directly, without any key or mouse input.
        // The labels and the slider must all follow the spin.
        emit p.row(3).spin->valueChanged(ms);
        QCOMPARE(p.row(3).metres->text(), metres);
        QCOMPARE(p.row(3).feet->text(), feet);
        // The slider holds a float, so the expected delay is narrowed to float. Each delay in this
        // table converts to float exactly.
        QCOMPARE(p.row(3).slider->value(), float(ms));
    }

    void sliderSendsOnceAfterItStopsAndHoldsReports()
    {
        QOutDelay p;
        // Thirty moves, each followed by a tick, keep the drag going. No set may leave while the
        // value is still changing.
        for (int i = 0; i < 30; ++i) {
            emit p.row(7).slider->valueChanged(100.0f + float(i));
            p.timeOut20ms();
        }
        emit p.row(7).slider->valueChanged(150.0f);
        // This report arrives while row 7 has an unsent edit, so the spin must keep the dragged
        // 150 rather than the reported value.
        deliver(p, hex("07 00 00 20 41")); // 10 ms, under way before the drag: ignored
        QCOMPARE(p.row(7).spin->value(), 150.0);
        // Four still ticks after the last move send nothing. The fifth tick sends exactly one
        // frame for row 7, carrying the final position and none of the thirty earlier ones.
        ticks(p, 4);
        QVERIFY(sets().isEmpty());
        p.timeOut20ms();
        QCOMPARE(sets(),
                 QList<QByteArray>{hex("82 7D 01 00 03 0C 01 01 05 00 07 00 00 16 43 7D 82")});
        ticks(p, 5);
        // After the five ticks above the edit hold is over, so the same report that was ignored
        // earlier is now applied. The delay, slider and metre text all change.
        deliver(p, hex("07 00 00 20 41"));
        QCOMPARE(p.delay(7), 10.0f);
        QCOMPARE(p.row(7).slider->value(), 10.0f);
        QCOMPARE(p.row(7).metres->text(), QString("3.400"));
        // A value taken from a report is never queued as a set, so twenty more ticks leave exactly
        // the one drag frame.
        ticks(p, 20);
        QCOMPARE(sets().size(), 1); // the report did not go back
    }

    void typingSendsTheFinishedNumberOnly()
    {
        QInDelay p;
        p.show();
        QDoubleSpinBox *spin = p.row(1).spin;
        spin->setFocus();
        spin->selectAll();
        // Digits typed without Return give no set, even across ten ticks, so the partial values 1
        // and 15 never leave. Return then sends the finished number within five ticks.
        QTest::keyClicks(spin, "150");
        ticks(p, 10);
        QVERIFY(sets().isEmpty());
        QTest::keyClick(spin, Qt::Key_Return);
        ticks(p, 5);
        QCOMPARE(sets(),
                 QList<QByteArray>{hex("82 7D 01 00 03 06 01 01 05 00 01 00 00 16 43 7D 82")});
    }

    // A report repeats what the row holds, not what came last: after an edit, the value
    // reported before it is news again.
    void earlierValueReportedAfterAnEditIsShown()
    {
        QInDelay p;
        p.show();
        // The second, identical report repeats what the row already holds, so it changes nothing.
        deliver(p, hex("01 00 00 20 41")); // 10 ms
        deliver(p, hex("01 00 00 20 41"));
        QDoubleSpinBox *spin = p.row(1).spin;
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, "150");
        QTest::keyClick(spin, Qt::Key_Return);
        // Twenty ticks cover both the deferred send of 150 and the end of the edit hold.
        ticks(p, 20);
        QCOMPARE(p.delay(1), 150.0f);
        // The same bytes as before now differ from the 150 the row holds, so they are applied
        // again, to the spin as well.
        deliver(p, hex("01 00 00 20 41"));
        QCOMPARE(p.delay(1), 10.0f);
        QCOMPARE(spin->value(), 10.0);
    }

    void reducedRange()
    {
        QOutDelay p;
        // Both rows start at 500 ms in the full range. Five ticks flush their sets, and clearing
        // m_sent leaves only what the range change itself causes.
        emit p.row(5).spin->valueChanged(500.0);
        emit p.row(1).spin->valueChanged(500.0);
        ticks(p, 5);
        m_sent.clear();

        // Narrowing the range clamps the values already held: row 5 drops from 500 to its 148 ms
        // limit and row 1 to 218 ms. The delay, spin and slider all change, yet no set is queued.
        p.setReducedDelayRange(true);
        QVERIFY(sets().isEmpty()); // the range change itself sends nothing
        QCOMPARE(p.maximumDelay(5), 148.0f);
        QCOMPARE(p.row(5).spin->maximum(), 148.0);
        QCOMPARE(p.row(5).slider->maximum(), 148.0f);
        QCOMPARE(p.row(5).spin->value(), 148.0);
        QCOMPARE(p.delay(5), 148.0f);
        QCOMPARE(p.row(1).spin->maximum(), 218.0);
        QCOMPARE(p.row(1).slider->value(), 218.0f);

        // A slider position worth 1.23 ms is kept and sent as 1.24 ms.
        emit p.row(0).slider->valueChanged(1.23f);
        // In the reduced range a value lands on a 0.02 ms step. 1.23 lies halfway between the
        // steps 1.22 and 1.24 and lands on 1.24. Both the stored delay and the spin take it, and
        // the frame sent five ticks later carries the same value for row 0.
        QCOMPARE(p.delay(0), 1.24f);
        QCOMPARE(p.row(0).spin->value(), 1.24);
        ticks(p, 5);
        QCOMPARE(sets(),
                 QList<QByteArray>{hex("82 7D 01 00 03 0C 01 01 05 00 00 52 B8 9E 3F 7D 82")});

        // Output 6 stops at 148 ms, output 2 reaches 218 ms; a spin step is 0.02 ms.
        emit p.row(5).spin->valueChanged(1000.0);
        // A spin value of 1000 on row 5 ends at that row's 148 limit. 218 on row 1 is exactly its
        // limit and is kept.
        emit p.row(1).spin->valueChanged(218.0);
        QCOMPARE(p.delay(5), 148.0f);
        QCOMPARE(p.delay(1), 218.0f);
        // Row 3 holds 0, so one step up gives exactly one reduced-range step.
        p.row(3).spin->stepUp();
        QCOMPARE(p.delay(3), 0.02f);
        // The slider's wheel steps 0.02 ms too, so a step down is never rounded back up.
        QCOMPARE(p.row(3).slider->step(), 2.0f);

        // Widening the range again restores the 2000 ms maximum and the 0.01 spin step. A slider
        // value of 1.23 is then kept as it is instead of landing on a 0.02 step.
        p.setReducedDelayRange(false);
        QCOMPARE(p.row(5).spin->maximum(), 2000.0);
        QCOMPARE(p.row(5).spin->singleStep(), 0.01);
        emit p.row(5).slider->valueChanged(1.23f);
        QCOMPARE(p.delay(5), 1.23f);
    }

    // Every output of a second-generation processor against its own group's limit.
    void reducedLimitPerOutput_data() { testsupport::addReducedDelayRows(); }
    void reducedLimitPerOutput()
    {
        QFETCH(int, output);
        QFETCH(double, limit);
        QFETCH(QByteArray, limitFloat);
        // The data rows number outputs from 1, while the panel's rows start at 0.
        const int ch = output - 1;
        QOutDelay p;
        p.setReducedDelayRange(true);
        QCOMPARE(p.row(ch).spin->maximum(), limit);
        QCOMPARE(p.row(ch).slider->maximum(), float(limit));

        // The limit itself is taken and sent; anything beyond stays at it.
        emit p.row(ch).spin->valueChanged(limit);
        emit p.row(ch).slider->valueChanged(float(limit) + 0.5f);
        emit p.row(ch).spin->valueChanged(2000.0);
        // Taking exactly the limit, going half a ms past it with the slider, and typing 2000 all
        // end at the limit. After five ticks only one set leaves, carrying the limit as its four
        // bytes.
        QCOMPARE(p.delay(ch), float(limit));
        ticks(p, 5);
        // The expected body is the row index byte followed by the limit's float bytes from the
        // data row, between the fixed frame bytes used throughout.
        const QByteArray payload = QByteArray(1, char(ch)) + limitFloat;
        QCOMPARE(sets(),
                 QList<QByteArray>{hex("82 7D 01 00 03 0C 01 01 05 00") + payload + hex("7D 82")});

        // A report of the larger group's limit shows this output's own.
        emit p.row(ch).spin->valueChanged(1.0);
        // Fifteen ticks cover the five-tick send delay and the edit hold, so the report that
        // follows is not ignored.
        ticks(p, 15); // sent, and the edit hold is over
        QCOMPARE(p.delay(ch), 1.0f);
        deliver(p, QByteArray(1, char(ch)) + hex("00 00 5A 43"));
        // The report's value is clamped to this row's own limit rather than refused, and the spin
        // shows that limit.
        QCOMPARE(p.delay(ch), float(limit));
        QCOMPARE(p.row(ch).spin->value(), limit);
    }

    void reportsCheckedWhereTheyEnter_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("direction");
        // A held value of 0 means the report was refused and the default stayed. A value above the
        // range is clamped to 1000 instead. NaN, infinity, a direction other than 0x80 and a
        // payload one byte too long are all refused.
        QTest::addColumn<float>("held"); // what input 3 holds afterwards

        QTest::newRow("12.5 ms") << hex("02 00 00 48 41") << 0x80 << 12.5f;
        QTest::newRow("above the range") << hex("02 00 00 7A 45") << 0x80 << 1000.0f;
        QTest::newRow("nan") << hex("02 00 00 C0 7F") << 0x80 << 0.0f;
        QTest::newRow("inf") << hex("02 00 00 80 7F") << 0x80 << 0.0f;
        QTest::newRow("a set") << hex("02 00 00 48 41") << 0x01 << 0.0f;
        QTest::newRow("one byte long") << hex("02 00 00 48 41 00") << 0x80 << 0.0f;
    }
    void reportsCheckedWhereTheyEnter()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, direction);
        QFETCH(float, held);
        QInDelay p;
        deliver(p, payload, quint8(direction));
        deliver(p, hex("04 00 00 48 41")); // there is no input 5
        // The report for a row that does not exist must leave row 2 exactly as the first report
        // left it.
        QCOMPARE(p.delay(2), held);
        QCOMPARE(p.row(2).spin->value(), double(held));
        // Reports never cause sets, whether they are applied or refused.
        QVERIFY(sets().isEmpty());
    }

    void pollsOnlyWhenShown()
    {
        QOutDelay p;
        ticks(p, 20);
        QVERIFY(m_sent.isEmpty());
        // Twenty ticks of a hidden panel send nothing, and quietTicks stays at the maximum.
        QCOMPARE(p.quietTicks(), ModuleClock::kMaxQuietTicks); // hidden: the clock may sleep
        p.show();
        ticks(p, 10);
        // Once the panel is shown, ten ticks give one security request first and eight more frames
        // after it. quietTicks falls from the maximum to 9.
        QCOMPARE(m_sent.size(), 1 + 8);
        QCOMPARE(m_sent[0], hex("82 7D 01 00 02 05 0E 00 00 00 7D 82")); // security item 14
        QCOMPARE(m_sent[8], hex("82 7D 01 00 03 0C 01 00 01 00 07 7D 82"));
        QCOMPARE(p.quietTicks(), 9);
    }

    void lockStatesAndNames()
    {
        QInDelay p;
        p.show();
        // State 2 hides every control of row 2 but keeps its background visible, and row 1 is
        // untouched.
        p.setSecurityState(2, 2);
        const QDelayPanel::Row &r = p.row(2);
        for (QWidget *w : {static_cast<QWidget *>(r.title), static_cast<QWidget *>(r.slider),
                           static_cast<QWidget *>(r.spin), static_cast<QWidget *>(r.metres),
                           static_cast<QWidget *>(r.feet)})
            QVERIFY(w->isHidden());
        QVERIFY(!r.background->isHidden());
        QVERIFY(!p.row(1).slider->isHidden());
        // State 1 shows the controls again and disables the background. State 0 enables it once
        // more.
        p.setSecurityState(2, 1);
        QVERIFY(!r.spin->isHidden());
        QVERIFY(!r.background->isEnabled());
        p.setSecurityState(2, 0);
        QVERIFY(r.background->isEnabled());

        p.setChannelName(0, "Pulpit");
        QCOMPARE(p.row(0).title->text(), QString("Pulpit"));
        // An empty name restores the default title, I1 for row 0.
        p.setChannelName(0, QString());
        QCOMPARE(p.row(0).title->text(), QString("I1"));
    }
};

QTEST_MAIN(TestDelayPanel)
#include "tst_delaypanel.moc"
