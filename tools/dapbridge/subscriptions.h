#pragma once

#include "model/model.h"
#include "protocol/frame.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

namespace bridge {

class Fleet;
class ProcessorLink;
class RpcSession;

// Fields clients watch. Each watched field is asked for on every tick of the fleet's clock
// (ten times a second) while its processor is up; a value that differs from the last one
// pushed is pushed once to every client watching it, whoever changed it (a client of the
// bridge, the window, dapctl). Pushes of one field are at least kMinPushGapMs apart: changes
// that come faster are held and the latest value goes out when the gap is over.
class SubscriptionHub : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPerSession = 256;
    static constexpr int kMinPushGapMs = 100;
    // How long a subscribe waits for the starting values before it is answered anyway.
    static constexpr int kStartTimeoutMs = 3000;
    // Called once the starting value of every field just watched is known (or after
    // kStartTimeoutMs), with what the session then watches on the link.
    using Ready = std::function<void(int count)>;

    explicit SubscriptionHub(Fleet &fleet, QObject *parent = nullptr);

    // Watches refs of link for session; false, with the reason, when that would pass the cap
    // (nothing is added then). count: what the session now watches on link.
    // ready is called once the starting values are known, so that a change made after the
    // answer is a change, not the value to start from.
    bool add(RpcSession *session, ProcessorLink *link, const QList<model::FieldRef> &refs,
             QString *error, Ready ready);
    // Stops watching refs (all of link's when empty); returns what the session still watches
    // on link.
    int remove(RpcSession *session, ProcessorLink *link, const QList<model::FieldRef> &refs);

    // One tick: asks each up processor for the watched fields' reports.
    void poll();

private:
    struct Watched {
        model::FieldRef ref;
        QList<RpcSession *> sessions;
        QJsonValue last;   // as last reported
        QJsonValue pushed; // what the watchers last heard (or started from)
        qint64 pushedAt = 0;
        bool seen = false;
    };
    struct Watch {
        QList<Watched> fields;
        QMetaObject::Connection frames;
    };
    // A subscribe waiting for its starting values.
    struct Starting {
        QPointer<RpcSession> session;
        ProcessorLink *link;
        QList<model::FieldRef> refs;
        int count;
        qint64 deadline;
        Ready ready;
    };

    void frameReceived(ProcessorLink *link, const proto::Frame &f);
    // One request per report, however many of its fields are watched; only those not yet
    // seen when unseenOnly.
    void ask(ProcessorLink *link, const QList<Watched> &fields, bool unseenOnly);
    void push(ProcessorLink *link, Watched &w, qint64 now);
    // Answers the subscribes whose starting values are known or whose time is up.
    void answerStarting(bool timeUp);
    void forget(RpcSession *session);
    int countFor(RpcSession *session, const Watch &watch) const;
    int totalFor(RpcSession *session) const;

    Fleet &m_fleet;
    QHash<ProcessorLink *, Watch> m_watches;
    QHash<RpcSession *, QMetaObject::Connection> m_sessions;
    QList<Starting> m_starting;
};

// The same field of the same channel and band.
bool sameField(const model::FieldRef &a, const model::FieldRef &b);

} // namespace bridge
