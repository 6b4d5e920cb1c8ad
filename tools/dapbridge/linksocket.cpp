/*
 * Runs every processor's TCP connection as a raw non-blocking socket watched through one epoll
 * set. LinkReactor owns that set and one QSocketNotifier on it. Sockets register their descriptors
 * under a key that carries a generation, and dispatch hands each event to LinkSocket::ready. ready
 * completes a pending connect, flushes queued output, then reads, and LinkSocket reports outcomes
 * to its Client through linkConnected, linkReceived and linkClosed. A socket must be forgotten by
 * the reactor before its descriptor is closed.
 */
#include "linksocket.h"

#include "plainsocket.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bridge {

LinkReactor *LinkReactor::instance()
{
    // Held by a QPointer, so once the reactor has been deleted with the application, the next call
    // makes a new one.
    static QPointer<LinkReactor> reactor;
    if (!reactor) {
        reactor = new LinkReactor;
        reactor->setParent(QCoreApplication::instance());
    }
    return reactor;
}

LinkReactor::LinkReactor() : m_epoll(epoll_create1(EPOLL_CLOEXEC))
{
    // Without epoll no processor can be served, so the process stops.
    if (m_epoll < 0)
        qFatal("dapbridge: no epoll instance: %s", std::strerror(errno));
    // The epoll descriptor becomes readable whenever any watched socket has an event; this one
    // notifier stands for all of them.
    m_notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LinkReactor::dispatch);
}

LinkReactor::~LinkReactor()
{
    delete m_notifier;
    ::close(m_epoll);
}

quint64 LinkReactor::key(int fd, quint32 generation)
{
    // The descriptor sits in the low 32 bits and the generation in the high ones: fd 7 under
    // generation 3 gives 0x0000000300000007.
    return (quint64(generation) << 32) | quint32(fd);
}

bool LinkReactor::watch(int fd, LinkSocket *socket, quint32 events)
{
    // The table grows to cover the highest descriptor seen and never shrinks.
    if (std::size_t(fd) >= m_slots.size())
        m_slots.resize(std::size_t(fd) + 1);
    // A new generation, so that an event fetched for a closed socket whose descriptor number
    // came back in the same round cannot reach the new one.
    const Slot slot{socket, ++m_generation};
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = key(fd, slot.generation);
    // The slot is filled only once epoll accepts the descriptor; errno is left for the caller.
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) < 0)
        return false;
    m_slots[std::size_t(fd)] = slot;
    return true;
}

void LinkReactor::change(int fd, quint32 events)
{
    epoll_event ev{};
    ev.events = events;
    // Keeps the generation given by watch, so keys already registered stay valid.
    ev.data.u64 = key(fd, m_slots[std::size_t(fd)].generation);
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &ev);
}

void LinkReactor::forget(int fd)
{
    // The slot is cleared first, so events fetched earlier in the same dispatch round find no
    // socket.
    m_slots[std::size_t(fd)] = {};
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
}

void LinkReactor::dispatch()
{
    epoll_event events[256];
    // Level-triggered: what is not taken in this round is reported again in the next.
    const int n = epoll_wait(m_epoll, events, int(std::size(events)), 0);
    for (int i = 0; i < n; ++i) {
        const auto fd = std::size_t(quint32(events[i].data.u64));
        const auto generation = quint32(events[i].data.u64 >> 32);
        // Delivered only while the slot still holds a socket of the same generation.
        if (fd < m_slots.size() && m_slots[fd].socket && m_slots[fd].generation == generation)
            m_slots[fd].socket->ready(events[i].events);
    }
}

