// The fields the history of edits keeps: what a set writes and a report states, the set that
// replays a value, the fields of a copied or reset channel, and how the change log names them.
#include "model/model.h"
#include "modules/setfields.h"

#include "panelharness.h"

#include <QtTest>

using panelharness::hex;

class TestSetFields : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One set of every kind of field: the field it writes, the change log's texts of it, and
    // the set that writes the same value again.
    void setsAndTheirTexts_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        const auto row = [](const char *tag, int module, int code, const char *set,
                            const char *block, const char *channel, const char *field,
                            const char *value) {
            QTest::newRow(tag) << module << code << hex(set) << QString::fromUtf8(block)
                               << QString::fromUtf8(channel) << QString::fromUtf8(field)
                               << QString::fromUtf8(value);
        };
        row("in-level gain", 1, 3, "01 00 00 C0 C0", "In Level", "I2", "gain", "-6.0 dB");
        row("in-level calibration", 1, 32, "00 00 00 D0 C0", "In Level", "I1", "calibration",
            "-6.5 dB");
        row("out-level mute", 9, 2, "07 01", "Out Level", "O8", "mute", "on");
        row("out-level invert", 9, 4, "00 00", "Out Level", "O1", "invert", "off");
        row("out-level group", 9, 5, "02 03", "Out Level", "O3", "group", "3");
        row("gate", 2, 2, "01 01 00 00 20 C2 00 00 A0 41 00 00 C8 42", "Gate", "I2", "gate",
            "on, -40.0 dB, attack 20 ms, release 100 ms");
        row("feedback", 3, 1, "02 00", "Feedback", "I3", "feedback suppressor", "off");
        row("high-pass", 10, 1, "07 01 02 03 00 00 C8 42", "Out Filter", "O8", "high-pass",
            "on, type 2, slope 3, 100 Hz");
        row("low-pass", 4, 2, "03 00 01 05 00 40 1C 46", "In Filter", "I4", "low-pass",
            "off, type 1, slope 5, 10000 Hz");
        row("band", 4, 3, "00 02 01 01 00 00 7A 44 00 00 80 BF 02", "In Filter", "I1", "band 3",
            "on, type 1, 1000 Hz, -1.0 dB, Q step 2");
        row("limiter", 11, 1, "06 01 00 00 FC C1 00 00 00 40 00 00 A0 41 00 00 C8 42",
            "Out Limiter", "O7", "limiter", "on, -31.5 dB, 1:2, attack 20 ms, release 100 ms");
        row("in-delay", 6, 1, "03 52 B8 9E 3F", "In Delay", "I4", "delay", "1.24 ms");
        row("out-delay", 12, 1, "05 00 00 14 43", "Out Delay", "O6", "delay", "148.00 ms");
        row("crosspoint on", 7, 1, "02 03 01", "Mixer", "O3", "I4 mix", "on");
        row("crosspoint gain", 7, 2, "04 01 FB", "Mixer", "O5", "I2 mix gain", "-5 dB");
        row("generator output", 8, 1, "04 01", "Generator", "O5", "generator", "on");
        row("generator frequency", 8, 2, "00 00 DC 43", "Generator", "", "frequency", "440 Hz");
        row("generator waveform", 8, 3, "02", "Generator", "", "source", "2");
        row("generator gain", 8, 4, "00 00 F0 C1", "Generator", "", "gain", "-30.0 dB");
        row("generator mute", 8, 5, "01", "Generator", "", "mute", "on");
    }
    void setsAndTheirTexts()
    {
        QFETCH(int, module);
        QFETCH(int, code);
        QFETCH(QByteArray, set);
        const QList<setfields::Field> fields = setfields::ofSet(quint8(module), quint8(code), set);
        QCOMPARE(fields.size(), 1);
        const setfields::Field &f = fields.first();
        QTEST(setfields::blockName(f.key.module), "block");
        QTEST(setfields::channelText(f.key), "channel");
        QTEST(setfields::fieldName(f.key), "field");
        QTEST(setfields::valueText(f.key, f.value), "value");
        QCOMPARE(setfields::setPayload(f.key, f.value).toHex(' '), set.toHex(' '));
        QCOMPARE(setfields::isBlockWide(quint8(module), quint8(code)), f.key.channel() < 0);
    }

    // Every field a panel sets through the description is kept and named: its set is read
    // back as one field (each crosspoint of a row) with the change log's texts filled in, and
    // the set that replays it is the set that was sent.
    void everySetOfTheDescriptionIsKept()
    {
        for (const model::Block &b : model::blocks()) {
            if (b.frameClass != 3)
                continue;
            for (const model::Message &m : b.messages) {
                if (m.set != model::SetShape::Whole && m.set != model::SetShape::Crosspoint)
                    continue;
                for (const model::Field &f : m.fields) {
                    const model::FieldRef ref{&b, &m, &f, f.isBlockWide() ? -1 : 1, 1};
                    const QString name = model::formatName(ref);
                    const QByteArray set = model::setPayload(
                        ref, f.limits.max, model::Record::factory(m, 1, 1).bytes());
                    const QList<setfields::Field> fields =
                        setfields::ofSet(b.frameType, m.code, set);
                    QVERIFY2(fields.size() == 1, qPrintable(name));
                    const setfields::Field &kept = fields.first();
                    QVERIFY2(setfields::blockName(kept.key.module) != QString::number(b.frameType),
                             qPrintable(name));
                    QCOMPARE(setfields::channelText(kept.key).isEmpty(), f.isBlockWide());
                    QVERIFY2(!setfields::fieldName(kept.key).contains(QLatin1String("code")),
                             qPrintable(name));
                    const QString value = setfields::valueText(kept.key, kept.value);
                    QVERIFY2(!value.isEmpty() && !value.contains(QLatin1Char('%')),
                             qPrintable(name + QLatin1Char(' ') + value));
                    QCOMPARE(setfields::setPayload(kept.key, kept.value).toHex(' '),
                             set.toHex(' '));
                }
            }
        }
    }

    // A mixer row ("All Mix", "Reset") writes four crosspoints; each replays as a set of its
    // own. A report of a row states the same four fields.
    void rowIsFourCrosspoints()
    {
        const QList<setfields::Field> fields = setfields::ofSet(7, 1, hex("02 00 01 02 03 01"));
        QCOMPARE(fields.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(setfields::fieldName(fields[i].key), QStringLiteral("I%1 mix").arg(i + 1));
            const QByteArray single = hex("02 00 01");
            QByteArray expected = single;
            expected[1] = char(i);
            QCOMPARE(setfields::setPayload(fields[i].key, fields[i].value).toHex(' '),
                     expected.toHex(' '));
        }

        const QByteArray report = hex("02 00 F6 00 0C");
        QList<QPair<setfields::Key, QByteArray>> stated;
        setfields::forEachReportField(7, 2, reinterpret_cast<const uchar *>(report.constData()),
                                      quint16(report.size()),
                                      [&stated](const setfields::Key &key, QByteArrayView value) {
                                          stated.append({key, value.toByteArray()});
                                      });
        QCOMPARE(stated.size(), 4);
        QCOMPARE(setfields::fieldName(stated[3].first), QStringLiteral("I4 mix gain"));
        QCOMPARE(setfields::valueText(stated[1].first, stated[1].second), QStringLiteral("-10 dB"));
        QCOMPARE(stated[3].second, hex("0C"));
        // The set of a crosspoint and the report of its row meet on the same key.
        QCOMPARE(setfields::ofSet(7, 2, hex("02 03 F6")).first().key, stated[3].first);
    }

    // Sets that write no field of their own (meters, copy, reset) and malformed ones: none.
    // Reports the same: nothing taken from a wrong length, a channel or band out of range, or
    // a value that is no number.
    void nothingFromWhatIsNoField_data()
    {
        QTest::addColumn<int>("module");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("level meter") << 1 << 1 << hex("00 00 00 00");
        QTest::newRow("limiter copy") << 5 << 2 << hex("00 0E 00");
        QTest::newRow("filter reset") << 4 << 5 << hex("00");
        QTest::newRow("gain of input 5") << 1 << 3 << hex("04 00 00 C0 C0");
        QTest::newRow("gain, one byte short") << 1 << 3 << hex("01 00 C0 C0");
        QTest::newRow("gain not a number") << 1 << 3 << hex("01 00 00 C0 7F");
        QTest::newRow("band 17") << 10 << 3 << hex("00 10 01 01 00 00 7A 44 00 00 80 BF 02");
        QTest::newRow("limiter threshold infinite")
            << 5 << 1 << hex("00 01 00 00 80 7F 00 00 00 40 00 00 A0 41 00 00 C8 42");
        QTest::newRow("output 9 of the mixer") << 7 << 2 << hex("08 01 FB");
        QTest::newRow("unknown module") << 13 << 1 << hex("00 01");
    }
    void nothingFromWhatIsNoField()
    {
        QFETCH(int, module);
        QFETCH(int, code);
        QFETCH(QByteArray, payload);
        QVERIFY(setfields::ofSet(quint8(module), quint8(code), payload).isEmpty());
        int stated = 0;
        setfields::forEachReportField(
            quint8(module), quint8(code), reinterpret_cast<const uchar *>(payload.constData()),
            quint16(payload.size()),
            [&stated](const setfields::Key &, QByteArrayView) { ++stated; });
        QCOMPARE(stated, 0);
    }

    // A copy or reset changes these fields of a channel: both passes and the 16 bands of a
    // filter, the limiter's block; each read back with the request its report answers.
    void channelFieldsOfCopyAndReset()
    {
        const QList<setfields::Key> filter = setfields::channelFields(10, 5);
        QCOMPARE(filter.size(), 18);
        QCOMPARE(setfields::fieldName(filter[0]), QStringLiteral("high-pass"));
        QCOMPARE(setfields::fieldName(filter[1]), QStringLiteral("low-pass"));
        QCOMPARE(setfields::fieldName(filter[17]), QStringLiteral("band 16"));
        QCOMPARE(setfields::requestPayload(filter[1]), hex("05"));
        QCOMPARE(setfields::requestPayload(filter[17]), hex("05 0F"));
        const QList<setfields::Key> limiter = setfields::channelFields(5, 2);
        QCOMPARE(limiter.size(), 1);
        QCOMPARE(setfields::fieldName(limiter[0]), QStringLiteral("limiter"));
        QCOMPARE(setfields::requestPayload(limiter[0]), hex("02"));
        QCOMPARE(setfields::channelText(limiter[0].withChannel(3)), QStringLiteral("I4"));
    }
};

QTEST_MAIN(TestSetFields)
#include "tst_setfields.moc"
