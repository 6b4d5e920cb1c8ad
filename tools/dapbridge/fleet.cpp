/*
 * Owns a link for every processor served, indexed by id, by machine id and, for those configured
 * by address, by address. The constructor builds the configured links; start opens the
 * announcement listener and the 100 ms timer. Announcements then fill in machine ids, move
 * addresses and, under "all", add links. Each tick polls the links whose slot comes up, so that
 * one poll round is spread over the meter interval.
 */
#include "fleet.h"

#include "devices/broadcastmsg.h"
#include "logging.h"
#include "protocol/ipv4.h"

#include <cmath>

namespace bridge {

Fleet::Fleet(const BridgeConfig &config, ProcessorLink::Clock clock, QObject *parent)
    : QObject(parent), m_config(config), m_clock(std::move(clock)),
      m_announcements([this](const char *data, qsizetype size) { announcement(data, size); })
{
    // Without a clock from the caller, a monotonic timer started here gives milliseconds since
    // construction.
    if (!m_clock) {
        m_elapsed.start();
        m_clock = [this] { return m_elapsed.elapsed(); };
    }
    // The meter interval in 100 ms ticks, at least one: 1.0 s gives 10 slots, and 0.02 s gives
    // lround(0.2) = 0, raised to 1.
    m_pollSlots = std::max(1, int(std::lround(m_config.meterIntervalS * 1000.0 / kTickMs)));
    for (const ProcessorEntry &e : std::as_const(m_config.processors)) {
        // The id is the machine id in decimal when one is configured, otherwise the address in
        // dotted form.
        const QString id =
            e.machineId ? QString::number(e.machineId) : QHostAddress(e.address).toString();
        ProcessorLink *link = add(id, e.address, e.machineId, e.password);
        // Only links configured by address enter m_byAddress; announcement() relies on this to
        // keep them at that address.
        if (e.address)
            m_byAddress.insert(e.address, link);
    }
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &Fleet::tick);
}

Fleet::~Fleet()
{
    for (ProcessorLink *link : m_links)
        delete link;
}

ProcessorLink *Fleet::add(const QString &id, quint32 address, quint32 machineId,
                          const std::optional<QByteArray> &password)
{
    auto *link =
        new ProcessorLink(id, address, machineId, password, m_config.processorPort, m_clock, this);
    // Polled once an interval, a processor quiet for three of them (and at least 3 s) is lost.
    link->setSilenceLimitMs(std::max<qint64>(3000, qint64(m_config.meterIntervalS * 3000.0)));
    m_links.push_back(link);
    m_byId.insert(id, link);
    if (machineId)
        m_byMachineId.insert(machineId, link);
    // Links made in the constructor emit this before any receiver can be connected, so a receiver
    // that needs every link must also walk links().
    emit linkAdded(link);
    return link;
}

void Fleet::start(QString *warning)
{
    // Shared, so the window or dapctl on the same machine keep hearing their processors.
    QString error;
    // A failure only becomes a warning when warning is not null; the timer starts either way.
    if (!m_announcements.listen(m_config.announcePort, &error) && warning) {
        *warning = QStringLiteral("cannot listen for announcements on UDP port %1 (%2); "
                                  "processors named by machine id or --all are not found")
                       .arg(m_config.announcePort)
                       .arg(error.toLower());
    }
    m_timer.start();
    // The first polls go out now rather than 100 ms later.
    tick();
}

ProcessorLink *Fleet::find(const QJsonValue &processor) const
{
    // Strings match ids only, so a string "12" finds the link whose id is "12".
    if (processor.isString())
        return m_byId.value(processor.toString());
    if (processor.isDouble()) {
        const double d = processor.toDouble();
        // Numbers must be whole and fit a nonzero quint32: 12.5, 0 and 2^32 all give null.
        if (d >= 1 && d <= 4294967295.0 && d == std::floor(d))
            return m_byMachineId.value(quint32(d));
    }
    return nullptr;
}

void Fleet::announcement(const char *data, qsizetype size)
{
    const std::optional<broadcastMsg> msg = broadcastMsg::decode(data, size);
    // An announcement that cannot be decoded, or that has machine id 0, is ignored.
    if (!msg || msg->machineid == 0)
        return;
    ProcessorLink *link = m_byMachineId.value(msg->machineid);
    if (!link) {
        // A processor named by address learns its machine id from its announcement.
        link = m_byAddress.value(msg->ipaddress);
        // The machine id is adopted only by a link that has none, and it is indexed from then on.
        if (link && link->machineId() == 0) {
            link->setMachineId(msg->machineid);
            m_byMachineId.insert(msg->machineid, link);
        }
    }
    // Under "all", an unknown announcer is added unless its address fails the host check or
    // kMaxProcessors links exist already. The warning about the limit is logged once.
    if (!link && m_config.all) {
        if (proto::ipv4::checkHost(msg->ipaddress) != proto::ipv4::Problem::None)
            return;
        if (m_links.size() >= std::size_t(kMaxProcessors)) {
            if (!m_fullSaid)
                qCWarning(lcBridge) << "serving" << kMaxProcessors
                                    << "processors already; further ones are not served";
            m_fullSaid = true;
            return;
        }
        link = add(QString::number(msg->machineid), msg->ipaddress, msg->machineid, std::nullopt);
    }
    if (!link)
        return;
    // Named by address, a processor stays at that address; otherwise it follows its word.
    if (m_byAddress.value(link->address()) != link)
        link->setAddress(msg->ipaddress);
    link->heard();
}

// Example with 10 slots and 25 links: tick 3 polls links 3, 13 and 23. Info is asked for on polls
// in rounds where (tick / 10) % 10 == 0, which are ticks 0–9, 100–109 and so on.
void Fleet::tick()
{
    const quint64 tick = m_ticks++;
    const quint64 slot = tick % quint64(m_pollSlots);
    const bool infoRound = (tick / quint64(m_pollSlots)) % kInfoEveryPolls == 0;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        const bool poll = i % std::size_t(m_pollSlots) == slot;
        m_links[i]->tick(poll, poll && infoRound);
    }
    emit ticked();
}

} // namespace bridge