bool LinkSocket::connectTo(quint32 address, quint16 port, QString *error)
{
    // Any earlier connection is closed first, and the client hears nothing of it.
    close();
    // Small requests go out at once rather than waiting for the previous answer.
    const int fd = openSocket(SOCK_STREAM, IPPROTO_TCP, TCP_NODELAY, error);
    if (fd < 0)
        return false;
    const sockaddr_in to = socketAddress(address, port);
    LinkReactor *reactor = LinkReactor::instance();
    // On a non-blocking socket, EINPROGRESS is the normal start; completion shows as EPOLLOUT.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) < 0 &&
        errno != EINPROGRESS) {
        *error = systemError(errno);
        ::close(fd);
        return false;
    }
    // Only writability is watched until the connection completes; reading starts in finishConnect.
    if (!reactor->watch(fd, this, EPOLLOUT)) {
        *error = systemError(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_reactor = reactor;
    m_connected = false;
    m_writesWatched = true;
    return true;
}

void LinkSocket::close()
{
    if (m_fd < 0)
        return;
    // The reactor forgets the descriptor before it is closed, so it never keeps one that has been
    // closed.
    if (m_reactor)
        m_reactor->forget(m_fd);
    ::close(m_fd);
    m_fd = -1;
    m_connected = false;
    m_writesWatched = false;
    // Output still queued is dropped with the connection.
    m_unsent.clear();
}

void LinkSocket::fail(int error)
{
    // A reset is the peer closing, as an orderly close is.
    const QString why =
        error == 0 || error == ECONNRESET || error == EPIPE ? QString() : systemError(error);
    // The socket is already closed when linkClosed runs, so the client may start a new connection
    // from inside it.
    close();
    m_client.linkClosed(why);
}

void LinkSocket::watchWrites(bool on)
{
    // No system call is made when nothing changes or when no reactor is set; reading stays watched
    // either way.
    if (on == m_writesWatched || !m_reactor)
        return;
    m_writesWatched = on;
    m_reactor->change(m_fd, EPOLLIN | (on ? quint32(EPOLLOUT) : 0u));
}

void LinkSocket::ready(quint32 events)
{
    // Until the connect completes, every event belongs to finishConnect.
    if (!m_connected) {
        finishConnect(events);
        return;
    }
    const int fd = m_fd;
    if ((events & EPOLLOUT) && !m_unsent.isEmpty()) {
        // sendUnsent may fail and close the socket; the descriptor comparison stops the read that
        // would follow.
        sendUnsent();
        if (m_fd != fd)
            return;
    }
    if (events & (EPOLLIN | EPOLLERR | EPOLLHUP))
        readAvailable();
}

void LinkSocket::finishConnect(quint32 events)
{
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR gives the outcome of the non-blocking connect.
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        error = errno;
    // EPOLLERR or EPOLLHUP ends the attempt even when SO_ERROR is 0; it is then reported as the
    // peer closing.
    if (error != 0 || (events & (EPOLLERR | EPOLLHUP))) {
        fail(error);
        return;
    }
    // Not writable yet, so the connect is still in progress.
    if (!(events & EPOLLOUT))
        return;
    m_connected = true;
    // Data written while connecting sits in m_unsent, so writes stay watched until it has drained.
    m_writesWatched = !m_unsent.isEmpty();
    m_reactor->change(m_fd, EPOLLIN | (m_writesWatched ? quint32(EPOLLOUT) : 0u));
    m_client.linkConnected();
}

void LinkSocket::readAvailable()
{
    // A round of reports is a few hundred bytes: one call takes it all.
    char buffer[16384];
    const int fd = m_fd;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            // The client may close or reconnect from this callback, so the descriptor is compared
            // before reading again.
            m_client.linkReceived(buffer, n);
            // A short read means the kernel had nothing more; a full buffer means more may wait,
            // so the loop reads again.
            if (m_fd != fd || std::size_t(n) < sizeof buffer)
                return;
            continue;
        }
        // recv returning 0 is the peer's orderly close.
        if (n == 0) {
            fail(0);
            return;
        }
        if (errno == EINTR)
            continue;
        // EAGAIN and EWOULDBLOCK only mean the socket is drained; any other error closes it.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            fail(errno);
        return;
    }
}

void LinkSocket::write(const char *data, qsizetype size)
{
    if (m_fd < 0 || size <= 0)
        return;
    // Data queues behind anything already waiting, so bytes keep their order.
    if (!m_connected || !m_unsent.isEmpty()) {
        m_unsent.append(data, size);
        return;
    }
    ssize_t sent;
    do {
        sent = ::send(m_fd, data, std::size_t(size), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        // A broken connection is reported by the reading side; what was to be sent is lost.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        sent = 0;
    }
    // For example, 100 bytes with 60 accepted leaves 40 queued and turns on write watching.
    if (sent < size) {
        m_unsent.append(data + sent, size - sent);
        watchWrites(true);
    }
}

// One send per writable event; whatever the kernel does not take stays queued for the next event.
void LinkSocket::sendUnsent()
{
    const ssize_t sent =
        ::send(m_fd, m_unsent.constData(), std::size_t(m_unsent.size()), MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            fail(errno);
        return;
    }
    m_unsent.remove(0, sent);
    if (m_unsent.isEmpty()) {
        // clear() also gives up the buffer's storage, which remove() keeps.
        m_unsent.clear();
        watchWrites(false);
    }
}

} // namespace bridge
