/*
 * Small helpers shared by the bridge's sockets. They open a non-blocking, close-on-exec IPv4
 * socket with one option set, build an address from host-order values, and turn an errno value
 * into text.
 */
#include "plainsocket.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace bridge {

int openSocket(int type, int level, int option, QString *error)
{
    const int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = systemError(errno);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, level, option, &one, sizeof one);
    return fd;
}

sockaddr_in socketAddress(quint32 address, quint16 port)
{
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(address);
    return at;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace bridge
