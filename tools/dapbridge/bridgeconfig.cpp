/*
 * Reads the bridge's JSON configuration into a BridgeConfig. It rejects unknown keys and
 * out-of-range values with a message that names the key. loadConfig gets the bytes through
 * readPrivateFile, and parseConfig then reads fields in a fixed order: listen address, ports,
 * tokens (inline or from a separate private file), meter interval, all, max_clients and
 * processors. Rules that span several fields are checked only after every field is read, so tokens
 * from either source count. Each failure sets *error and returns nullopt; keys that are absent
 * keep BridgeConfig's defaults.
 */
#include "bridgeconfig.h"

#include "linkcore/password.h"
#include "protocol/ipv4.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <sys/stat.h>

namespace bridge {

// Accepts only JSON numbers that are finite, whole and within [lo, hi]. For example, 8080.0 gives
// 8080, while 8080.5, "8080", true, or 70000 with hi 65535 all give nullopt. The range is checked
// in double before the cast, so the cast to qint64 stays in range.
std::optional<qint64> wholeNumber(const QJsonValue &v, qint64 lo, qint64 hi)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi))
        return std::nullopt;
    return qint64(d);
}

namespace {

// 1 MiB limit on any file read by readPrivateFile; it also caps the read itself.
constexpr qint64 kMaxFileSize = 1 << 20;
// Enforced only when listening beyond loopback; see the end of parseConfig.
constexpr int kMinTokenLength = 16;
constexpr int kMaxTokenLength = 256;

// Stops at the first key not in allowed, so a misspelt option is reported instead of being
// silently ignored; where prefixes the message.
bool onlyKeys(const QJsonObject &o, const QStringList &allowed, const QString &where,
              QString *error)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!allowed.contains(it.key())) {
            *error = QStringLiteral("%1: unknown key \"%2\"").arg(where, it.key());
            return false;
        }
    }
    return true;
}

// toString gives an empty text for a non-string, so isString is checked too. Every character must
// lie in 0x21..0x7E, which rejects spaces, control characters and non-ASCII. In that range the
// Latin-1 bytes equal the ASCII text.
std::optional<QByteArray> token(const QJsonValue &v, const QString &role, QString *error)
{
    const QString text = v.toString();
    bool printable = v.isString() && !text.isEmpty() && text.size() <= kMaxTokenLength;
    for (const QChar c : text)
        printable = printable && c.unicode() > 0x20 && c.unicode() < 0x7F;
    if (!printable) {
        *error = QStringLiteral("tokens.%1 must be 1 to %2 printable ASCII characters without "
                                "spaces")
                     .arg(role)
                     .arg(kMaxTokenLength);
        return std::nullopt;
    }
    return text.toLatin1();
}

bool readTokens(const QJsonObject &o, BridgeConfig &c, QString *error)
{
    if (!onlyKeys(o, {QStringLiteral("monitor"), QStringLiteral("control")},
                  QStringLiteral("tokens"), error))
        return false;
    // Writes each role's token through a pointer into c; a role that is absent leaves its field
    // untouched.
    for (const auto &[role, out] : {std::pair{QStringLiteral("monitor"), &c.monitorToken},
                                    std::pair{QStringLiteral("control"), &c.controlToken}}) {
        if (!o.contains(role))
            continue;
        const std::optional<QByteArray> t = token(o.value(role), role, error);
        if (!t)
            return false;
        *out = *t;
    }
    // Checked only when the monitor token is non-empty, so two absent tokens pass, but two equal
    // non-empty tokens are refused.
    if (!c.monitorToken.isEmpty() && c.monitorToken == c.controlToken) {
        *error = QStringLiteral("tokens: the monitor and control tokens must differ");
        return false;
    }
    return true;
}

// An absent key keeps out at its default. lo is 0 for the two listening ports, where 0 lets the
// system choose, and 1 for announce_port and processor_port.
bool readPort(const QJsonObject &o, const QString &key, quint16 &out, qint64 lo, QString *error)
{
    if (!o.contains(key))
        return true;
    const std::optional<qint64> v = wholeNumber(o.value(key), lo, 65535);
    if (!v) {
        *error = QStringLiteral("%1 must be a port number from %2 to 65535").arg(key).arg(lo);
        return false;
    }
    out = quint16(*v);
    return true;
}

