/*
 * Serves clients on two listeners: an HTTP server with GET /metrics and a WebSocket upgrade at
 * /ws, and a TCP server whose connections become LineClient objects. Both kinds go through admit,
 * which counts them in m_clients against max_clients, and each path decrements the count when its
 * connection closes. WebSocket messages reach RpcService::handle through an RpcSession owned by
 * the socket, and replies return through a callback that aborts a client whose unsent bytes pile
 * up. listen must be called after construction to open both ports.
 */
#include "bridgeserver.h"

#include "fleet.h"
#include "jsonrpc.h"
#include "lineclient.h"
#include "logging.h"
#include "rpcservice.h"

#include <QWebSocket>

namespace bridge {

namespace {

// 1013 is the WebSocket close code for "try again later".
constexpr auto kTryAgainLater = QWebSocketProtocol::CloseCode(1013);

// The id is null because the refused client has not sent a request yet.
QByteArray tooManyClients(int cap)
{
    return rpc::error(QJsonValue::Null, rpc::TooManyClients,
                      QStringLiteral("too many clients (at most %1)").arg(cap));
}

} // namespace

BridgeServer::BridgeServer(const BridgeConfig &config, Fleet &fleet, RpcService &service,
                           QObject *parent)
    : QObject(parent), m_config(config), m_fleet(fleet), m_service(service)
{
    m_http.route(QStringLiteral("/metrics"), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     serveMetrics(request, std::move(responder));
                 });
    // Qt hands a connection to the WebSocket server only when a route takes the upgrade
    // request and writes nothing back; any other request at /ws is told to upgrade.
    m_http.route(QStringLiteral("/ws"),
                 [](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                     // The Upgrade header is compared in lower case, so "WebSocket" also counts; a
                     // route that writes nothing leaves the connection for the WebSocket server.
                     if (request.value(QByteArrayLiteral("upgrade")).toLower() != "websocket")
                         responder.write(QByteArrayLiteral("a WebSocket lives here\n"),
                                         QByteArrayLiteral("text/plain"),
                                         QHttpServerResponder::StatusCode::UpgradeRequired);
                 });
    connect(&m_http, &QAbstractHttpServer::newWebSocketConnection, this,
            &BridgeServer::acceptWebSockets);
    connect(&m_lines, &QTcpServer::newConnection, this, &BridgeServer::acceptLines);
}

bool BridgeServer::listen(QString *error)
{
    // Returns the bound port or 0 on failure; with http_port 0 the system picks one, and
    // httpPort() reports it.
    m_httpPort = m_http.listen(m_config.listen, m_config.httpPort);
    if (m_httpPort == 0) {
        *error = QStringLiteral("cannot listen for HTTP on %1:%2")
                     .arg(m_config.listen.toString())
                     .arg(m_config.httpPort);
        return false;
    }
    if (!m_lines.listen(m_config.listen, m_config.tcpPort)) {
        *error = QStringLiteral("cannot listen for JSON-RPC lines on %1:%2 (%3)")
                     .arg(m_config.listen.toString())
                     .arg(m_config.tcpPort)
                     .arg(m_lines.errorString());
        return false;
    }
    return true;
}

void BridgeServer::serveMetrics(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    // Answers 401 with a Bearer challenge and renders nothing.
    if (!authorized(request)) {
        QHttpServerResponse denied(QByteArrayLiteral("text/plain"),
                                   QByteArrayLiteral("a bearer token is needed\n"),
                                   QHttpServerResponse::StatusCode::Unauthorized);
        denied.setHeader(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer"));
        denied.write(std::move(responder));
        return;
    }
    const QByteArray body = m_metrics.render(m_fleet.links(), m_fleet.now());
    // The header is written by hand so that Content-Length matches the body sent below.
    responder.writeStatusLine();
    responder.writeHeader(QByteArrayLiteral("Content-Type"),
                          QByteArrayLiteral("text/plain; version=0.0.4; charset=utf-8"));
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(body.size()));
    responder.writeBody(QByteArray()); // ends the header
    // Handed over whole, the socket keeps a reference to the megabytes instead of a copy.
    responder.socket()->write(body);
}

