/*
 * Drives one processor connection through the states Waiting, Connecting, LoggingIn, Up and
 * Released. The fleet calls tick() on its clock to fire time-outs, retries, silence checks and
 * polls, and the socket calls back linkConnected, linkReceived and linkClosed. Received bytes go
 * through the frame assembler: during login they feed the login exchange, and once up they update
 * the readings, answer at most one pending request and are emitted. Every way down goes through
 * drop() or release(). Both close the socket, forget the meters and fail the pending requests, and
 * drop() also schedules the next attempt.
 */
#include "processorlink.h"

#include "logging.h"
#include "protocol/ipv4.h"

#include <QRandomGenerator>

namespace bridge {

namespace {

// The bridge's own request frames: code 1, request direction, and an empty payload unless one is
// given.
proto::Frame requestFrame(quint8 frameClass, quint8 frameType, quint8 paramCode,
                          QByteArray payload = {})
{
    proto::Frame f;
    f.code = 1;
    f.frameClass = frameClass;
    f.frameType = frameType;
    f.paramCode = paramCode;
    f.direction = proto::DirRequest;
    f.payload = std::move(payload);
    return f;
}

} // namespace

// Waiting is shown as "down"; each other state goes by its own name.
QString stateName(ProcessorLink::State state)
{
    switch (state) {
    case ProcessorLink::State::Waiting:
        return QStringLiteral("down");
    case ProcessorLink::State::Connecting:
        return QStringLiteral("connecting");
    case ProcessorLink::State::LoggingIn:
        return QStringLiteral("logging in");
    case ProcessorLink::State::Up:
        return QStringLiteral("up");
    case ProcessorLink::State::Released:
        return QStringLiteral("released");
    }
    return {};
}

// The address text stays empty while the address is 0, and the first reason says which of the two
// cases holds. It is kept until the first drop, release or login.
ProcessorLink::ProcessorLink(QString id, quint32 address, quint32 machineId,
                             std::optional<QByteArray> password, quint16 port, Clock clock,
                             QObject *parent)
    : QObject(parent), m_id(std::move(id)), m_address(address),
      m_addressText(address ? proto::ipv4::format(address) : QString()), m_machineId(machineId),
      m_password(std::move(password)), m_port(port), m_clock(std::move(clock))
{
    m_reason = address ? QStringLiteral("not connected yet")
                       : QStringLiteral("not heard on the network yet");
}

ProcessorLink::~ProcessorLink()
{
    // Nobody may be left waiting for an answer that will not come.
    failPending();
}

// A zero or unchanged address changes nothing. A link in Released keeps its release and only takes
// the new address. Any other link is dropped without counting a failure, and the retry time is set
// to now, so the next tick connects to the new address.
void ProcessorLink::setAddress(quint32 address)
{
    if (address == m_address || address == 0)
        return;
    const bool wasKnown = m_address != 0;
    m_address = address;
    m_addressText = proto::ipv4::format(address);
    if (wasKnown)
        say(QStringLiteral("announces a new address"));
    if (m_state == State::Released)
        return;
    if (m_state != State::Waiting)
        drop(QStringLiteral("moved to a new address"), false);
    m_retries = 0;
    m_retryAt = m_clock();
}

// drop() passes its reason as the topic, so repeated failures that differ only in the retry delay
// are logged once.
void ProcessorLink::say(const QString &text, const QString &topic)
{
    // A processor that keeps failing the same way is said once, not at every retry.
    const QString key = topic.isEmpty() ? text : topic;
    if (key == m_lastSaid)
        return;
    m_lastSaid = key;
    qCInfo(lcBridge).noquote() << QStringLiteral("%1 (%2): %3")
                                      .arg(m_id,
                                           m_addressText.isEmpty() ? QStringLiteral("?")
                                                                   : m_addressText,
                                           text);
}

void ProcessorLink::tick(bool poll, bool info)
{
    const qint64 now = m_clock();
    if (!m_pending.isEmpty()) {
        // Answers that did not come in time: nothing, in the order they were asked.
        QList<Pending> due;
        // Expired entries leave the list before any reply runs, so a reply that sends a new
        // request or drops the link does not upset this loop.
        for (qsizetype i = 0; i < m_pending.size();) {
            if (m_pending.at(i).deadline <= now)
                due.append(m_pending.takeAt(i));
            else
                ++i;
        }
        for (const Pending &p : std::as_const(due))
            p.reply(std::nullopt);
    }
    switch (m_state) {
    case State::Released:
        // The end of a release goes to Waiting with the retry due now, so the next tick connects.
        if (now >= m_releasedUntil) {
            say(QStringLiteral("release over"));
            m_state = State::Waiting;
            m_retries = 0;
            m_retryAt = now;
        }
        break;
    case State::Waiting:
        if (m_address != 0 && now >= m_retryAt)
            connectNow();
        break;
    case State::Connecting:
        // A connection that does not complete in time counts as a failed attempt.
        if (now >= m_deadline)
            drop(QStringLiteral("no answer to the connection within %1 s")
                     .arg(kConnectTimeoutMs / 1000),
                 true);
        break;
    case State::LoggingIn:
        // A login step that times out goes to the login exchange as an empty answer, as if no
        // report came.
        if (now >= m_deadline)
            loginStep(std::nullopt);
        break;
    case State::Up:
        // Any received bytes move m_lastReplyMs. With the default 3000 ms limit, a processor
        // silent for 3000 ms is dropped without counting a failure, and no polls go out on that
        // tick.
        if (now - m_lastReplyMs >= m_silenceMs) {
            drop(QStringLiteral("silent for %1 s").arg(double(now - m_lastReplyMs) / 1000.0),
                 false);
            break;
        }
        if (info)
            pollInfo();
        if (poll)
            pollMeters();
        break;
    }
}

// Clears what an earlier attempt left behind and counts a new attempt that may be counted as
// failed once. A connect that fails at once is dropped as a failed attempt.
void ProcessorLink::connectNow()
{
    m_socket.close();
    m_assembler.clear();
    m_login = {};
    ++m_attempts;
    m_attemptCounted = false;
    m_state = State::Connecting;
    m_deadline = m_clock() + kConnectTimeoutMs;
    QString error;
    if (!m_socket.connectTo(m_address, m_port, &error))
        drop(error.toLower(), true);
}

void ProcessorLink::linkConnected()
{
    // A late connect notice after a drop or release is ignored.
    if (m_state != State::Connecting)
        return;
    m_state = State::LoggingIn;
    m_deadline = m_clock() + kLoginTimeoutMs;
}

void ProcessorLink::linkClosed(const QString &error)
{
    const bool beforeLogin = m_state == State::Connecting || m_state == State::LoggingIn;
    // Waiting and Released already closed the socket themselves, so a close notice then is
    // ignored. A close before login counts as a failure; a close while up does not.
    if (!beforeLogin && m_state != State::Up)
        return;
    if (!error.isEmpty())
        drop(error.toLower(), beforeLogin);
    else if (beforeLogin)
        drop(QStringLiteral("the processor closed the connection before the login"), true);
    else
        drop(QStringLiteral("the processor closed the connection"), false);
}

void ProcessorLink::linkReceived(const char *data, qsizetype size)
{
    if (m_state != State::LoggingIn && m_state != State::Up)
        return;
    m_assembler.append(data, size);
    m_lastHeardMs = m_lastReplyMs = m_clock();
    proto::Frame f;
    // A handler or reply can change the state inside this loop: a login frame can bring the link
    // up, and a drop leaves Waiting. Each frame checks the state again, and the loop stops once
    // the link is neither logging in nor up.
    while (m_assembler.next(f)) {
        if (m_state == State::LoggingIn) {
            handleLogin(f);
            continue;
        }
        if (m_state != State::Up)
            break;
        // Readings take the frame first. Then only the oldest pending request whose match accepts
        // it gets the frame, and after that the frame is emitted.
        m_readings.apply(f);
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            if (m_pending.at(i).match(f)) {
                const Pending p = m_pending.takeAt(i);
                p.reply(f);
                break;
            }
        }
        emit frameReceived(f);
    }
}