// Builds one processor entry; where, e.g. "processors[3]", prefixes every message.
std::optional<ProcessorEntry> readEntry(const QJsonValue &v, int index, QString *error)
{
    const QString where = QStringLiteral("processors[%1]").arg(index);
    if (!v.isObject()) {
        *error = where + QStringLiteral(" must be an object");
        return std::nullopt;
    }
    const QJsonObject o = v.toObject();
    if (!onlyKeys(
            o,
            {QStringLiteral("address"), QStringLiteral("machine_id"), QStringLiteral("password")},
            where, error))
        return std::nullopt;
    ProcessorEntry e;
    // Equal results mean both keys are present or both are absent, and both cases are refused.
    if (o.contains(QStringLiteral("address")) == o.contains(QStringLiteral("machine_id"))) {
        *error = where + QStringLiteral(" needs either \"address\" or \"machine_id\"");
        return std::nullopt;
    }
    if (o.contains(QStringLiteral("address"))) {
        const std::optional<quint32> a =
            proto::ipv4::parse(o.value(QStringLiteral("address")).toString());
        if (!a || proto::ipv4::checkHost(*a) != proto::ipv4::Problem::None) {
            *error = where + QStringLiteral(".address is not a processor address (a.b.c.d)");
            return std::nullopt;
        }
        e.address = *a;
    } else {
        // The range excludes 0 and tops out at the largest quint32, so the cast at the assignment
        // cannot truncate.
        const std::optional<qint64> id =
            wholeNumber(o.value(QStringLiteral("machine_id")), 1, 0xFFFFFFFFLL);
        if (!id) {
            *error = where + QStringLiteral(".machine_id must be a number from 1 to 4294967295");
            return std::nullopt;
        }
        e.machineId = quint32(*id);
    }
    if (o.contains(QStringLiteral("password"))) {
        const QJsonValue p = o.value(QStringLiteral("password"));
        QString why;
        // A non-string skips checkedPassword and leaves why empty, which is how the message falls
        // back to "must be a string".
        e.password = p.isString() ? linkcore::checkedPassword(p.toString(), &why) : std::nullopt;
        if (!e.password) {
            *error = where + QStringLiteral(".password: ") +
                     (why.isEmpty() ? QStringLiteral("must be a string") : why);
            return std::nullopt;
        }
    }
    return e;
}

// The length is checked before any entry is parsed. Each new entry is compared with all earlier
// ones by address or machine_id, and the first duplicate, e.g. the same address at [0] and [2],
// fails the whole list.
bool readProcessors(const QJsonValue &v, BridgeConfig &c, QString *error)
{
    if (!v.isArray() || v.toArray().size() > kMaxProcessors) {
        *error = QStringLiteral("processors must be a list of at most %1").arg(kMaxProcessors);
        return false;
    }
    const QJsonArray list = v.toArray();
    for (int i = 0; i < list.size(); ++i) {
        const std::optional<ProcessorEntry> e = readEntry(list.at(i), i, error);
        if (!e)
            return false;
        for (const ProcessorEntry &known : std::as_const(c.processors)) {
            if ((e->address && known.address == e->address) ||
                (e->machineId && known.machineId == e->machineId)) {
                *error = QStringLiteral("processors[%1] names a processor listed before").arg(i);
                return false;
            }
        }
        c.processors.append(*e);
    }
    return true;
}

} // namespace

// Opens the file first and then inspects the open descriptor. It refuses non-regular files, any
// group or other read/write bit (execute bits are not checked), and sizes over kMaxFileSize.
std::optional<QByteArray> readPrivateFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1 (%2)").arg(path, file.errorString());
        return std::nullopt;
    }
    // The open file is what is checked, so it cannot be swapped after the check.
    struct stat st {};
    if (fstat(file.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = QStringLiteral("%1 is not a regular file").arg(path);
        return std::nullopt;
    }
    if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) {
        *error = QStringLiteral("%1 holds passwords or tokens and others may read or change it; "
                                "run: chmod 600 %1")
                     .arg(path);
        return std::nullopt;
    }
    if (st.st_size > kMaxFileSize) {
        *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxFileSize);
        return std::nullopt;
    }
    // The file may grow between fstat and the read; reading at most kMaxFileSize still caps it.
    return file.read(kMaxFileSize);
}

