/*
 * Keeps, for each processor link, the fields clients watch and the sessions watching each one, and
 * turns incoming frames into "changed" notifications. When some field just added has no value yet
 * and its link is up, add parks the caller's ready callback in m_starting and asks the link for
 * those reports. frameReceived then records values, taking a field's first value as its starting
 * point rather than as a change, and answers the parked subscribes once all their fields are seen.
 * The fleet's tick drives poll, which asks every up link again, sends changes held back by the
 * push gap, and answers parked subscribes whose deadline has passed. When a session is destroyed,
 * forget drops it from every watch.
 */
#include "subscriptions.h"

#include "fieldaccess.h"
#include "fleet.h"
#include "jsonrpc.h"
#include "rpcsession.h"

namespace bridge {

bool sameField(const model::FieldRef &a, const model::FieldRef &b)
{
    // Channel and sub must both match, so the same field on another channel or band is a separate
    // watch.
    return a.field == b.field && a.message == b.message && a.channel == b.channel && a.sub == b.sub;
}

SubscriptionHub::SubscriptionHub(Fleet &fleet, QObject *parent) : QObject(parent), m_fleet(fleet)
{
    // Each fleet tick polls, for as long as the hub lives.
    connect(&fleet, &Fleet::ticked, this, &SubscriptionHub::poll);
}

// A field counts once per session, because add never lists a session twice on one field.
int SubscriptionHub::countFor(RpcSession *session, const Watch &watch) const
{
    int n = 0;
    for (const Watched &w : watch.fields)
        n += w.sessions.contains(session) ? 1 : 0;
    return n;
}

// Counts across all links; this total is what kMaxPerSession is checked against.
int SubscriptionHub::totalFor(RpcSession *session) const
{
    int n = 0;
    for (const Watch &watch : m_watches)
        n += countFor(session, watch);
    return n;
}

bool SubscriptionHub::add(RpcSession *session, ProcessorLink *link,
                          const QList<model::FieldRef> &refs, QString *error, Ready ready)
{
    // operator[] creates an empty Watch for a new link, and the refusal path below removes it
    // again, so a failed add leaves no empty entry behind.
    Watch &watch = m_watches[link];
    int adding = 0;
    for (const model::FieldRef &ref : refs) {
        const auto known = std::find_if(watch.fields.begin(), watch.fields.end(),
                                        [&](const Watched &w) { return sameField(w.ref, ref); });
        // A ref counts toward the cap only if it is new to the link or not yet watched by this
        // session; a ref listed twice in refs counts twice here.
        adding += known == watch.fields.end() || !known->sessions.contains(session) ? 1 : 0;
    }
    // For example, a session already watching 250 fields that asks for 7 new ones gets 257 > 256
    // and is refused before anything is added.
    if (totalFor(session) + adding > kMaxPerSession) {
        *error = QStringLiteral("a client watches at most %1 fields").arg(kMaxPerSession);
        if (watch.fields.isEmpty())
            m_watches.remove(link);
        return false;
    }
    for (const model::FieldRef &ref : refs) {
        auto known = std::find_if(watch.fields.begin(), watch.fields.end(),
                                  [&](const Watched &w) { return sameField(w.ref, ref); });
        if (known == watch.fields.end()) {
            // A new field starts unseen, with empty last and pushed values, and gets no push until
            // frameReceived records its first value.
            watch.fields.append({ref, {}, {}, false});
            known = watch.fields.end() - 1;
        }
        if (!known->sessions.contains(session))
            known->sessions.append(session);
    }
    // Only one frame connection is made per link watch; remove disconnects it when the last field
    // goes.
    if (!watch.frames) {
        watch.frames = connect(link, &ProcessorLink::frameReceived, this,
                               [this, link](const proto::Frame &f) { frameReceived(link, f); });
    }
    // Only one destroyed-connection is made per session, so forget runs once when the session is
    // deleted.
    if (!m_sessions.contains(session)) {
        m_sessions.insert(session, connect(session, &QObject::destroyed, this,
                                           [this, session] { forget(session); }));
    }
    const int count = countFor(session, watch);
    // The answer waits only if the link is up and at least one requested ref has no value yet;
    // otherwise ready runs at once, since no request would go out.
    const bool starting =
        link->isUp() && std::any_of(refs.begin(), refs.end(), [&](const auto &r) {
            return std::any_of(watch.fields.begin(), watch.fields.end(),
                               [&](const Watched &w) { return !w.seen && sameField(w.ref, r); });
        });
    if (!starting) {
        ready(count);
        return true;
    }
    // The deadline is now + 3000 ms; poll's timed-up pass answers the subscribe then, even if
    // values never arrive.
    m_starting.append(
        {session, link, refs, count, m_fleet.now() + kStartTimeoutMs, std::move(ready)});
    // Asks only for fields still unseen, so reports that are already known are not requested again
    // here.
    ask(link, watch.fields, true);
    return true;
}

int SubscriptionHub::remove(RpcSession *session, ProcessorLink *link,
                            const QList<model::FieldRef> &refs)
{
    // With no watch on the link, the session watches nothing there.
    const auto it = m_watches.find(link);
    if (it == m_watches.end())
        return 0;
    Watch &watch = *it;
    for (Watched &w : watch.fields) {
        const bool named =
            refs.isEmpty() || std::any_of(refs.begin(), refs.end(), [&](const model::FieldRef &r) {
                return sameField(r, w.ref);
            });
        if (named)
            w.sessions.removeAll(session);
    }
    // Fields nobody watches any more are dropped together with their values, so watching one again
    // starts it unseen.
    watch.fields.removeIf([](const Watched &w) { return w.sessions.isEmpty(); });
    // Counted before the erase below, because watch refers into m_watches and erasing invalidates
    // it.
    const int left = countFor(session, watch);
    if (watch.fields.isEmpty()) {
        disconnect(watch.frames);
        m_watches.erase(it);
    }
    return left;
}

void SubscriptionHub::forget(RpcSession *session)
{
    m_sessions.remove(session);
    // Also prunes parked subscribes whose QPointer has already gone null.
    m_starting.removeIf(
        [session](const Starting &st) { return !st.session || st.session == session; });
    // Keys are copied because remove can erase entries of m_watches during the loop.
    const QList<ProcessorLink *> links = m_watches.keys();
    for (ProcessorLink *link : links)
        remove(session, link, {});
}

void SubscriptionHub::ask(ProcessorLink *link, const QList<Watched> &fields, bool unseenOnly)
{
    QList<const Watched *> asked;
    for (const Watched &w : fields) {
        if (unseenOnly && w.seen)
            continue;
        // For ChannelFirst reports, a request covers only its own channel and sub. For other
        // shapes, one request per message serves every channel and sub: watching two channels of a
        // ChannelFirst message sends two requests, otherwise one.
        const bool covered = std::any_of(asked.begin(), asked.end(), [&](const Watched *a) {
            return a->ref.message == w.ref.message &&
                   (w.ref.message->shape != model::ReportShape::ChannelFirst ||
                    (a->ref.channel == w.ref.channel && a->ref.sub == w.ref.sub));
        });
        if (covered)
            continue;
        asked.append(&w);
        link->send(fieldRequest(w.ref));
    }
}

void SubscriptionHub::poll()
{
    const qint64 now = m_fleet.now();
    for (auto it = m_watches.begin(); it != m_watches.end(); ++it) {
        ProcessorLink *link = it.key();
        // Changes held back by the gap go out now.
        for (Watched &w : it->fields) {
            // Picks up held changes. For example, a push at t=1000 followed by a change at 1050 is
            // held, and the poll at 1100 sends the latest value.
            if (w.seen && w.last != w.pushed && now - w.pushedAt >= kMinPushGapMs)
                push(link, w, now);
        }
        // Down links are not asked, but their held changes above are still sent.
        if (link->isUp())
            ask(link, it->fields, false);
    }
    answerStarting(true);
}

void SubscriptionHub::push(ProcessorLink *link, Watched &w, qint64 now)
{
    // Records both the value and the time, so frameReceived and poll measure the gap from this
    // push.
    w.pushed = w.last;
    w.pushedAt = now;
    QJsonObject params = fieldName(w.ref);
    params.insert(QStringLiteral("processor"), link->id());
    params.insert(QStringLiteral("value"), w.last);
    const QByteArray message = rpc::notification(QStringLiteral("changed"), params);
    // Every session watching the field gets the same message.
    for (RpcSession *s : std::as_const(w.sessions))
        s->send(message);
}

void SubscriptionHub::answerStarting(bool timeUp)
{
    if (m_starting.isEmpty())
        return;
    const qint64 now = m_fleet.now();
    QList<Starting> done;
    m_starting.removeIf([&](const Starting &st) {
        const auto watch = m_watches.constFind(st.link);
        // known is also true when the link's watch is gone, so such a subscribe is answered at
        // once with its recorded count.
        const bool known =
            watch == m_watches.cend() ||
            std::all_of(st.refs.begin(), st.refs.end(), [&](const model::FieldRef &r) {
                return std::any_of(watch->fields.begin(), watch->fields.end(),
                                   [&](const Watched &w) { return w.seen && sameField(w.ref, r); });
            });
        // Entries whose session was destroyed are dropped without calling ready. The others stay
        // until their fields are seen, or, in a timed-up pass, until the deadline has passed.
        if (!st.session || !(known || (timeUp && now >= st.deadline)))
            return !st.session;
        done.append(st);
        return true;
    });
    // Callbacks run only after filtering, so none runs while m_starting is still being filtered.
    for (const Starting &st : std::as_const(done))
        st.ready(st.count);
}

void SubscriptionHub::frameReceived(ProcessorLink *link, const proto::Frame &f)
{
    const auto it = m_watches.find(link);
    if (it == m_watches.end())
        return;
    const qint64 now = m_fleet.now();
    bool started = false;
    for (Watched &w : it->fields) {
        // Empty when the frame does not carry this field's report, so fields of other reports are
        // skipped.
        const std::optional<model::Report> report = fieldReport(w.ref, f);
        if (!report)
            continue;
        w.last = fieldValue(w.ref, *report);
        if (!w.seen) {
            // The value it had when first watched is no change.
            w.seen = true;
            w.pushed = w.last;
            // Backdated by the gap, so the first real change goes out at once. With a first value
            // at 5000, pushedAt is 4900, and a change at 5010 gives 110 ≥ 100, so it is pushed.
            w.pushedAt = now - kMinPushGapMs;
            started = true;
            continue;
        }
        // Changes inside the gap stay in last for poll to send later.
        if (w.last != w.pushed && now - w.pushedAt >= kMinPushGapMs)
            push(link, w, now);
    }
    // Waiting subscribes are checked only when some field got its first value.
    if (started)
        answerStarting(false);
}

} // namespace bridge
