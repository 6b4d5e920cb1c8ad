#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QSocketNotifier;

namespace bridge {

class LinkSocket;

// Watches every LinkSocket of the thread through one epoll set, which the event loop sees as a
// single descriptor. Qt's loop polls each of its sockets' descriptors on every wakeup; at a
// thousand processors that poll cost more than everything else the bridge does.
class LinkReactor : public QObject {
    Q_OBJECT
public:
    // The reactor of the running application, made on first use and gone with it.
    static LinkReactor *instance();
    ~LinkReactor() override;

    bool watch(int fd, LinkSocket *socket, quint32 events);
    void change(int fd, quint32 events);
    // The descriptor is closed after this; events already fetched for it are dropped.
    void forget(int fd);

private:
    struct Slot {
        LinkSocket *socket = nullptr;
        quint32 generation = 0;
    };

    LinkReactor();
    void dispatch();
    static quint64 key(int fd, quint32 generation);

    int m_epoll = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<Slot> m_slots; // by descriptor
    quint32 m_generation = 0;
};

// One processor's TCP connection as a plain non-blocking socket: one recv() per batch of
// reports and one send() per poll, where QTcpSocket took four or five system calls and
// toggled its notifiers around each read.
class LinkSocket {
public:
    class Client {
    public:
        virtual void linkConnected() = 0;
        virtual void linkReceived(const char *data, qsizetype size) = 0;
        // The connection ended: closed or reset by the peer (error empty), or a system error.
        virtual void linkClosed(const QString &error) = 0;

    protected:
        ~Client() = default;
    };

    explicit LinkSocket(Client &client) : m_client(client) {}
    ~LinkSocket() { close(); }
    LinkSocket(const LinkSocket &) = delete;
    LinkSocket &operator=(const LinkSocket &) = delete;

    // Begins a connection; its outcome comes as linkConnected or linkClosed. False, with the
    // reason, when it fails at once.
    bool connectTo(quint32 address, quint16 port, QString *error);
    // Sends what the kernel takes now and keeps the rest until the socket drains. While
    // connecting, everything waits for the connection.
    void write(const char *data, qsizetype size);
    void write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }
    // Closes at once; the client hears nothing more of this connection.
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool isConnected() const { return m_fd >= 0 && m_connected; }

private:
    friend class LinkReactor;
    void ready(quint32 events);
    void finishConnect(quint32 events);
    void readAvailable();
    void sendUnsent();
    void fail(int error);
    void watchWrites(bool on);

    Client &m_client;
    QPointer<LinkReactor> m_reactor;
    QByteArray m_unsent;
    int m_fd = -1;
    bool m_connected = false;
    bool m_writesWatched = false;
};

} // namespace bridge
