#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QSocketNotifier;

namespace bridge {

// Listens on a UDP port shared with other programs (the window and dapctl hear the same
// announcements) and hands over each datagram. A thousand processors announce once a second
// each: one recvmmsg takes a burst of them, where QUdpSocket peeked and read every datagram
// with three system calls.
class DatagramListener : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const char *data, qsizetype size)>;
    static constexpr int kBatch = 32;
    // Longer datagrams are cut here; an announcement is 140 bytes.
    static constexpr int kMaxDatagram = 512;

    explicit DatagramListener(Handler handler, QObject *parent = nullptr);
    ~DatagramListener() override;

    // Binds every IPv4 address of the host on port; false with the reason when it cannot.
    bool listen(quint16 port, QString *error);

private:
    void readAll();

    Handler m_handler;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<char> m_buffers;
};

} // namespace bridge