// baseDir only resolves a relative tokens_file; QDir::filePath returns an absolute path unchanged.
std::optional<BridgeConfig> parseConfig(const QByteArray &json, const QString &baseDir,
                                        QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // A syntax error is reported with its byte offset; valid JSON that is not an object, e.g. an
    // array, gets its own message.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = parseError.error != QJsonParseError::NoError
                     ? QStringLiteral("not valid JSON at byte %1: %2")
                           .arg(parseError.offset)
                           .arg(parseError.errorString())
                     : QStringLiteral("the configuration must be a JSON object");
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    if (!onlyKeys(o,
                  {"listen", "http_port", "tcp_port", "tokens", "tokens_file", "meter_interval_s",
                   "all", "processors", "max_clients", "announce_port", "processor_port"},
                  QStringLiteral("configuration"), error))
        return std::nullopt;
    BridgeConfig c;
    if (o.contains(QStringLiteral("listen"))) {
        // A non-string gives an empty text and thus a null address, so it is refused like a
        // malformed one.
        c.listen = QHostAddress(o.value(QStringLiteral("listen")).toString());
        if (c.listen.isNull()) {
            *error = QStringLiteral("listen must be an IP address such as 127.0.0.1");
            return std::nullopt;
        }
    }
    // Short-circuits, so only the first bad port is reported.
    if (!readPort(o, QStringLiteral("http_port"), c.httpPort, 0, error) ||
        !readPort(o, QStringLiteral("tcp_port"), c.tcpPort, 0, error) ||
        !readPort(o, QStringLiteral("announce_port"), c.announcePort, 1, error) ||
        !readPort(o, QStringLiteral("processor_port"), c.processorPort, 1, error))
        return std::nullopt;
    // Both ports at 0 pass, since each then gets its own port from the system.
    if (c.httpPort != 0 && c.httpPort == c.tcpPort) {
        *error = QStringLiteral("http_port and tcp_port must differ");
        return std::nullopt;
    }
    if (o.contains(QStringLiteral("tokens")) && o.contains(QStringLiteral("tokens_file"))) {
        *error = QStringLiteral("give either tokens or tokens_file, not both");
        return std::nullopt;
    }
    if (o.contains(QStringLiteral("tokens"))) {
        if (!o.value(QStringLiteral("tokens")).isObject()) {
            *error = QStringLiteral("tokens must be an object");
            return std::nullopt;
        }
        if (!readTokens(o.value(QStringLiteral("tokens")).toObject(), c, error))
            return std::nullopt;
    }
    if (o.contains(QStringLiteral("tokens_file"))) {
        const QString path =
            QDir(baseDir).filePath(o.value(QStringLiteral("tokens_file")).toString());
        QString why;
        const std::optional<QByteArray> bytes = readPrivateFile(path, &why);
        // A tokens file that is not valid JSON yields a null document, which fails isObject and
        // gets the same message as a non-object.
        const QJsonDocument tokens = bytes ? QJsonDocument::fromJson(*bytes) : QJsonDocument();
        if (!bytes || !tokens.isObject()) {
            *error = bytes ? QStringLiteral("%1 must hold a JSON object").arg(path) : why;
            return std::nullopt;
        }
        if (!readTokens(tokens.object(), c, error))
            return std::nullopt;
    }
    if (o.contains(QStringLiteral("meter_interval_s"))) {
        const QJsonValue v = o.value(QStringLiteral("meter_interval_s"));
        // The default of -1 makes a non-number fail the range test as well as isDouble.
        const double s = v.toDouble(-1);
        if (!v.isDouble() || !std::isfinite(s) || s < 0.5 || s > 60.0) {
            *error = QStringLiteral("meter_interval_s must be a number from 0.5 to 60");
            return std::nullopt;
        }
        c.meterIntervalS = s;
    }
    if (o.contains(QStringLiteral("all"))) {
        if (!o.value(QStringLiteral("all")).isBool()) {
            *error = QStringLiteral("all must be true or false");
            return std::nullopt;
        }
        c.all = o.value(QStringLiteral("all")).toBool();
    }
    if (o.contains(QStringLiteral("max_clients"))) {
        const std::optional<qint64> n =
            wholeNumber(o.value(QStringLiteral("max_clients")), 1, 1024);
        if (!n) {
            *error = QStringLiteral("max_clients must be a number from 1 to 1024");
            return std::nullopt;
        }
        c.maxClients = int(*n);
    }
    if (o.contains(QStringLiteral("processors")) &&
        !readProcessors(o.value(QStringLiteral("processors")), c, error))
        return std::nullopt;
    // This runs after both token sources have been read, so either one satisfies it.
    if (!c.listen.isLoopback() && !c.tokensRequired()) {
        *error = QStringLiteral("listening on %1 needs tokens: only loopback may go without")
                     .arg(c.listen.toString());
        return std::nullopt;
    }
    // Beyond loopback a token can be guessed from afar: it must be long.
    for (const auto &[role, t] : {std::pair{QStringLiteral("monitor"), &c.monitorToken},
                                  std::pair{QStringLiteral("control"), &c.controlToken}}) {
        if (!c.listen.isLoopback() && !t->isEmpty() && t->size() < kMinTokenLength) {
            *error = QStringLiteral("tokens.%1 must be at least %2 characters when listening "
                                    "on %3")
                         .arg(role)
                         .arg(kMinTokenLength)
                         .arg(c.listen.toString());
            return std::nullopt;
        }
    }
    return c;
}

// Only parse errors get the path prefixed, because readPrivateFile's messages already name it. The
// file's absolute directory becomes the base for tokens_file.
std::optional<BridgeConfig> loadConfig(const QString &path, QString *error)
{
    const std::optional<QByteArray> bytes = readPrivateFile(path, error);
    if (!bytes)
        return std::nullopt;
    std::optional<BridgeConfig> c = parseConfig(*bytes, QFileInfo(path).absolutePath(), error);
    if (!c)
        error->prepend(path + QStringLiteral(": "));
    return c;
}

} // namespace bridge
