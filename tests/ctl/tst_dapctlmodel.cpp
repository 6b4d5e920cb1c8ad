// dapctl reaches every block through the description: set then get, presets, lock states,
// the second generation's delays and the description itself, against dapsim on loopback.
#include "dapctlrun.h"

#include "support/frameclient.h"
#include "support/simprocess.h"

#include "protocol/payload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using ctltest::Run;
using testsupport::FrameClient;
using testsupport::SimProcess;

namespace {

// Lock password the simulator is started with; sets of lock states pass it with --lock-password,
// and the wrong-password row depends on any other value being refused.
const QString kLockPassword = QStringLiteral("5678");

// A value at a path of keys and list indexes: "inputs/2/gain".
QJsonValue at(QJsonValue v, const QString &path)
{
    // Walks the path one part at a time: a part that reads as an integer indexes an array and any
    // other part is an object key, so "inputs/2/gain" takes key inputs, element 2, then key gain;
    // a field name such as "gain3" fails toInt and stays a key.
    for (const QString &part : path.split(QLatin1Char('/'))) {
        bool isIndex = false;
        const int i = part.toInt(&isIndex);
        // A missing key or an out-of-range index yields an undefined value, which then compares
        // unequal to the expected variant instead of failing here.
        v = isIndex ? v.toArray().at(i) : v.toObject().value(part);
    }
    return v;
}

QJsonValue json(const Run &r)
{
    // Output that is not valid JSON gives a null document, read as an empty object, so the checks
    // that follow fail by comparison rather than by crash.
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8());
    // Arrays stay arrays so at() can index a top-level list; anything else is read as an object.
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

} // namespace

// Each test gives its simulator a loopback address of its own, and each dapctl call is a separate
// run whose exit code, stdout and stderr are checked.
class TestDapctlModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Announce port for every dapctl run; init() picks a fresh free UDP port before each test.
    quint16 m_announcePort = 0;

    // Always passes the login password that simArguments gives the simulator; the one simulator
    // started without a password accepts dapctl just the same.
    Run dapctl(const QStringList &args)
    {
        return ctltest::runDapctl(args, m_dir.path(), m_announcePort, QStringLiteral("1234"));
    }
    // Login and lock passwords match what dapctl passes; --verbose puts received frames into
    // errorText(), which refusedSets reads; extra goes last, for instance --generation 2.
    QStringList simArguments(const QString &address, QStringList extra = {}) const
    {
        return QStringList{"--address",       address,       "--password", "1234",
                           "--lock-password", kLockPassword, "--verbose"} +
               extra;
    }