void ProcessorLink::handleLogin(const proto::Frame &f)
{
    // Only login reports advance the exchange; the first payload byte becomes the step's yes or
    // no.
    if (linkcore::isLoginReport(f))
        loginStep(f.payload.at(0) != 0);
}

void ProcessorLink::loginStep(std::optional<bool> loggedIn)
{
    switch (m_login.next(loggedIn)) {
    case linkcore::LoginExchange::Step::SendPassword:
        // A report that asks for a password when none is configured ends the attempt as a failure.
        // After a time-out (no value), an empty password is sent instead, and the deadline
        // restarts for its answer.
        if (loggedIn && !m_password) {
            drop(QStringLiteral("the processor asks for a password and none is configured"), true);
            return;
        }
        write(linkcore::loginFrame(m_password.value_or(QByteArray())));
        m_deadline = m_clock() + kLoginTimeoutMs;
        break;
    case linkcore::LoginExchange::Step::Accepted:
        becomeUp();
        break;
    case linkcore::LoginExchange::Step::Refused:
        drop(QStringLiteral("login refused (wrong password)"), true);
        break;
    case linkcore::LoginExchange::Step::NoAnswer:
        drop(QStringLiteral("no login answer from the processor"), true);
        break;
    }
}

// Resetting the retries makes the first retry after this working connection quick. Info and meters
// are polled at once instead of waiting for the fleet's next poll tick.
void ProcessorLink::becomeUp()
{
    m_state = State::Up;
    m_reason.clear();
    m_retries = 0;
    m_lastHeardMs = m_lastReplyMs = m_clock();
    say(QStringLiteral("logged in"));
    pollInfo();
    pollMeters();
    emit upChanged(true);
}