bool BridgeServer::authorized(const QHttpServerRequest &request) const
{
    if (!m_config.tokensRequired())
        return true;
    // The scheme's name is case-insensitive (RFC 9110): "bearer" is as good as "Bearer".
    const QByteArray header = request.value(QByteArrayLiteral("Authorization")).trimmed();
    // The token is everything after the first space, trimmed; e.g. "bearer  abc " gives "abc". Any
    // role's token is accepted, so a monitor token suffices.
    const qsizetype space = header.indexOf(' ');
    if (space < 0 || header.left(space).toLower() != "bearer")
        return false;
    return m_service.roleOf(header.mid(space + 1).trimmed()).has_value();
}

// m_fullSaid logs one warning per run of refusals and is reset by the next admission, so a flood
// does not fill the log.
bool BridgeServer::admit()
{
    if (m_clients >= m_config.maxClients) {
        if (!m_fullSaid)
            qCWarning(lcBridge) << "client refused: already" << m_clients << "clients";
        m_fullSaid = true;
        return false;
    }
    m_fullSaid = false;
    ++m_clients;
    return true;
}

void BridgeServer::acceptLines()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QTcpSocket *socket = m_lines.nextPendingConnection()) {
        if (!admit()) {
            // A refused line client gets the error as one line, is closed, and is deleted once
            // disconnected.
            socket->write(tooManyClients(m_config.maxClients) + '\n');
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        auto *client = new LineClient(socket, m_service, this);
        // The count is returned only when the LineClient reports closed.
        connect(client, &LineClient::closed, this, [this, client] {
            --m_clients;
            client->deleteLater();
        });
    }
}

void BridgeServer::acceptWebSockets()
{
    while (m_http.hasPendingWebSocketConnections()) {
        // release takes ownership from the unique_ptr; parenting to this server bounds its
        // lifetime, and deleteLater frees it earlier on disconnect.
        QWebSocket *ws = m_http.nextPendingWebSocketConnection().release();
        ws->setParent(this);
        connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
        // Misrouted and refused sockets never reach the decrement connection at the end of the
        // loop, because they were never counted.
        if (ws->requestUrl().path() != QLatin1String("/ws")) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated,
                      QStringLiteral("the WebSocket is at /ws"));
            continue;
        }
        if (!admit()) {
            ws->sendTextMessage(QString::fromUtf8(tooManyClients(m_config.maxClients)));
            ws->close(kTryAgainLater, QStringLiteral("too many clients"));
            continue;
        }
        // Caps both frames and whole messages at rpc::kMaxMessage.
        ws->setMaxAllowedIncomingMessageSize(quint64(rpc::kMaxMessage));
        ws->setMaxAllowedIncomingFrameSize(quint64(rpc::kMaxMessage));
        const QString peer =
            QStringLiteral("ws %1:%2").arg(ws->peerAddress().toString()).arg(ws->peerPort());
        // The session is a child of ws, so it dies with the socket, and the message connections
        // that use it as their context go with it.
        auto *session = new RpcSession(
            m_service.initialRole(), peer,
            [ws](const QByteArray &m) {
                // A client that does not read is not allowed to fill the memory.
                if (ws->bytesToWrite() > LineClient::kMaxUnsent)
                    ws->abort();
                else
                    ws->sendTextMessage(QString::fromUtf8(m));
            },
            [ws] { ws->close(QWebSocketProtocol::CloseCodePolicyViolated); }, ws);
        connect(ws, &QWebSocket::textMessageReceived, session,
                [this, session](const QString &m) { m_service.handle(*session, m.toUtf8()); });
        connect(ws, &QWebSocket::binaryMessageReceived, session,
                [this, session](const QByteArray &m) { m_service.handle(*session, m); });
        // The count drops on every disconnect of an admitted socket, including one after abort or
        // close.
        connect(ws, &QWebSocket::disconnected, this, [this] { --m_clients; });
    }
}

} // namespace bridge
