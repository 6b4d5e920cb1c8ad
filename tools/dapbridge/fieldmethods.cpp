// The field methods of the bridge: describe, get, set, subscribe and unsubscribe.
#include "fieldaccess.h"
#include "fleet.h"
#include "logging.h"
#include "rpcservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace bridge {

namespace {

// Each request to a processor waits up to 3 s for a matching report; get and both stages of a set
// use this limit.
constexpr int kFieldTimeoutMs = 3000;
// A longer "fields" list is refused whole by namedFields, before any entry is parsed.
constexpr int kMaxFieldsPerCall = 64;

// False, with the error sent, when the processor's generation has no such block.
bool inGeneration(RpcSession &s, const rpc::Request &r, const ProcessorLink &link,
                  const model::FieldRef &ref)
{
    // The block is checked against the generation in the link's latest readings, so a field the
    // model knows but this processor lacks is refused before anything is sent.
    if (ref.block->inGeneration(link.readings().generation()))
        return true;
    fail(s, r, rpc::InvalidParams,
         QStringLiteral("this processor has no %1 block").arg(QLatin1String(ref.block->name)));
    return false;
}

} // namespace

// The description is parsed from the model's JSON on the first call and kept in m_description;
// later calls reply with the kept object.
void RpcService::describe(RpcSession &s, const rpc::Request &r)
{
    if (m_description.isEmpty())
        m_description = QJsonDocument::fromJson(model::describeJson()).object();
    reply(s, r, m_description);
}

// Parses the one field named in the params, then checks it against the processor's generation. On
// either failure the error reply has already gone out, so callers only return on nullopt. link
// must not be null.
std::optional<model::FieldRef> RpcService::namedField(RpcSession &s, const rpc::Request &r,
                                                      ProcessorLink *link)
{
    QString error;
    const std::optional<model::FieldRef> ref = fieldFromParams(r.params, &error);
    if (!ref) {
        fail(s, r, rpc::InvalidParams, error);
        return std::nullopt;
    }
    if (!inGeneration(s, r, *link, *ref))
        return std::nullopt;
    return ref;
}

void RpcService::get(RpcSession &s, const rpc::Request &r)
{
    ProcessorLink *link = upProcessor(s, r);
    if (!link)
        return;
    const std::optional<model::FieldRef> ref = namedField(s, r, link);
    if (!ref)
        return;
    // The callback can run after the client has gone; the QPointer then reads null and the answer
    // is dropped.
    QPointer<RpcSession> session(&s);
    // The matcher accepts the first frame that fieldReport can read as this field's report. The
    // callback gets no frame when none came, and that is answered as no answer.
    const bool asked = link->request(
        fieldRequest(*ref),
        [ref](const proto::Frame &f) { return fieldReport(*ref, f).has_value(); }, kFieldTimeoutMs,
        [session, r, ref](std::optional<proto::Frame> f) {
            if (!session)
                return;
            const std::optional<model::Report> report = f ? fieldReport(*ref, *f) : std::nullopt;
            if (!report) {
                fail(*session, r, rpc::Unreachable, QStringLiteral("the processor did not answer"));
                return;
            }
            reply(*session, r,
                  QJsonObject{{QStringLiteral("value"), fieldValue(*ref, *report)},
                              {QStringLiteral("unit"), QString::fromUtf8(ref->field->unit)}});
        });
    // False means nothing went out and no callback will come, so the failure is answered here at
    // once.
    if (!asked)
        fail(s, r, rpc::Unreachable, QStringLiteral("processor busy or unreachable"));
}

