/*
 * Receives UDP datagrams in batches with recvmmsg and passes each one to the handler. listen opens
 * a socket with SO_REUSEADDR, binds it on every IPv4 address, sizes one buffer and arms a read
 * notifier. readAll drains the socket each time the notifier fires. The destructor deletes the
 * notifier before closing the descriptor it watches.
 */
#include "datagramlistener.h"

#include "plainsocket.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace bridge {

DatagramListener::DatagramListener(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{
}

DatagramListener::~DatagramListener()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool DatagramListener::listen(quint16 port, QString *error)
{
    // Shared as the window and dapctl share it: each of them hears every announcement.
    const int fd = openSocket(SOCK_DGRAM, SOL_SOCKET, SO_REUSEADDR, error);
    if (fd < 0)
        return false;
    const sockaddr_in at = socketAddress(INADDR_ANY, port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) < 0) {
        *error = systemError(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // kBatch slots of kMaxDatagram bytes each (32 × 512 = 16 KiB), reused on every read.
    m_buffers.resize(std::size_t(kBatch) * kMaxDatagram);
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DatagramListener::readAll);
    return true;
}

void DatagramListener::readAll()
{
    mmsghdr messages[kBatch];
    iovec parts[kBatch];
    for (;;) {
        std::memset(messages, 0, sizeof messages);
        for (int i = 0; i < kBatch; ++i) {
            parts[i] = {m_buffers.data() + std::size_t(i) * kMaxDatagram, kMaxDatagram};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // Non-blocking. Any error other than EINTR leaves n negative, which is below kBatch, so
        // the loop returns.
        const int n = recvmmsg(m_fd, messages, kBatch, MSG_DONTWAIT, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        // The bytes are overwritten by the next batch, so a handler must copy anything it keeps.
        for (int i = 0; i < n; ++i)
            m_handler(static_cast<const char *>(parts[i].iov_base), qsizetype(messages[i].msg_len));
        // A short batch took everything there was.
        if (n < kBatch)
            return;
    }
}

} // namespace bridge
