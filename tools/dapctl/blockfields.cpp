// get and set of any block, driven by the description in src/model.
#include "blockfields.h"

#include "ctllink.h"

#include "linkcore/fieldtext.h"

#include <QJsonArray>

namespace ctl {

namespace {

// The frame type of the system-class security block, used both to recognise that block and to
// address its page-access set.
constexpr quint8 kSecurityGroup = 5;
constexpr quint8 kPageAccess = 1;
// Sent as the page-access payload to leave the security page after a set made through it.
const QByteArray kLeavePage = QByteArrayLiteral("\x90\xA7");

bool isPresets(const model::Block &block)
{
    // Used only to name the text encoding in parseSet's error.
    return block.frameClass == proto::ClassModule && block.frameType == 32;
}

bool isSecurity(const model::Block &block)
{
    return block.frameClass == proto::ClassSystem && block.frameType == kSecurityGroup;
}

// Whether a field belongs to channel (-1: the block-wide ones).
bool fieldOf(const model::Field &f, int channel)
{
    // Channel -1 selects only block-wide fields; channel c selects per-channel fields that exist
    // on more than c channels. A field with channels 2 belongs to 0 and 1, but not to 2.
    return channel < 0 ? f.isBlockWide() : !f.isBlockWide() && channel < f.channels;
}

QJsonValue jsonValue(const model::Block &block, const model::Field &f, const model::Report &r,
                     int channel)
{
    // Bool is true for any nonzero number, Enum becomes its value text, and Float and Int fall
    // through to decimalNumber.
    switch (f.type) {
    case model::Type::Bool:
        return r.number(f, channel) != 0;
    case model::Type::Enum:
        return model::valueText(f, r.number(f, channel));
    case model::Type::Text:
        return linkcore::shownText(block, r.text(f, channel));
    case model::Type::Float:
    case model::Type::Int:
        break;
    }
    return model::decimalNumber(f, r.number(f, channel));
}

// The mixer keeps the shape scripts know: "inputs": [{input, on, gain}].
void mixerInputs(QJsonObject &o)
{
    // take removes on1..on4 and gain1..gain4 from the object, so the flat keys do not appear
    // beside the inputs array.
    QJsonArray inputs;
    for (int i = 1; i <= 4; ++i) {
        const QString on = QStringLiteral("on%1").arg(i);
        const QString gain = QStringLiteral("gain%1").arg(i);
        inputs.append(QJsonObject{{QStringLiteral("input"), i},
                                  {QStringLiteral("on"), o.take(on)},
                                  {QStringLiteral("gain"), o.take(gain)}});
    }
    o.insert(QStringLiteral("inputs"), inputs);
}

} // namespace

QStringList fieldKeys(const model::Block &block, int channel)
{
    // Keys come in the same order channel() fills its object: message, then sub (one pass for
    // messages without subs), then field. "inputs" is appended for every block.
    QStringList keys;
    for (const model::Message &m : block.messages) {
        for (int sub = 0; sub < std::max<int>(1, m.subCount); ++sub) {
            for (const model::Field &f : m.fields) {
                if (fieldOf(f, channel))
                    keys << model::fieldName(m, f, sub);
            }
        }
    }
    keys << QStringLiteral("inputs"); // the mixer's
    return keys;
}

// Channels are typed from 1 and returned from 0, or -1 for "-". "3" on a four-channel block gives
// 2, while "-" on a block without block-wide fields fails toInt and is reported.
std::optional<int> parseChannel(const model::Block &block, const QString &text, QString *error)
{
    const QString t = text.trimmed();
    bool blockWide = false;
    for (const model::Message &m : block.messages) {
        for (const model::Field &f : m.fields)
            blockWide = blockWide || f.isBlockWide();
    }
    if (t == QLatin1String("-") && blockWide)
        return -1;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n < 1 || n > block.channels) {
        *error = QStringLiteral("channel must be a number from 1 to %1%2 for %3, not \"%4\"")
                     .arg(block.channels)
                     .arg(blockWide ? QStringLiteral(" (or -)") : QString(),
                          QLatin1String(block.name), text);
        return std::nullopt;
    }
    return n - 1;
}

QList<int> channelsToRead(const model::Block &block)
{
    QList<int> channels;
    // Starts at -1, so block-wide fields are read first, and keeps only channels that some field
    // belongs to.
    for (int c = -1; c < block.channels; ++c) {
        bool any = false;
        for (const model::Message &m : block.messages) {
            for (const model::Field &f : m.fields)
                any = any || fieldOf(f, c);
        }
        if (any)
            channels << c;
    }
    return channels;
}

