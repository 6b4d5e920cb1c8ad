// dapbridge serving many simulated processors on loopback (run it in a private network
// namespace: /work/isolated or unshare -n):
//   bench_bridge [--processors N] [--seconds S] [--scrapes N] [--sets N]
// Starts N processors (default 1000) in dapsim processes of 64 each on 127.0.1.1 and up, a
// dapbridge serving them all with meters once a second, and a second dapbridge serving none
// for the baseline memory. Prints: the bridge's CPU over S seconds once every processor is
// up (% of one core), its memory per processor (RSS above the baseline over N), the time of
// one GET /metrics (median and worst of --scrapes, and when its first byte came), and the
// time from a set request on the TCP port to its answer (median and worst of --sets; the
// answer comes after the processor took the set and reported the value back, so this bounds
// the time the set takes to arrive).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const quint32 kFirstAddress = (127u << 24) | (1u << 8) | 1u; // 127.0.1.1
// One dapsim process serves up to this many processors, so 1000 processors take 16 processes and
// the last one serves 40.
const int kPerSim = 64;

// Sorts a copy and takes the element at size/2, so for an even count it returns the upper middle
// value (4 values: index 2); an empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v.at(v.size() / 2);
}

// utime + stime of a process in seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The command name in parentheses may contain spaces, so the fields are split only after the
    // last ')' and the following space; index 0 is then the state, which puts utime at 11 and
    // stime at 12, and missing fields read as 0.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // The kernel counts these in clock ticks, so dividing by ticks per second gives seconds.
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

// Reads the resident set size in KB from a line such as "VmRSS:   12345 kB"; 0 if the process or
// the line is gone.
double rssKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

// One dapbridge process with its own config in a private temporary directory; the config asks for
// port 0, so the actual HTTP and TCP ports are learned from its log.
struct Bridge {
    QTemporaryDir dir;
    QProcess process;
    quint16 http = 0;
    quint16 tcp = 0;

    bool start(const QString &bin, const QJsonArray &processors)
    {
        const QString path = dir.filePath("bridge.json");
        // The file holds processor passwords, so it is made readable and writable by the owner
        // only.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) ||
            !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return false;
        f.write(QJsonDocument(QJsonObject{{"http_port", 0},
                                          {"tcp_port", 0},
                                          {"announce_port", 9},
                                          {"processors", processors}})
                    .toJson());
        f.close();
        // Merging the channels lets readAll pick up the port lines whichever stream the bridge
        // logs to.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(bin + "/dapbridge", {"--config", path});
        QByteArray out;
        const QRegularExpression httpLine("http on [^ ]+:(\\d+) ");
        const QRegularExpression tcpLine("json-rpc lines on [^ ]+:(\\d+)");
        QElapsedTimer t;
        t.start();
        // The whole accumulated output is matched again on each pass because a log line can arrive
        // split over two reads; a port stays 0 until its line is complete, and after 10 s without
        // both ports start fails.
        while (t.elapsed() < 10000 && (http == 0 || tcp == 0)) {
            process.waitForReadyRead(200);
            out += process.readAll();
            http = quint16(httpLine.match(QString::fromLatin1(out)).captured(1).toUInt());
            tcp = quint16(tcpLine.match(QString::fromLatin1(out)).captured(1).toUInt());
        }
        return http && tcp;
    }
};

struct Got {
    QByteArray body;
    double firstByteMs = 0; // from the request to the first byte of the answer
};

