/*
 * Starts the bridge as a child process and talks to it as a test would, over JSON-RPC and plain
 * HTTP. BridgeProcess writes its configuration to a temporary file, launches the bridge and
 * gathers its merged output, from which start() reads the ports that were actually bound.
 * RpcClient sends over either the newline-delimited TCP socket or the WebSocket, depending on
 * which one was opened last, and parses every incoming message into one shared queue. The wait
 * methods spin the event loop until a matching message arrives and remove only that message, so
 * other answers and notifications stay queued in the order they arrived.
 */
#include "bridgeclient.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

BridgeProcess::BridgeProcess(QJsonObject config) : m_config(std::move(config))
{
    // Port 0 lets the bridge choose a free port, so tests running side by side do not collide.
    for (const char *key : {"http_port", "tcp_port"}) {
        if (!m_config.contains(QLatin1String(key)))
            m_config.insert(QLatin1String(key), 0);
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The modifier runs in the child before exec, so the bridge receives SIGTERM when the test
    // process dies and is never left running.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Output is gathered only while the event loop runs; the waits in start() drive it.
    QObject::connect(&m_process, &QProcess::readyRead, &m_process,
                     [this] { m_output += m_process.readAll(); });
}

BridgeProcess::~BridgeProcess()
{
    stop();
}

bool BridgeProcess::start(int timeoutMs)
{
    const QString path = m_dir.filePath(QStringLiteral("bridge.json"));
    QFile f(path);
    // Permissions are narrowed before anything is written, so the configuration is never readable
    // by others.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }
    f.write(QJsonDocument(m_config).toJson());
    f.close();
    m_process.start(QStringLiteral(DAP_BIN_DIR "/dapbridge"), {QStringLiteral("--config"), path});
    const QRegularExpression http(QStringLiteral("http on [^ ]+:(\\d+) "));
    const QRegularExpression lines(QStringLiteral("json-rpc lines on [^ ]+:(\\d+)"));
    (void)QTest::qWaitFor(
        [&] {
            // The wait ends early if the bridge exits, for example on a refused configuration.
            // Both listen lines must be present before the ports are read.
            return m_process.state() == QProcess::NotRunning ||
                   (http.match(output()).hasMatch() && lines.match(output()).hasMatch());
        },
        timeoutMs);
    m_httpPort = quint16(http.match(output()).captured(1).toUInt());
    m_tcpPort = quint16(lines.match(output()).captured(1).toUInt());
    if (m_httpPort == 0 || m_tcpPort == 0) {
        m_error = QStringLiteral("dapbridge did not start: ") + output();
        return false;
    }
    return true;
}

void BridgeProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A graceful stop gets three seconds; after that the process is killed.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

RpcClient::RpcClient()
{
    QObject::connect(&m_tcp, &QTcpSocket::readyRead, &m_tcp, [this] {
        m_buffer += m_tcp.readAll();
        // Only complete lines are handed on. With the buffer holding "{a}\n{b", "{a}" is taken and
        // "{b" waits for the rest of its line.
        for (qsizetype end; (end = m_buffer.indexOf('\n')) >= 0;) {
            take(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
    });
    // A WebSocket text message is one whole message, so it needs no splitting.
    QObject::connect(&m_ws, &QWebSocket::textMessageReceived, &m_ws,
                     [this](const QString &m) { take(m.toUtf8()); });
}

void RpcClient::take(const QByteArray &message)
{
    // Text that is not valid JSON is queued as an empty object.
    m_received.append(QJsonDocument::fromJson(message).object());
}

bool RpcClient::connectLines(quint16 port)
{
    m_tcp.connectToHost(QHostAddress::LocalHost, port);
    return m_tcp.waitForConnected(3000);
}

void RpcClient::openWebSocket(quint16 httpPort, const QString &path)
{
    // The flag is never cleared, so from here on isOpen() and sendRaw() use the WebSocket only.
    m_useWs = true;
    m_ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(httpPort).arg(path)));
}

bool RpcClient::connectWebSocket(quint16 httpPort, const QString &path)
{
    openWebSocket(httpPort, path);
    return QTest::qWaitFor([this] { return m_ws.state() == QAbstractSocket::ConnectedState; },
                           3000);
}

bool RpcClient::isOpen() const
{
    return m_useWs ? m_ws.state() == QAbstractSocket::ConnectedState
                   : m_tcp.state() == QAbstractSocket::ConnectedState;
}

bool RpcClient::waitClosed(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !isOpen(); }, timeoutMs);
}

void RpcClient::sendRaw(const QByteArray &message)
{
    if (m_useWs) {
        m_ws.sendTextMessage(QString::fromUtf8(message));
    } else {
        m_tcp.write(message + '\n');
        m_tcp.flush();
    }
}

std::optional<QJsonObject> RpcClient::call(const QString &method, const QJsonObject &params,
                                           int timeoutMs)
{
    // Ids count up from 1 per client and do not repeat within it.
    const int id = m_nextId++;
    QJsonObject request{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.isEmpty())
        request.insert("params", params);
    sendRaw(QJsonDocument(request).toJson(QJsonDocument::Compact));
    return waitForId(id, timeoutMs);
}

std::optional<QJsonObject> RpcClient::waitForId(const QJsonValue &id, int timeoutMs)
{
    std::optional<QJsonObject> found;
    (void)QTest::qWaitFor(
        [&] {
            for (qsizetype i = 0; i < m_received.size(); ++i) {
                // The whole queue is scanned on each pass, so an answer that overtook a
                // notification is still found.
                if (m_received.at(i).contains("id") && m_received.at(i).value("id") == id) {
                    found = m_received.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<QJsonObject> RpcClient::waitForNotification(const QString &method, int timeoutMs)
{
    std::optional<QJsonObject> found;
    (void)QTest::qWaitFor(
        [&] {
            for (qsizetype i = 0; i < m_received.size(); ++i) {
                // Only messages with no id at all count as notifications; an answer to a call with
                // this method name does not match.
                if (!m_received.at(i).contains("id") &&
                    m_received.at(i).value("method") == method) {
                    found = m_received.takeAt(i);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

int errorCode(const QJsonObject &answer)
{
    // A message with no error member, or with an error that lacks a numeric code, gives 0.
    return answer.contains("error") ? answer.value("error").toObject().value("code").toInt() : 0;
}

std::pair<int, QByteArray> httpGet(quint16 port, const QString &path, const QByteArray &token,
                                   int timeoutMs, const QByteArray &scheme)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", scheme + ' ' + token);
    QNetworkReply *reply = manager.get(request);
    (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, timeoutMs);
    // A reply that never finished, or that failed before any HTTP status arrived, gives status 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return {status, body};
}
