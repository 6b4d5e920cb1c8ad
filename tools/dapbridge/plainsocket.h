#pragma once

#include <QString>

#include <netinet/in.h>

namespace bridge {

// What the bridge's own sockets share (the processor links and the announcement listener).

// A non-blocking IPv4 socket of type (SOCK_STREAM, SOCK_DGRAM) with one on/off option turned
// on; -1 and the reason when there is none.
int openSocket(int type, int level, int option, QString *error);
sockaddr_in socketAddress(quint32 address, quint16 port);
QString systemError(int error);

} // namespace bridge