// One GET on a fresh connection, read the way an HTTP client reads a large answer: blocking
// reads into a large buffer. The body (as long as Content-Length says), or empty.
Got get(quint16 port, const QByteArray &path)
{
    Got got;
    // A raw blocking socket stands in for a plain HTTP client's reads, outside Qt's event loop.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect closes the descriptor and returns an empty Got, which callers cannot tell
    // apart from an empty body.
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0) {
        if (fd >= 0)
            ::close(fd);
        return got;
    }
    const timeval timeout{5, 0};
    // With this timeout a stalled recv returns -1 after 5 s and ends the loop with what was read
    // so far.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    QElapsedTimer t;
    t.start();
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) < 0) {
        ::close(fd);
        return got;
    }
    QByteArray in;
    in.reserve(4 << 20);
    std::vector<char> buffer(1 << 18);
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        // The first non-empty read marks the time to the first byte.
        if (in.isEmpty())
            got.firstByteMs = double(t.nsecsElapsed()) / 1e6;
        in.append(buffer.data(), n);
        // The header end is searched for only until it is found; a header without Content-Length
        // yields length 0, so the loop stops as soon as the header is complete.
        if (headerEnd < 0 && (headerEnd = in.indexOf("\r\n\r\n")) >= 0) {
            const QRegularExpression re("content-length: *(\\d+)",
                                        QRegularExpression::CaseInsensitiveOption);
            length = re.match(QString::fromLatin1(in.left(headerEnd))).captured(1).toLongLong();
        }
        // Stops once the body holds Content-Length bytes: with the header ending at offset 100 and
        // length 5000, that is when 5104 bytes are in.
        if (headerEnd >= 0 && in.size() - headerEnd - 4 >= length)
            break;
    }
    ::close(fd);
    if (headerEnd >= 0)
        got.body = in.mid(headerEnd + 4);
    return got;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Takes the argument after the flag; a missing value keeps the fallback, but a non-numeric one
    // parses as 0 and is then raised by the clamps below.
    const auto option = [&](const char *name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
    };
    const int count = std::clamp(option("--processors", 1000), 1, 4000);
    const int seconds = std::max(5, option("--seconds", 30));
    const int scrapes = std::max(1, option("--scrapes", 20));
    const int sets = std::max(1, option("--sets", 50));
    const QString bin = QCoreApplication::applicationDirPath();

    std::vector<std::unique_ptr<QProcess>> sims;
    QJsonArray processors;
    for (int first = 0; first < count; first += kPerSim) {
        const int n = std::min(kPerSim, count - first);
        auto sim = std::make_unique<QProcess>();
        sim->start(bin + "/dapsim",
                   {"--address", QHostAddress(kFirstAddress + quint32(first)).toString(), "--count",
                    QString::number(n), "--password", "1234", "--announce", "127.0.0.1:9",
                    "--command-port", "0"});
        // This only confirms the launch; a dapsim that exits soon after is caught by the state
        // check after the pause.
        sim->waitForStarted(5000);
        sims.push_back(std::move(sim));
        for (int i = 0; i < n; ++i)
            processors.append(QJsonObject{
                {"address", QHostAddress(kFirstAddress + quint32(first + i)).toString()},
                {"password", "1234"}});
    }
    QThread::msleep(1500);
    for (auto &sim : sims) {
        if (sim->state() != QProcess::Running) {
            std::fprintf(stderr,
                         "bench_bridge: dapsim did not start (run in a private network "
                         "namespace: unshare -n): %s\n",
                         (sim->readAllStandardError() + sim->readAllStandardOutput()).constData());
            return 1;
        }
    }
    Bridge baseline;
    Bridge bridge;
    // The baseline bridge has no processors, so its RSS is what a bridge costs before serving any.
    if (!baseline.start(bin, {}) || !bridge.start(bin, processors)) {
        std::fprintf(stderr, "bench_bridge: dapbridge did not start\n");
        return 1;
    }
    QElapsedTimer sinceStart;
    sinceStart.start();
    QByteArray log;
    int up = 0;
    // Counts login lines in the whole log so far, waiting at most 120 s for every processor.
    while (sinceStart.elapsed() < 120000 && up < count) {
        bridge.process.waitForReadyRead(500);
        log += bridge.process.readAll();
        up = int(log.count(": logged in\n"));
    }
    std::printf("processors logged in: %d of %d after %.1f s\n", up, count,
                sinceStart.elapsed() / 1000.0);
    QThread::msleep(3000); // past the logins

    const qint64 pid = bridge.process.processId();
    const double cpu0 = cpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    QThread::sleep(seconds);
    // CPU seconds over wall seconds as a percentage of one core: 0.6 s of CPU over 30 s is 2%.
    const double cpu = (cpuSeconds(pid) - cpu0) / (wall.elapsed() / 1000.0) * 100.0;
    double loadavg = 0;
    // The first field of /proc/loadavg is the one-minute load average, printed so a busy host can
    // be spotted in the numbers.
    if (QFile f("/proc/loadavg"); f.open(QIODevice::ReadOnly))
        loadavg = f.readAll().split(' ').first().toDouble();
    const double rss = rssKb(pid);
    const double base = rssKb(baseline.process.processId());
    std::printf("CPU with meters once a second: %.2f%% of one core (over %d s, load average "
                "%.1f)\n",
                cpu, seconds, loadavg);
    // Memory above the baseline spread over the processors: 60000 KB against 20000 KB for 1000
    // processors is 40 KB each.
    std::printf("memory: RSS %.0f KB, baseline %.0f KB: %.1f KB per processor\n", rss, base,
                (rss - base) / count);

    QList<double> scrapeMs;
    QList<double> firstByteMs;
    qsizetype bytes = 0;
    // The polling rate in CPU seconds per wall second, measured while idle, is subtracted below to
    // isolate the scrapes' own cost.
    const double rate = (cpuSeconds(pid) - cpu0) / (wall.elapsed() / 1000.0);
    const double scrapeCpu0 = cpuSeconds(pid);
    QElapsedTimer scrapeWall;
    scrapeWall.start();
    for (int i = 0; i < scrapes; ++i) {
        QElapsedTimer t;
        t.start();
        const Got got = get(bridge.http, "/metrics");
        scrapeMs.append(t.nsecsElapsed() / 1e6);
        firstByteMs.append(got.firstByteMs);
        // Only the last scrape's body size is kept for the report.
        bytes = got.body.size();
    }
    std::printf("GET /metrics (%lld bytes): median %.1f ms, worst %.1f ms of %d; first byte "
                "after median %.1f ms\n",
                static_cast<long long>(bytes), median(scrapeMs),
                *std::max_element(scrapeMs.begin(), scrapeMs.end()), scrapes, median(firstByteMs));
    // Scrape CPU minus the polling expected over the same wall time, per scrape in ms: 2.0 s used,
    // rate 0.02 over 10 s, 20 scrapes gives (2.0 - 0.2) / 20 = 90 ms.
    const double perScrape =
        (cpuSeconds(pid) - scrapeCpu0 - rate * scrapeWall.elapsed() / 1000.0) / scrapes * 1000.0;
    std::printf("CPU of the bridge per scrape (beyond the polling): %.1f ms\n", perScrape);
    std::printf("memory after the scrapes: RSS %.0f KB: %.1f KB per processor\n", rssKb(pid),
                (rssKb(pid) - base) / count);

    QTcpSocket rpc;
    rpc.connectToHost(QHostAddress::LocalHost, bridge.tcp);
    rpc.waitForConnected(3000);
    // Turns off Nagle's algorithm so each short request line leaves at once and the timing is not
    // held up by the stack.
    rpc.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QList<double> setMs;
    for (int i = 0; i < sets; ++i) {
        // Targets cycle through the processors, channels through 1 to 4 and values through 0 to
        // -59 dB, so successive sets differ from what each processor holds.
        const QString target = QHostAddress(kFirstAddress + quint32(i % count)).toString();
        const QByteArray request =
            QJsonDocument(QJsonObject{{"jsonrpc", "2.0"},
                                      {"id", i},
                                      {"method", "set"},
                                      {"params", QJsonObject{{"processor", target},
                                                             {"block", "in-level"},
                                                             {"channel", 1 + i % 4},
                                                             {"field", "gain"},
                                                             {"value", -double(i % 60)}}}})
                .toJson(QJsonDocument::Compact) +
            '\n';
        QElapsedTimer t;
        t.start();
        rpc.write(request);
        rpc.flush();
        QByteArray answer;
        // Reads until a full line arrives or 3 s pass with no data; a timed-out wait still counts
        // in setMs.
        while (!answer.contains('\n') && rpc.waitForReadyRead(3000))
            answer += rpc.readAll();
        setMs.append(t.nsecsElapsed() / 1e6);
        // An answer without a result goes to stderr but its time stays in the figures.
        if (!answer.contains("\"result\""))
            std::fprintf(stderr, "set %d: %s\n", i, answer.constData());
    }
    std::printf("set to answer: median %.2f ms, worst %.2f ms of %d\n", median(setMs),
                *std::max_element(setMs.begin(), setMs.end()), sets);

    // Both bridges are stopped before the simulators, each given up to 3 s to exit.
    for (Bridge *b : {&bridge, &baseline}) {
        b->process.terminate();
        b->process.waitForFinished(3000);
    }
    for (auto &sim : sims) {
        sim->terminate();
        sim->waitForFinished(3000);
    }
    return 0;
}