// A failure is counted at most once per attempt, because connectNow() resets the flag.
void ProcessorLink::drop(const QString &why, bool failed)
{
    const bool wasUp = m_state == State::Up;
    if (failed && !m_attemptCounted) {
        ++m_failures;
        m_attemptCounted = true;
    }
    m_state = State::Waiting;
    m_reason = why;
    m_readings.forgetMeters();
    // A closed socket says nothing more, so nothing comes back into this drop.
    m_socket.close();
    m_assembler.clear();
    // The first retry after a working connection is quick; failures wait longer each time.
    const int base = std::min(kMaxRetryMs, kFirstRetryMs << std::min(m_retries, 5));
    const int delay = base - int(QRandomGenerator::global()->bounded(base / 5 + 1));
    // A drop that is not a failure, such as silence or a close while up, resets the count, so the
    // next back-off starts again at one second.
    m_retries = failed ? m_retries + 1 : 0;
    m_retryAt = m_clock() + delay;
    say(QStringLiteral("%1; retrying in %2 s, then less often (at least every %3 s)")
            .arg(why)
            .arg(double(delay) / 1000.0, 0, 'f', 1)
            .arg(kMaxRetryMs / 1000),
        why);
    // The state is already Waiting here, so a reply that calls request() gets false instead of
    // queueing onto a dead link.
    failPending();
    if (wasUp)
        emit upChanged(false);
}

void ProcessorLink::failPending()
{
    // The list is emptied before the replies run. The loop walks its own copy, and requests added
    // by a reply are not failed in this pass.
    const QList<Pending> pending = std::exchange(m_pending, {});
    for (const Pending &p : pending)
        p.reply(std::nullopt);
}

void ProcessorLink::write(const proto::Frame &frame)
{
    // A frame that does not encode (empty bytes) is not written.
    const QByteArray bytes = proto::encodeFrame(frame);
    if (!bytes.isEmpty())
        m_socket.write(bytes);
}

bool ProcessorLink::send(const proto::Frame &frame)
{
    if (m_state != State::Up)
        return false;
    write(frame);
    return true;
}

bool ProcessorLink::request(const proto::Frame &frame, Match match, int timeoutMs, Reply reply)
{
    // The request is written before it is recorded. At most kMaxPending (256) may wait, and each
    // one's deadline is counted from the clock now.
    if (m_state != State::Up || m_pending.size() >= kMaxPending)
        return false;
    write(frame);
    m_pending.append({std::move(match), std::move(reply), m_clock() + timeoutMs});
    return true;
}

// Module polls are requests of class module, with the module as the frame type and the code as the
// parameter. System polls use frame type 2. All of them are joined into one byte string.
static QByteArray pollBatch(std::initializer_list<std::pair<quint8, quint8>> modules,
                            std::initializer_list<quint8> systemCodes)
{
    QByteArray batch;
    for (const auto &[module, code] : modules)
        batch += proto::encodeFrame(requestFrame(proto::ClassModule, module, code));
    for (const quint8 code : systemCodes)
        batch += proto::encodeFrame(requestFrame(proto::ClassSystem, 2, code));
    return batch;
}

void ProcessorLink::pollMeters()
{
    // Levels, limiter meters, gate states, DSP load and faults: the same bytes every time,
    // built once and written in one go.
    static const QByteArray batch = pollBatch({{1, 1}, {9, 1}, {5, 4}, {11, 4}, {2, 1}}, {16, 13});
    m_socket.write(batch);
}

void ProcessorLink::pollInfo()
{
    // Codes 1, 2 and 3 with frame type 2 are the settings messages that the readings take as the
    // model, ARM and DSP versions.
    static const QByteArray batch = pollBatch({}, {1, 2, 3});
    m_socket.write(batch);
}

void ProcessorLink::release(int seconds)
{
    // Works from any state and closes at once without counting a failure. tick() turns the link
    // back to Waiting once m_releasedUntil has passed.
    const bool wasUp = m_state == State::Up;
    m_socket.close();
    m_assembler.clear();
    m_state = State::Released;
    m_releasedUntil = m_clock() + qint64(seconds) * 1000;
    m_reason = QStringLiteral("released for %1 s").arg(seconds);
    m_readings.forgetMeters();
    say(m_reason);
    failPending();
    if (wasUp)
        emit upChanged(false);
}

void ProcessorLink::resume()
{
    // Only Released and Waiting links change; a link that is connecting, logging in or up is left
    // as it is. The retry falls due now, so the next tick connects.
    if (m_state != State::Released && m_state != State::Waiting)
        return;
    if (m_state == State::Released)
        say(QStringLiteral("resumed"));
    m_state = State::Waiting;
    m_retries = 0;
    m_retryAt = m_clock();
    // A reason that is not about a release, such as a failure, is kept for the client.
    if (m_reason.startsWith(QStringLiteral("released")))
        m_reason = QStringLiteral("resuming");
}

} // namespace bridge