std::optional<SetRequest> parseSet(const QString &block, const QString &channel,
                                   const QString &field, const QString &value, QString *error)
{
    const std::optional<model::FieldRef> ref = model::parseName(block, channel, field, error);
    if (!ref)
        return std::nullopt;
    // The value and text are placeholders, filled in below depending on the field's type.
    SetRequest set{*ref, value, 0, {}};
    if (!ref->writable()) {
        *error =
            QStringLiteral("%1 is only reported, it cannot be set").arg(model::formatName(*ref));
        return std::nullopt;
    }
    if (ref->field->type == model::Type::Text) {
        const std::optional<QByteArray> bytes = linkcore::wireText(*ref->block, value);
        set.text = bytes.value_or(QByteArray());
        // A value that cannot be converted and one longer than the field's width give the same
        // error.
        if (!bytes || !model::checkText(*ref->field, set.text)) {
            *error = QStringLiteral("%1 takes at most %2 bytes of %3 text, not \"%4\"")
                         .arg(field)
                         .arg(ref->field->width)
                         .arg(isPresets(*ref->block) ? QStringLiteral("Latin-1")
                                                     : QStringLiteral("the processor's"),
                              value);
            return std::nullopt;
        }
        return set;
    }
    // The first generation's limits are the widest; the processor's own come later.
    const std::optional<double> v = model::parseValue(*ref, value, 1, error);
    if (!v)
        return std::nullopt;
    set.value = *v;
    return set;
}

std::optional<int> readGeneration(CtlLink &link, QString *error)
{
    BlockReader reader(link);
    QString why;
    const auto major = reader.value(model::fieldRef("settings", "arm-version.major"), &why);
    if (!major) {
        *error = QStringLiteral("the firmware version was not reported");
        return std::nullopt;
    }
    // Any major version other than 2 counts as generation 1.
    return major->toInt() == 2 ? 2 : 1;
}

std::optional<QByteArray> BlockReader::report(const model::FieldRef &ref, QString *error)
{
    const QByteArray address = model::requestPayload(ref);
    // The cache key is the frame type, message code and request address, so all fields of one
    // report share a single request within a reader until clear().
    const QByteArray key = QByteArray(1, char(ref.frameType())) + char(ref.message->code) + address;
    if (const auto it = m_reports.constFind(key); it != m_reports.constEnd())
        return *it;
    const auto frame =
        m_link.request(ref.frameClass(), ref.frameType(), ref.message->code, address, address);
    if (!frame) {
        *error =
            QStringLiteral("%1 not reported (%2)").arg(model::formatName(ref), m_link.errorText());
        return std::nullopt;
    }
    const QByteArray &p = frame->payload;
    // Malformed reports are not cached, and the error shows at most their first 24 bytes.
    if (!model::Report::check(*ref.message, reinterpret_cast<const uchar *>(p.constData()),
                              p.size())) {
        *error = QStringLiteral("%1: the processor's report is malformed (%2 bytes: %3)")
                     .arg(model::formatName(ref))
                     .arg(p.size())
                     .arg(QString::fromLatin1(p.left(24).toHex(' ')));
        return std::nullopt;
    }
    m_reports.insert(key, p);
    return p;
}

std::optional<QJsonValue> BlockReader::value(const model::FieldRef &ref, QString *error)
{
    const std::optional<QByteArray> bytes = report(ref, error);
    if (!bytes)
        return std::nullopt;
    // The bytes already passed check in report(), so the result is used without a test.
    const auto r = model::Report::check(
        *ref.message, reinterpret_cast<const uchar *>(bytes->constData()), bytes->size());
    return jsonValue(*ref.block, *ref.field, *r, ref.channel);
}

std::optional<QJsonObject> BlockReader::channel(const model::Block &block, int channel,
                                                QString *error)
{
    // The "channel" key is 1-based, and null for block-wide fields.
    QJsonObject o{
        {QStringLiteral("channel"), channel < 0 ? QJsonValue() : QJsonValue(channel + 1)}};
    for (const model::Message &m : block.messages) {
        for (int sub = 0; sub < std::max<int>(1, m.subCount); ++sub) {
            // Each report is fetched once through its first field that belongs to the channel, and
            // every field of that report is then decoded from it; messages with no such field are
            // skipped.
            const model::Field *first = nullptr;
            for (const model::Field &f : m.fields) {
                if (!first && fieldOf(f, channel))
                    first = &f;
            }
            if (!first)
                continue;
            const std::optional<QByteArray> bytes =
                report(model::FieldRef{&block, &m, first, channel, sub}, error);
            // One failed report aborts the whole read.
            if (!bytes)
                return std::nullopt;
            const auto r = model::Report::check(
                m, reinterpret_cast<const uchar *>(bytes->constData()), bytes->size());
            for (const model::Field &f : m.fields) {
                if (fieldOf(f, channel))
                    o.insert(model::fieldName(m, f, sub), jsonValue(block, f, *r, channel));
            }
        }
    }
    // Only this block is reshaped by mixerInputs.
    if (block.frameClass == proto::ClassModule && block.frameType == 7)
        mixerInputs(o);
    return o;
}