void RpcService::set(RpcSession &s, const rpc::Request &r)
{
    ProcessorLink *link = upProcessor(s, r);
    if (!link)
        return;
    const std::optional<model::FieldRef> ref = namedField(s, r, link);
    if (!ref)
        return;
    const QJsonValue value = r.params.value(QStringLiteral("value"));
    // Read once, so the check below and the frame actually built use the same generation.
    const int generation = link->readings().generation();
    // Checked in full before anything goes out; a block set checks against factory bytes.
    QString error;
    const bool blockSet = ref->message->blockSet();
    // A negative channel is passed to the factory record as 0.
    const model::Record factory =
        model::Record::factory(*ref->message, std::max(0, ref->channel), ref->sub);
    // fieldSet serves here only as the check: its frame is discarded and its error text goes to
    // the client. For a block set the current bytes are not known yet, so the factory bytes stand
    // in for the other fields.
    if (!fieldSet(*ref, value, generation, blockSet ? factory.bytes() : QByteArrayView(), &error)) {
        fail(s, r, rpc::InvalidParams, error);
        return;
    }
    QPointer<RpcSession> session(&s);
    // The link may be gone by the time the block's report comes back; send and request then go
    // through this guard.
    QPointer<ProcessorLink> target(link);
    // Shared end of every failure after the check; it does nothing once the session is gone.
    const auto unreachable = [session, r] {
        if (session)
            fail(*session, r, rpc::Unreachable, QStringLiteral("the processor did not answer"));
    };
    // After the set, the report read back is what the processor then holds.
    const auto setAndReadBack = [session, target, r, ref, unreachable](const proto::Frame &set) {
        // A vanished link or a failed send ends as unreachable, and no read-back is asked for.
        if (!target || !target->send(set)) {
            unreachable();
            return;
        }
        qCDebug(lcBridge).noquote() << (session ? session->peer() : QString()) << "set"
                                    << model::formatName(*ref) << "on" << target->id();
        // The read-back uses the same matcher and time-out as get, but its reply carries only the
        // value, without the unit.
        const bool asked = target->request(
            fieldRequest(*ref),
            [ref](const proto::Frame &f) { return fieldReport(*ref, f).has_value(); },
            kFieldTimeoutMs,
            [session, r, ref, unreachable](std::optional<proto::Frame> f) {
                const std::optional<model::Report> report =
                    f ? fieldReport(*ref, *f) : std::nullopt;
                if (!report)
                    unreachable();
                else if (session)
                    reply(*session, r,
                          QJsonObject{{QStringLiteral("value"), fieldValue(*ref, *report)}});
            });
        if (!asked)
            unreachable();
    };
    if (!blockSet) {
        // Same arguments as the check above, which succeeded, so the optional is dereferenced
        // without a test.
        setAndReadBack(*fieldSet(*ref, value, generation, {}, &error));
        return;
    }
    // One set carries the whole block: the other fields go back exactly as last reported.
    const bool asked = link->request(
        fieldRequest(*ref),
        [ref](const proto::Frame &f) { return fieldReport(*ref, f).has_value(); }, kFieldTimeoutMs,
        [ref, value, generation, setAndReadBack, unreachable](std::optional<proto::Frame> f) {
            QString why;
            const std::optional<proto::Frame> set =
                f ? fieldSet(*ref, value, generation, f->payload, &why) : std::nullopt;
            if (!set)
                unreachable();
            else
                setAndReadBack(*set);
        });
    if (!asked)
        fail(s, r, rpc::Unreachable, QStringLiteral("processor busy or unreachable"));
}

// An absent "fields" gives an empty list, not an error; each caller decides what empty means.
// Anything but an array of at most 64 objects that fieldFromParams accepts fails the whole call at
// the first bad entry. The generic message is used when the entry was not an object or no error
// text came back. No generation is checked here.
std::optional<QList<model::FieldRef>> RpcService::namedFields(RpcSession &s, const rpc::Request &r)
{
    const QJsonValue fields = r.params.value(QStringLiteral("fields"));
    QList<model::FieldRef> refs;
    if (fields.isUndefined())
        return refs;
    if (!fields.isArray() || fields.toArray().size() > kMaxFieldsPerCall) {
        fail(s, r, rpc::InvalidParams,
             QStringLiteral("\"fields\" must be a list of at most %1 {block, channel, field}")
                 .arg(kMaxFieldsPerCall));
        return std::nullopt;
    }
    for (const QJsonValue &v : fields.toArray()) {
        QString error;
        const std::optional<model::FieldRef> ref =
            v.isObject() ? fieldFromParams(v.toObject(), &error) : std::nullopt;
        if (!ref) {
            fail(s, r, rpc::InvalidParams,
                 error.isEmpty() ? QStringLiteral("each field is {block, channel, field}") : error);
            return std::nullopt;
        }
        refs.append(*ref);
    }
    return refs;
}

void RpcService::subscribe(RpcSession &s, const rpc::Request &r)
{
    // Found through namedProcessor, where get and set use upProcessor.
    ProcessorLink *link = namedProcessor(s, r);
    if (!link)
        return;
    const std::optional<QList<model::FieldRef>> refs = namedFields(s, r);
    if (!refs)
        return;
    // Subscribe needs at least one field, although namedFields accepts an absent list.
    if (refs->isEmpty()) {
        fail(s, r, rpc::InvalidParams, QStringLiteral("\"fields\" names no field"));
        return;
    }
    // Every field is checked before the hub is touched, so one bad field subscribes none of them.
    for (const model::FieldRef &ref : std::as_const(*refs)) {
        if (!inGeneration(s, r, *link, ref))
            return;
    }
    QString error;
    QPointer<RpcSession> session(&s);
    const QString id = link->id();
    // Answered once the starting values are known: what changes after the answer is pushed.
    const auto ready = [session, r, id](int count) {
        if (session)
            reply(
                *session, r,
                QJsonObject{{QStringLiteral("processor"), id}, {QStringLiteral("fields"), count}});
    };
    // On success the answer comes later through ready, not from here.
    if (!m_hub.add(&s, link, *refs, &error, ready))
        fail(s, r, rpc::InvalidParams, error);
}

void RpcService::unsubscribe(RpcSession &s, const rpc::Request &r)
{
    ProcessorLink *link = namedProcessor(s, r);
    if (!link)
        return;
    const std::optional<QList<model::FieldRef>> refs = namedFields(s, r);
    if (!refs)
        return;
    // The reply is sent at once and carries the count that m_hub.remove returns for this session
    // and link.
    const int left = m_hub.remove(&s, link, *refs);
    reply(s, r,
          QJsonObject{{QStringLiteral("processor"), link->id()}, {QStringLiteral("fields"), left}});
}

} // namespace bridge