private slots:
    // All dapctl runs share this directory as their working path, so a failed temporary directory
    // stops the whole case.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // A new port per test keeps one test's announcements from reaching the next.
    void init() { m_announcePort = ctltest::freeUdpPort(); }

    // One field of every block: what set sends, get then reads from the processor.
    void setThenGetEveryBlock_data()
    {
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariant>("expected");
        // Packs the set arguments, the JSON path of the field and the value get must return.
        const auto row = [](const char *tag, QStringList set, const char *path, QVariant v) {
            QTest::newRow(tag) << set << QString::fromLatin1(path) << v;
        };
        row("in-level", {"in-level", "2", "invert", "on"}, "invert", true);
        row("gate", {"gate", "3", "threshold", "-40"}, "threshold", -40);
        row("feedback", {"feedback", "4", "enable", "on"}, "enable", true);
        row("in-filter", {"in-filter", "2", "band3.frequency", "250"}, "band3.frequency", 250);
        row("in-limiter", {"in-limiter", "1", "threshold", "-7.25"}, "threshold", -7.25);
        row("in-delay", {"in-delay", "3", "delay", "12.34"}, "delay", 12.34);
        // The set names crosspoint gain3, but get --json nests it under inputs at index 2: the
        // digit in the field name counts from 1, the list index from 0.
        row("mixer", {"mixer", "5", "gain3", "-12"}, "inputs/2/gain", -12);
        // Block-wide fields take "-" in place of a channel.
        row("generator", {"generator", "-", "waveform", "white-noise"}, "waveform", "white-noise");
        // 440.7 must come back unchanged, not as a whole number of hertz.
        row("generator frequency as typed", {"generator", "-", "frequency", "440.7"}, "frequency",
            440.7);
        row("out-level", {"out-level", "7", "group", "3"}, "group", 3);
        row("out-filter", {"out-filter", "8", "high-pass.slope", "-24dB/oct"}, "high-pass.slope",
            "-24dB/oct");
        row("out-limiter", {"out-limiter", "6", "ratio", "10"}, "ratio", 10);
        row("out-delay", {"out-delay", "1", "delay", "218.5"}, "delay", 218.5);
        row("settings", {"settings", "-", "description", "Rack 3"}, "description", "Rack 3");
        row("settings label", {"settings", "6", "out-label", "Sub L"}, "out-label", "Sub L");
        row("security", {"security", "4", "in-delay", "hidden"}, "in-delay", "hidden");
        row("security filter band", {"security", "2", "out-filter.band16", "read-only"},
            "out-filter.band16", "read-only");
        row("presets", {"presets", "7", "name", "Late"}, "name", "Late");
    }
    void setThenGetEveryBlock()
    {
        QFETCH(QStringList, set);
        QFETCH(QString, path);
        QFETCH(QVariant, expected);
        SimProcess sim(simArguments(QStringLiteral("127.0.0.160")));
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        // Every set carries the lock password; only the security rows need it, and every other
        // block must still accept it.
        const QStringList lock{"--lock-password", kLockPassword};
        const Run s =
            dapctl(QStringList{"set", "127.0.0.160"} + set + lock + QStringList{"--json"});
        QVERIFY2(s.exitCode == 0, qPrintable(s.err));
        // get with block and channel but no field returns the whole block, from which path picks
        // the field.
        const Run g = dapctl({"get", "127.0.0.160", set.at(0), set.at(1), "--json"});
        QVERIFY2(g.exitCode == 0, qPrintable(g.err));
        QCOMPARE(at(json(g), path).toVariant(), expected);
        // set prints what it reads back.
        QCOMPARE(at(json(s), path).toVariant(), expected);
        // BLOCK CHANNEL FIELD reads the one value, as set names it.
        const Run one = dapctl({"get", "127.0.0.160", set.at(0), set.at(1), set.at(2), "--json"});
        QVERIFY2(one.exitCode == 0, qPrintable(one.err));
        // The single-field form wraps the value in an object with "value" and "field", the field
        // echoed as the set named it.
        QCOMPARE(json(one).toObject().value("value").toVariant(), expected);
        QCOMPARE(json(one).toObject().value("field").toString(), set.at(2));
    }

    // A block set sends back what the processor holds: a ratio of 2.5 and an attack of 33.3
    // (values no control shows) survive a threshold change, and the threshold goes as typed.
    void blockSetKeepsTheReportedValues()
    {
        // No login password, so that the raw client may speak at once.
        SimProcess sim({"--address", "127.0.0.161"});
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        FrameClient raw;
        // A raw frame client plants limiter values that dapctl's own parsing would not produce,
        // before dapctl touches the block.
        QVERIFY(raw.connectTo(QHostAddress(QStringLiteral("127.0.0.161"))));
        proto::PayloadWriter w;
        // Two leading bytes, then four floats; the get of channel 2 later reads them as threshold,
        // ratio, attack and decay, so the first byte 1 addresses what dapctl calls channel 2.
        w.u8(1).u8(1).f32(-3.0f).f32(2.5f).f32(33.3f).f32(500.0f);
        raw.send(3, 5, 1, 1, w.data());
        // The request must succeed before dapctl runs, so the planted values are in place when
        // dapctl reads the block.
        QVERIFY(raw.request(3, 5, 1, QByteArray(1, 1)));
        // Only the threshold changes; the other fields must go back as the processor reported
        // them, not as dapctl would round them.
        const Run s = dapctl({"set", "127.0.0.161", "in-limiter", "2", "threshold", "-7.25"});
        QVERIFY2(s.exitCode == 0, qPrintable(s.err));
        const Run g = dapctl({"get", "127.0.0.161", "in-limiter", "2", "--json"});
        const QJsonObject o = json(g).toObject();
        QCOMPARE(o.value("threshold").toDouble(), -7.25);
        QCOMPARE(o.value("ratio").toDouble(), 2.5);
        QCOMPARE(o.value("attack").toDouble(), 33.3);
        QCOMPARE(o.value("decay").toDouble(), 500.0);
        QCOMPARE(o.value("enable").toBool(), true);
    }

    void presets()
    {
        SimProcess sim(simArguments(QStringLiteral("127.0.0.162")));
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        // Gain -20 is stored in slot 3 and then overwritten with 0, so the get after the recall
        // shows the recall's effect.
        QCOMPARE(dapctl({"set", "127.0.0.162", "out-level", "1", "gain", "-20"}).exitCode, 0);
        const Run stored = dapctl({"preset", "127.0.0.162", "store", "3", "Show A", "--json"});
        QVERIFY2(stored.exitCode == 0, qPrintable(stored.err));
        QCOMPARE(json(stored).toObject().value("name").toString(), QStringLiteral("Show A"));
        QCOMPARE(dapctl({"set", "127.0.0.162", "out-level", "1", "gain", "0"}).exitCode, 0);

        const Run recalled = dapctl({"preset", "127.0.0.162", "recall", "3"});
        QVERIFY2(recalled.exitCode == 0, qPrintable(recalled.err));
        // The text output marks the recalled slot with "*" after its number.
        QVERIFY2(recalled.out.contains(" 3 * Show A"), qPrintable(recalled.out));
        const Run gain = dapctl({"get", "127.0.0.162", "out-level", "1", "--json"});
        QCOMPARE(json(gain).toObject().value("gain").toDouble(), -20.0);

        const Run list = dapctl({"preset", "127.0.0.162", "list", "--json"});
        QCOMPARE(list.exitCode, 0);
        const QJsonObject slotList = json(list).toObject();
        // --json gives current as 3, counted from 1 like the slot number in the recall command.
        QCOMPARE(slotList.value("current").toInt(), 3);
        // The current slot reads as people count slots, the same in every command.
        const Run current = dapctl({"get", "127.0.0.162", "presets", "-", "current"});
        QCOMPARE(current.exitCode, 0);
        QVERIFY2(current.out.trimmed().endsWith(QLatin1String("current 3")),
                 qPrintable(current.out));
        // The list holds all 32 slots, used or not.
        QCOMPARE(slotList.value("slots").toArray().size(), 32);
        // The slots array counts from 0: slot 3 sits at index 2, and index 3 is slot 4, which was
        // never stored.
        QCOMPARE(at(slotList, "slots/2/used").toBool(), true);
        QCOMPARE(at(slotList, "slots/3/used").toBool(), false);

        // Recalling an unused slot fails with exit code 1 and names the slot.
        const Run empty = dapctl({"preset", "127.0.0.162", "recall", "9"});
        QCOMPARE(empty.exitCode, 1);
        QVERIFY2(empty.err.contains("slot 9 is empty"), qPrintable(empty.err));
    }

    // Refused before anything but the login reaches the processor.
    void refusedSets_data()
    {
        QTest::addColumn<QStringList>("args");
        // Exit code 2 for arguments dapctl refuses itself, 3 when the processor refuses the lock
        // password.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a waveform")
            << QStringList{"generator", "-", "waveform", "square"} << 2 << "one of pink-noise";
        QTest::newRow("a crosspoint gain is whole")
            << QStringList{"mixer", "1", "gain1", "-10.5"} << 2 << "whole number";
        QTest::newRow("band 17") << QStringList{"in-filter", "1", "band17.gain", "1"} << 2
                                 << "has no field";
        QTest::newRow("a meter is only reported")
            << QStringList{"in-level", "1", "meter", "0"} << 2 << "only reported";
        // 17 letters, one more than a label can hold.
        QTest::newRow("label of 17 bytes")
            << QStringList{"settings", "1", "in-label", "ABCDEFGHIJKLMNOPQ"} << 2 << "at most 16";
        QTest::newRow("lock state without the lock password")
            << QStringList{"security", "1", "gate", "hidden"} << 2 << "lock password";
        // A password other than the one the simulator holds gets through the checks but is refused
        // when sent, hence 3 and not 2.
        QTest::newRow("wrong lock password")
            << QStringList{"security", "1", "gate", "hidden", "--lock-password", "1111"} << 3
            << "lock password refused";
    }
    void refusedSets()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        SimProcess sim(simArguments(QStringLiteral("127.0.0.163")));
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        const Run r = dapctl(QStringList{"set", "127.0.0.163"} + args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Gives the simulator's verbose log 100 ms to catch up before it is read.
        QTest::qWait(100);
        // No set reached the processor but the login and the page access.
        for (const QString &line : sim.errorText().split(QLatin1Char('\n'))) {
            // Each verbose line with "recv" and "dir 01" must match one of the two frames let
            // through; the trailing space in "type 1 " and "code 1 " keeps longer numbers such as
            // type 10 from matching.
            const bool set = line.contains("recv") && line.contains("dir 01");
            QVERIFY2(!set || line.contains("class 2 type 1 ") ||
                         line.contains("class 2 type 5 code 1 "),
                     qPrintable(line));
        }
        // The gate lock is still "free", so even the row with the wrong password changed nothing.
        const Run g = dapctl({"get", "127.0.0.163", "security", "1", "--json"});
        QCOMPARE(json(g).toObject().value("gate").toString(), QStringLiteral("free"));
    }

    // A second-generation processor: output delays to 218 / 148 ms in even hundredths, no
    // input delays.
    void secondGeneration()
    {
        SimProcess sim(simArguments(QStringLiteral("127.0.0.164"), {"--generation", "2"}));
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        // Output 6 on the second generation stops at 148 ms; 150 is refused with exit code 2
        // before anything is sent.
        const Run over = dapctl({"set", "127.0.0.164", "out-delay", "6", "delay", "150"});
        QCOMPARE(over.exitCode, 2);
        QVERIFY2(over.err.contains("from 0 to 148 ms"), qPrintable(over.err));
        // Output 2 takes 218, beyond output 6's limit.
        QCOMPARE(dapctl({"set", "127.0.0.164", "out-delay", "2", "delay", "218"}).exitCode, 0);
        const Run odd = dapctl({"set", "127.0.0.164", "out-delay", "5", "delay", "1.23", "--json"});
        QVERIFY2(odd.exitCode == 0, qPrintable(odd.err));
        // 1.23 comes back as 1.24, the even hundredth, since set prints what it reads back.
        QCOMPARE(json(odd).toObject().value("delay").toDouble(), 1.24);
        const Run g = dapctl({"get", "127.0.0.164", "out-delay", "2", "--json"});
        QCOMPARE(json(g).toObject().value("delay").toDouble(), 218.0);
        // Asking for a block the generation lacks fails with exit code 2.
        const Run in = dapctl({"get", "127.0.0.164", "in-delay"});
        QCOMPARE(in.exitCode, 2);
        QVERIFY2(in.err.contains("no in-delay block"), qPrintable(in.err));
        // The first generation takes the full range.
        SimProcess first(simArguments(QStringLiteral("127.0.0.165")));
        QVERIFY2(first.start(), qPrintable(first.errorText()));
        QCOMPARE(dapctl({"set", "127.0.0.165", "out-delay", "6", "delay", "150"}).exitCode, 0);
    }

    // A value read alone carries the description's unit, in UTF-8 as the description has it.
    void oneValueCarriesItsUnit()
    {
        SimProcess sim(simArguments(QStringLiteral("127.0.0.166")));
        QVERIFY2(sim.start(), qPrintable(sim.errorText()));
        const Run temperature =
            dapctl({"get", "127.0.0.166", "settings", "-", "temperature", "--json"});
        QVERIFY2(temperature.exitCode == 0, qPrintable(temperature.err));
        // The unit is compared as a decoded QString, so the degree sign must survive UTF-8 from
        // the description to stdout.
        QCOMPARE(json(temperature).toObject().value("unit").toString(), QString::fromUtf8("°C"));
        QVERIFY(json(temperature).toObject().value("value").isDouble());
        QCOMPARE(dapctl({"set", "127.0.0.166", "gate", "2", "threshold", "-40"}).exitCode, 0);
        const Run threshold = dapctl({"get", "127.0.0.166", "gate", "2", "threshold"});
        // The text form is "BLOCK CHANNEL: FIELD VALUE", and a whole threshold prints with no
        // decimals.
        QCOMPARE(threshold.out.trimmed(), QStringLiteral("gate 2: threshold -40"));
        // The simulated unit ran hundreds of hours before: its seconds are printed whole.
        const Run total = dapctl({"get", "127.0.0.166", "settings", "-", "total-time"});
        // Anchored at both ends to exactly seven digits, so no fraction and no unit: 500 hours,
        // for example, is 1800000 seconds.
        QVERIFY2(QRegularExpression(QStringLiteral("^settings -: total-time \\d{7}$"))
                     .match(total.out.trimmed())
                     .hasMatch(),
                 qPrintable(total.out));
    }

    // The description needs no processor; help and validation come from the same tables.
    void describe()
    {
        // No simulator is started: describe runs from dapctl's own tables.
        const Run r = dapctl({"describe", "--json"});
        QCOMPARE(r.exitCode, 0);
        const QJsonArray blocks = json(r).toObject().value("blocks").toArray();
        QStringList names;
        for (const QJsonValue &b : blocks) {
            const QJsonObject o = b.toObject();
            names << o.value("name").toString();
            QVERIFY(o.contains("channels"));
            QVERIFY(o.contains("frame_class") && o.contains("frame_type"));
            QVERIFY(!o.value("fields").toArray().isEmpty());
            for (const QJsonValue &f : o.value("fields").toArray()) {
                const QJsonObject field = f.toObject();
                QVERIFY(field.contains("name") && field.contains("type") &&
                        field.contains("code") && field.contains("offset") &&
                        field.contains("encoding") && field.contains("report_length"));
                // Each field carries at least one limit form: a value list, a maximum or a maximum
                // length.
                QVERIFY(field.contains("values") || field.contains("max") ||
                        field.contains("max_length"));
            }
        }
        // The block order is fixed and matches the model test's.
        QCOMPARE(names,
                 (QStringList{"in-level", "gate", "feedback", "in-filter", "in-limiter", "in-delay",
                              "mixer", "generator", "out-level", "out-filter", "out-limiter",
                              "out-delay", "settings", "security", "presets"}));
        const Run text = dapctl({"describe"});
        QCOMPARE(text.exitCode, 0);
        // Accepts either each band spelled out or the bandN form.
        QVERIFY(text.out.contains("band3.frequency") || text.out.contains("bandN.frequency"));
        // A whole-number range such as the in-level group, which the model tests give as 0 to 2.
        QVERIFY2(text.out.contains(QStringLiteral("0 to 2, whole")), qPrintable(text.out));
        // No space may stand before a comma when parts are joined.
        QVERIFY(!text.out.contains(QStringLiteral(" ,")));
        const Run help = dapctl({"--help"});
        // Help names the filter bands in the bandN form.
        QVERIFY(help.out.contains("out-filter.bandN"));
    }
};

// A core application without a GUI is enough for the processes and sockets the tests drive.
QTEST_GUILESS_MAIN(TestDapctlModel)
#include "tst_dapctlmodel.moc"