SetOutcome applySet(CtlLink &link, const SetRequest &set, const QByteArray &lockPassword)
{
    SetOutcome out;
    const model::FieldRef &ref = set.ref;
    const model::Block &block = *ref.block;
    int generation = 1;
    // The generation is read from the processor only when the block is not in generation 2 or the
    // field has a reduced range; otherwise 1 is used.
    if (!block.inGeneration(2) || ref.field->reducedRange) {
        const std::optional<int> g = readGeneration(link, &out.error);
        if (!g)
            return out;
        generation = *g;
    }
    if (!block.inGeneration(generation)) {
        out.error = QStringLiteral("this processor has no %1 block").arg(QLatin1String(block.name));
        out.refused = true;
        return out;
    }
    double value = set.value;
    if (ref.field->type != model::Type::Text) {
        // The typed text is parsed again against this generation's limits; parseSet checked only
        // the widest.
        const std::optional<double> v = model::parseValue(ref, set.typed, generation, &out.error);
        if (!v) {
            out.error += QStringLiteral(" on this processor");
            out.refused = true;
            return out;
        }
        value = *v;
    }

    BlockReader reader(link);
    QByteArray payload;
    if (ref.field->type == model::Type::Text) {
        payload = model::setTextPayload(ref, set.text);
    } else if (ref.message->blockSet()) {
        // One set carries the block: send back what the processor holds, one field changed.
        const std::optional<QByteArray> stored = reader.report(ref, &out.error);
        if (!stored)
            return out;
        payload = model::setPayload(ref, value, *stored);
    } else {
        payload = model::setPayload(ref, value);
    }
    // An empty payload means no set could be built for the field; text payloads are exempt.
    if (payload.isEmpty() && ref.field->type != model::Type::Text) {
        out.error = QStringLiteral("%1 cannot be set").arg(model::formatName(ref));
        return out;
    }

    bool opened = false;
    if (isSecurity(block)) {
        // As the security page: open it with the lock password, change, leave.
        const model::FieldRef accessRef = model::fieldRef("security", "access");
        QString why;
        const auto access = reader.value(accessRef, &why);
        if (!access) {
            out.error = QStringLiteral("the security page did not answer (%1)").arg(why);
            return out;
        }
        // When access is already open, no password is sent and the page is not left afterwards,
        // since opened stays false.
        if (!access->toBool()) {
            link.send(proto::ClassSystem, kSecurityGroup, kPageAccess, proto::DirSet, lockPassword);
            // Cleared so that access is asked again rather than answered from the cache.
            reader.clear();
            const auto again = reader.value(accessRef, &why);
            if (!again || !again->toBool()) {
                out.error = QStringLiteral("the security page did not open: lock password refused");
                // locked tells a refused password apart from other failures.
                out.locked = true;
                return out;
            }
            opened = true;
        }
    }
    link.send(ref.frameClass(), ref.frameType(), ref.setCode(), proto::DirSet, payload);
    QString readError;
    // Cleared so the read-back shows values after the set; it rereads the field's whole channel.
    reader.clear();
    out.after = reader.channel(block, ref.channel, &readError);
    // The page is left before any read-back error is reported.
    if (opened)
        link.send(proto::ClassSystem, kSecurityGroup, kPageAccess, proto::DirSet, kLeavePage);
    if (!out.after)
        out.error =
            QStringLiteral("the processor did not report the value back: %1").arg(readError);
    return out;
}

} // namespace ctl

namespace ctl {

// Builds one help line per block: the name padded to 11 columns, then its field names. Fields with
// subs show as subNameN.field, "(-)" marks block-wide fields of channelled blocks, and "*" marks
// fields that cannot be set.
QString helpBlocks()
{
    QStringList lines;
    for (const model::Block &b : model::blocks()) {
        QStringList names;
        QString previousStem;
        for (const model::Message &m : b.messages) {
            for (const model::Field &f : m.fields) {
                QString name = m.subCount ? QStringLiteral("%1N.%2").arg(QLatin1String(m.subName),
                                                                         QLatin1String(f.name))
                                          : QString(QLatin1String(f.name));
                // gain1 ... gain4 read as gainN, in-filter.band1 ... band16 as in-filter.bandN.
                qsizetype digits = name.size();
                // For example, "gain12" strips to the stem "gain" and is shown as "gainN".
                while (digits > 0 && name.at(digits - 1).isDigit())
                    --digits;
                if (digits < name.size()) {
                    const QString stem = name.left(digits);
                    // Only the last stem with digits is remembered, and names without digits leave
                    // it unchanged, so gain1, mute, gain2 shows gainN once.
                    if (stem == previousStem)
                        continue;
                    previousStem = stem;
                    name = stem + QLatin1Char('N');
                }
                if (f.isBlockWide() && b.channels)
                    name += QLatin1String("(-)");
                // Writability is tested on channel 0, sub 0.
                if (!model::FieldRef{&b, &m, &f, 0, 0}.writable())
                    name += QLatin1Char('*');
                names << name;
            }
        }
        // The name is left-aligned in 11 columns, so with the two-space indent and one separator
        // the field list starts at column 14, matching the continuation indent.
        QString line = QStringLiteral("  %1 %2")
                           .arg(QLatin1String(b.name), -11)
                           .arg(names.join(QStringLiteral(", ")));
        // Wrapped at 92 columns under the field list.
        while (line.size() > 92) {
            // Each cut falls at the last space at or before column 92, and the remainder continues
            // indented by 14 spaces.
            const qsizetype cut = line.lastIndexOf(QLatin1Char(' '), 92);
            lines << line.left(cut);
            line = QString(14, QLatin1Char(' ')) + line.mid(cut + 1);
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace ctl
