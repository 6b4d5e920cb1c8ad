// get, set, describe and subscribe of dapbridge against a simulated processor: the names and
// checks of the one description, changes pushed once to every watcher, whoever made them.
#include "bridgeclient.h"
#include "support/simprocess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <memory>

using testsupport::SimProcess;

namespace {

QJsonObject gainOf(int channel)
{
    return {
        {"processor", "127.0.0.2"}, {"block", "in-level"}, {"channel", channel}, {"field", "gain"}};
}

// Takes the object by value and returns the changed copy, so nested calls such as with(with(gain,
// "block", "eq"), "value", 0) leave the shared base object untouched for later rows and calls.
QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &value)
{
    o.insert(key, value);
    return o;
}

// Counts only messages whose method is "changed"; replies and other notifications in the list are
// ignored.
int countChanged(const QList<QJsonObject> &messages)
{
    return int(std::count_if(messages.begin(), messages.end(), [](const QJsonObject &m) {
        return m.value("method") == QLatin1String("changed");
    }));
}

} // namespace

class TestBridgeFields : public QObject {
    Q_OBJECT

    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<SimProcess> m_second; // second generation: no input delays
    std::unique_ptr<BridgeProcess> m_bridge;

    // Yields a null QJsonValue when no answer came at all, and an undefined one when the answer
    // carries no result value, so the isDouble() and isString() checks by callers fail in both
    // cases.
    QJsonValue getValue(RpcClient &client, const QJsonObject &params)
    {
        const auto answer = client.call("get", params);
        return answer ? answer->value("result").toObject().value("value") : QJsonValue();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<SimProcess>(
            QStringList{"--address", "127.0.0.2", "--password", "1234"});
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
        m_second = std::make_unique<SimProcess>(
            QStringList{"--address", "127.0.0.3", "--generation", "2"});
        QVERIFY2(m_second->start(), qPrintable(m_second->errorText()));
        // announce_port 9 gets no announcements here, so both processors are reached only by the
        // addresses listed in this config.
        m_bridge = std::make_unique<BridgeProcess>(QJsonObject{
            {"announce_port", 9},
            {"processors", QJsonArray{QJsonObject{{"address", "127.0.0.2"}, {"password", "1234"}},
                                      QJsonObject{{"address", "127.0.0.3"}}}}});
        QVERIFY2(m_bridge->start(), qPrintable(m_bridge->errorText()));
        RpcClient client;
        QVERIFY(client.connectLines(m_bridge->tcpPort()));
        // Tests only start once the first two entries of the processors list both report up; the 8
        // s limit covers connecting and logging in to both simulators.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto a = client.call("processors");
                const QJsonArray list = a ? a->value("result").toArray() : QJsonArray();
                return list.at(0).toObject().value("up").toBool() &&
                       list.at(1).toObject().value("up").toBool();
            },
            8000));
    }

    // One client sets, two others watch: each watcher hears the change once, also one made
    // with dapctl.
    void aChangeReachesEveryWatcherOnce()
    {
        // The setter never subscribes, so it must never get a changed message; one watcher uses
        // WebSocket and one uses TCP lines, so both transports are checked.
        RpcClient setter;
        RpcClient watcher;
        RpcClient lineWatcher;
        QVERIFY(setter.connectWebSocket(m_bridge->httpPort()));
        QVERIFY(watcher.connectWebSocket(m_bridge->httpPort()));
        QVERIFY(lineWatcher.connectLines(m_bridge->tcpPort()));
        const QJsonObject field{{"block", "in-level"}, {"channel", 2}, {"field", "gain"}};
        // Each watcher subscribes to the same single field, and the answer counts one watched
        // field.
        for (RpcClient *w : {&watcher, &lineWatcher}) {
            const auto subscribed =
                w->call("subscribe", {{"processor", "127.0.0.2"}, {"fields", QJsonArray{field}}});
            QVERIFY(subscribed && errorCode(*subscribed) == 0);
            QCOMPARE(subscribed->value("result").toObject().value("fields").toInt(), 1);
        }
        QTest::qWait(300); // the watched value is known before it changes

        // The set answer echoes the value that was written, and the get that follows must read it
        // back with the unit from the description.
        const auto set = setter.call("set", with(gainOf(2), "value", -6.5));
        QVERIFY(set);
        QCOMPARE(errorCode(*set), 0);
        QCOMPARE(set->value("result").toObject().value("value").toDouble(), -6.5);
        const auto got = setter.call("get", gainOf(2));
        QVERIFY(got);
        QCOMPARE(got->value("result").toObject().value("value").toDouble(), -6.5);
        QCOMPARE(got->value("result").toObject().value("unit").toString(), QString("dB"));

        // The setter's own change reaches both watchers with the full address of the field
        // (processor, block, channel, field) plus the new value.
        for (RpcClient *w : {&watcher, &lineWatcher}) {
            const auto changed = w->waitForNotification("changed");
            QVERIFY(changed);
            const QJsonObject p = changed->value("params").toObject();
            QCOMPARE(p.value("processor").toString(), QString("127.0.0.2"));
            QCOMPARE(p.value("block").toString(), QString("in-level"));
            QCOMPARE(p.value("channel").toInt(), 2);
            QCOMPARE(p.value("field").toString(), QString("gain"));
            QCOMPARE(p.value("value").toDouble(), -6.5);
        }

        // Made elsewhere: dapctl on its own connection.
        QProcess dapctl;
        // dapctl opens its own connection to the simulator, outside the bridge. The watchers must
        // still hear -12, which shows the bridge picks up changes by reading the processor, not
        // only by seeing its own sets.
        dapctl.start(QStringLiteral(DAP_BIN_DIR "/dapctl"),
                     {"--password", "1234", "--wait", "0", "set", "127.0.0.2", "in-level", "2",
                      "gain", "-12"});
        QVERIFY(dapctl.waitForFinished(15000));
        QCOMPARE(dapctl.exitCode(), 0);
        for (RpcClient *w : {&watcher, &lineWatcher}) {
            const auto changed = w->waitForNotification("changed");
            QVERIFY(changed);
            QCOMPARE(changed->value("params").toObject().value("value").toDouble(), -12.0);
        }
        // Once each: nothing more arrives while the value stays.
        QTest::qWait(700);
        // These zero counts mean that no further changed message arrived beyond the ones already
        // awaited, in the 700 ms while the value stayed at -12.
        QCOMPARE(countChanged(watcher.received()), 0);
        QCOMPARE(countChanged(lineWatcher.received()), 0);
        QCOMPARE(countChanged(setter.received()), 0);

        // After unsubscribing, the watcher's answer reports zero fields still watched.
        const auto left = watcher.call("unsubscribe", {{"processor", "127.0.0.2"}});
        QVERIFY(left && left->value("result").toObject().value("fields").toInt() == 0);
        // Going from -12 to 0 is a real change, so the line watcher, which is still subscribed, is
        // told about it while the other watcher hears nothing.
        QVERIFY(setter.call("set", with(gainOf(2), "value", 0)));
        QTest::qWait(500);
        QCOMPARE(countChanged(watcher.received()), 0);
        QVERIFY(lineWatcher.waitForNotification("changed"));
    }

    // The answer to subscribe comes once the value to start from is known: a change made the
    // moment it arrives is pushed, not taken for the starting value.
    void aChangeRightAfterSubscribeIsPushed()
    {
        // There is no pause between subscribe and set here, unlike the first test. Each channel
        // gets a fresh watcher, and a channel no other test has set, so the starting value is not
        // -9.5 already.
        RpcClient setter;
        QVERIFY(setter.connectLines(m_bridge->tcpPort()));
        for (const int channel : {3, 4}) {
            RpcClient watcher;
            QVERIFY(watcher.connectWebSocket(m_bridge->httpPort()));
            const QJsonObject field{{"block", "in-level"}, {"channel", channel}, {"field", "gain"}};
            const auto subscribed = watcher.call(
                "subscribe", {{"processor", "127.0.0.2"}, {"fields", QJsonArray{field}}});
            QVERIFY(subscribed && errorCode(*subscribed) == 0);
            // The set follows straight after the subscribe answer. If the bridge took -9.5 as the
            // starting value, no changed message would be sent and the wait below would time out.
            const auto set = setter.call("set", with(gainOf(channel), "value", -9.5));
            QVERIFY(set && errorCode(*set) == 0);
            const auto changed = watcher.waitForNotification("changed", 2000);
            QVERIFY2(changed, "the change made right after subscribe was not pushed");
            QCOMPARE(changed->value("params").toObject().value("value").toDouble(), -9.5);
            // The change must come exactly once: it must not be pushed a second time when the
            // bridge's starting read completes.
            QTest::qWait(400);
            QCOMPARE(countChanged(watcher.received()), 0);
        }
    }

    // Changes faster than ten a second reach a watcher at most ten times a second, the last
    // value included.
    void fastChangesArePushedAtMostTenTimesASecond()
    {
        RpcClient setter;
        RpcClient watcher;
        QVERIFY(setter.connectLines(m_bridge->tcpPort()));
        QVERIFY(watcher.connectLines(m_bridge->tcpPort()));
        // Set and watched on TCP lines. Channel 1 also serves as the reference field in
        // refusedSetsSendNothing.
        const QJsonObject field{{"block", "in-level"}, {"channel", 1}, {"field", "gain"}};
        QVERIFY(
            watcher.call("subscribe", {{"processor", "127.0.0.2"}, {"fields", QJsonArray{field}}}));
        QElapsedTimer clock;
        clock.start();
        // Thirty sets, one after another, each waiting for its answer; the values go -1, -2, …
        // -30, so the last push must carry -30.
        for (int i = 1; i <= 30; ++i) {
            const auto set = setter.call("set", with(gainOf(1), "value", -i));
            QVERIFY(set && errorCode(*set) == 0);
        }
        const qint64 settingMs = clock.elapsed();
        QTest::qWait(500); // the last change, held back by the gap, goes out
        QList<double> pushed;
        for (const QJsonObject &m : std::as_const(watcher.received())) {
            if (m.value("method") == QLatin1String("changed"))
                pushed << m.value("params").toObject().value("value").toDouble();
        }
        QVERIFY(!pushed.isEmpty());
        QCOMPARE(pushed.last(), -30.0);
        // One push per 100 ms over the time spent setting plus the 500 ms wait, plus one more for
        // the first push. For example, settingMs = 300 gives (300 + 500) / 100 + 1 = 9 pushes at
        // most.
        const qint64 allowed = (settingMs + 500) / 100 + 1;
        QVERIFY2(
            pushed.size() <= allowed,
            qPrintable(QStringLiteral("%1 pushes in %2 ms").arg(pushed.size()).arg(settingMs)));
    }

    // Texts travel as dapctl sends and reads them: preset names in Latin-1, labels and the
    // location in the processor's codec; a character the encoding lacks is refused.
    void textsReadTheSameInDapctl()
    {
        RpcClient client;
        QVERIFY(client.connectLines(m_bridge->tcpPort()));
        // Runs dapctl with JSON output and parses its stdout. A failed or silent run yields an
        // empty object, which the checks below treat as failure.
        const auto dapctl = [](const QStringList &args) {
            QProcess p;
            p.start(QStringLiteral(DAP_BIN_DIR "/dapctl"),
                    QStringList{"--password", "1234", "--wait", "0", "--json"} + args);
            p.waitForFinished(15000);
            return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        };
        const QJsonObject preset{
            {"processor", "127.0.0.2"}, {"block", "presets"}, {"channel", 6}, {"field", "name"}};
        // Set through the bridge and read back through dapctl, and the other way round for slot 7.
        // The same accented text in both directions shows that both tools encode preset names
        // alike.
        const auto set = client.call("set", with(preset, "value", QString::fromUtf8("Café")));
        QVERIFY(set && errorCode(*set) == 0);
        QCOMPARE(dapctl({"get", "127.0.0.2", "presets", "6", "name"}).value("value").toString(),
                 QString::fromUtf8("Café"));
        QVERIFY(!dapctl({"set", "127.0.0.2", "presets", "7", "name", QString::fromUtf8("Déjà")})
                     .isEmpty());
        QCOMPARE(getValue(client, with(preset, "channel", 7)).toString(),
                 QString::fromUtf8("Déjà"));
        // The euro sign cannot be written in Latin-1, so the set is refused as invalid params
        // (-32602), and the preset still reads Café.
        const auto euro = client.call("set", with(preset, "value", QString::fromUtf8("€uro")));
        QVERIFY(euro);
        QCOMPARE(errorCode(*euro), -32602);
        QCOMPARE(getValue(client, preset).toString(), QString::fromUtf8("Café"));

        const QJsonObject location{{"processor", "127.0.0.2"},
                                   {"block", "settings"},
                                   {"channel", "-"},
                                   {"field", "location"}};
        // The location is written in the processor's codec rather than Latin-1, and dapctl must
        // read back the same text.
        QVERIFY(client.call("set", with(location, "value", QString::fromUtf8("Café"))));
        QCOMPARE(
            dapctl({"get", "127.0.0.2", "settings", "-", "location"}).value("value").toString(),
            QString::fromUtf8("Café"));
    }

    // A block the processor's generation lacks is refused by every field method.
    void aBlockTheProcessorLacksIsRefused()
    {
        RpcClient client;
        QVERIFY(client.connectLines(m_bridge->tcpPort()));
        const QJsonObject delay{
            {"processor", "127.0.0.3"}, {"block", "in-delay"}, {"channel", 1}, {"field", "delay"}};
        QJsonObject subscribe{{"processor", "127.0.0.3"}};
        subscribe.insert("fields", QJsonArray{QJsonObject{
                                       {"block", "in-delay"}, {"channel", 1}, {"field", "delay"}}});
        // Each entry pairs a method with its params. The set and subscribe entries reuse the same
        // missing field, so every method has to check the block against the processor's
        // generation.
        const std::pair<const char *, QJsonObject> calls[] = {
            {"get", delay}, {"set", with(delay, "value", 5)}, {"subscribe", subscribe}};
        for (const auto &[method, params] : calls) {
            const auto answer = client.call(method, params);
            QVERIFY(answer);
            QCOMPARE(errorCode(*answer), -32602);
            QVERIFY2(answer->value("error").toObject().value("message").toString().contains(
                         "no in-delay block"),
                     method);
        }
        // Its output delays are there.
        QVERIFY(getValue(client, with(with(delay, "block", "out-delay"), "channel", 5)).isDouble());
    }

    // A value the description refuses never reaches the processor.
    void refusedSetsSendNothing_data()
    {
        // Each row pairs a refused set with a substring its error message must contain, so that a
        // row cannot pass with an unrelated -32602.
        QTest::addColumn<QJsonObject>("params");
        QTest::addColumn<QString>("reason");
        const QJsonObject gain = gainOf(1);
        QTest::newRow("above the range") << with(gain, "value", 12.5) << "from -70 to 12";
        QTest::newRow("not a number") << with(gain, "value", "loud") << "must be a number";
        // Channel 5 is outside the in-level channels that the description gives.
        QTest::newRow("no channel 5") << with(gainOf(5), "value", 0) << "channel";
        QTest::newRow("unknown block")
            << with(with(gain, "block", "eq"), "value", 0) << "unknown block";
        QTest::newRow("unknown field")
            << with(with(gain, "field", "volume"), "value", 0) << "volume";
        QTest::newRow("only reported") << QJsonObject{{"processor", "127.0.0.2"},
                                                      {"block", "settings"},
                                                      {"channel", "-"},
                                                      {"field", "model"},
                                                      {"value", "X"}}
                                       << "only reported";
        QTest::newRow("lock state") << QJsonObject{{"processor", "127.0.0.2"},
                                                   {"block", "security"},
                                                   {"channel", 1},
                                                   {"field", "in-level"},
                                                   {"value", "hidden"}}
                                    << "security page";
        // The gain params with no "value" key at all.
        QTest::newRow("no value") << gain << "must be";
    }
    void refusedSetsSendNothing()
    {
        QFETCH(QJsonObject, params);
        QFETCH(QString, reason);
        RpcClient client;
        QVERIFY(client.connectLines(m_bridge->tcpPort()));
        // Reads channel 1 gain before and after. The value being unchanged after the refused set
        // stands for nothing having been sent to the processor.
        const QJsonValue before = getValue(client, gainOf(1));
        QVERIFY(before.isDouble());
        const auto answer = client.call("set", params);
        QVERIFY(answer);
        QCOMPARE(errorCode(*answer), -32602);
        const QString message = answer->value("error").toObject().value("message").toString();
        QVERIFY2(message.contains(reason), qPrintable(message));
        QCOMPARE(getValue(client, gainOf(1)), before);
    }

    // A set of one field of a block set carries the others exactly as the processor has them.
    void blockSetKeepsTheOtherFields()
    {
        RpcClient client;
        QVERIFY(client.connectWebSocket(m_bridge->httpPort()));
        // Threshold, attack and enable appear to share one block set on gate channel 3. Setting
        // enable last must resend threshold -40 and attack 300 as the processor holds them, and
        // the reads below check that.
        const QJsonObject gate{{"processor", "127.0.0.2"}, {"block", "gate"}, {"channel", 3}};
        QVERIFY(client.call("set", with(with(gate, "field", "threshold"), "value", -40)));
        QVERIFY(client.call("set", with(with(gate, "field", "attack"), "value", 300)));
        const auto enabled = client.call("set", with(with(gate, "field", "enable"), "value", true));
        QVERIFY(enabled && errorCode(*enabled) == 0);
        QCOMPARE(enabled->value("result").toObject().value("value").toBool(), true);
        QCOMPARE(getValue(client, with(gate, "field", "threshold")).toDouble(), -40.0);
        QCOMPARE(getValue(client, with(gate, "field", "attack")).toDouble(), 300.0);
        // Enumerations go by name.
        const QJsonObject waveform{{"processor", "127.0.0.2"},
                                   {"block", "generator"},
                                   {"channel", "-"},
                                   {"field", "waveform"}};
        // The waveform is an enumeration, so get must return its name as a string; on failure the
        // message prints whatever came back.
        const auto before = getValue(client, waveform);
        QVERIFY2(before.isString(), qPrintable(before.toVariant().toString()));
    }

    // describe is called with no processor. Its blocks list must include these names, covering
    // level, dynamics, routing, generator, delay and preset blocks.
    void describeListsTheBlocks()
    {
        RpcClient client;
        QVERIFY(client.connectLines(m_bridge->tcpPort()));
        const auto answer = client.call("describe");
        QVERIFY(answer);
        const QJsonArray blocks = answer->value("result").toObject().value("blocks").toArray();
        QStringList names;
        for (const QJsonValue &b : blocks)
            names << b.toObject().value("name").toString();
        for (const char *name : {"in-level", "gate", "mixer", "generator", "out-delay", "presets"})
            QVERIFY2(names.contains(name), name);
        // get gives the unit the description gives, in UTF-8.
        const auto temperature = client.call("get", {{"processor", "127.0.0.2"},
                                                     {"block", "settings"},
                                                     {"channel", "-"},
                                                     {"field", "temperature"}});
        // The unit is compared with a string decoded from UTF-8, so a degree sign encoded any
        // other way fails the check.
        QVERIFY(temperature && errorCode(*temperature) == 0);
        QCOMPARE(temperature->value("result").toObject().value("unit").toString(),
                 QString::fromUtf8("°C"));
    }
};

QTEST_GUILESS_MAIN(TestBridgeFields)
#include "tst_bridgefields.moc"
