/*
 * Maps the history's keys (module, parameter code, address bytes) onto the description's blocks,
 * messages and fields, and back again for sets, requests and change-log text. moduleBlock finds a
 * block by module id, keptMessage keeps only messages with a Whole or Crosspoint set that are not
 * reported PerChannel, and resolve checks a key against such a message. ofSet splits an outgoing
 * set into keyed fields: crosspoint sets are parsed here, and the others are checked as reports.
 * setPayload, requestPayload, fieldName and valueText all start from resolve. The two text tables
 * are matched by block name and by the message's first field name.
 */
#include "setfields.h"

#include "protocol/frame.h"
#include "protocol/payload.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace setfields {
namespace {

// What the change log calls a block and which side its channels are on.
struct BlockText {
    // Must equal the description's Block::name exactly; when nothing matches, blockName shows the
    // module number and channelText uses 'O'.
    const char *block; // the description's name
    const char *title;
    char side; // 'I' inputs, 'O' outputs
};
constexpr BlockText kBlockTexts[] = {
    {"in-level", QT_TRANSLATE_NOOP("ChangeLog", "In Level"), 'I'},
    {"gate", QT_TRANSLATE_NOOP("ChangeLog", "Gate"), 'I'},
    {"feedback", QT_TRANSLATE_NOOP("ChangeLog", "Feedback"), 'I'},
    {"in-filter", QT_TRANSLATE_NOOP("ChangeLog", "In Filter"), 'I'},
    {"in-limiter", QT_TRANSLATE_NOOP("ChangeLog", "In Limiter"), 'I'},
    {"in-delay", QT_TRANSLATE_NOOP("ChangeLog", "In Delay"), 'I'},
    {"mixer", QT_TRANSLATE_NOOP("ChangeLog", "Mixer"), 'O'},
    {"generator", QT_TRANSLATE_NOOP("ChangeLog", "Generator"), 'O'},
    {"out-level", QT_TRANSLATE_NOOP("ChangeLog", "Out Level"), 'O'},
    {"out-filter", QT_TRANSLATE_NOOP("ChangeLog", "Out Filter"), 'O'},
    {"out-limiter", QT_TRANSLATE_NOOP("ChangeLog", "Out Limiter"), 'O'},
    {"out-delay", QT_TRANSLATE_NOOP("ChangeLog", "Out Delay"), 'O'},
};

// What the change log calls the field of a message, and how its value reads: %1, %2, ...
// are the message's fields in order (a block set shows them all), each as a plain number,
// "on" or "off"; no format shows the value alone.
struct FieldText {
    // Compared with sideless(name), so one entry serves both the in- and out- version of a block.
    const char *block; // the description's block name without "in-"/"out-"
    const char *field; // the message's first field
    const char *name;  // %1: the band or the mixer input
    // nullptr means no format: valueText falls back to "%1" and shows the value alone.
    const char *value;
};
// Shared by high-pass and low-pass; %1..%4 take that message's four fields in order.
constexpr const char *kPassValue = QT_TRANSLATE_NOOP("ChangeLog", "%1, type %2, slope %3, %4 Hz");
constexpr FieldText kFieldTexts[] = {
    {"level", "mute", QT_TRANSLATE_NOOP("ChangeLog", "mute"), nullptr},
    {"level", "gain", QT_TRANSLATE_NOOP("ChangeLog", "gain"),
     QT_TRANSLATE_NOOP("ChangeLog", "%1 dB")},
    {"level", "invert", QT_TRANSLATE_NOOP("ChangeLog", "invert"), nullptr},
    {"level", "group", QT_TRANSLATE_NOOP("ChangeLog", "group"), nullptr},
    {"level", "calibration", QT_TRANSLATE_NOOP("ChangeLog", "calibration"),
     QT_TRANSLATE_NOOP("ChangeLog", "%1 dB")},
    {"gate", "enable", QT_TRANSLATE_NOOP("ChangeLog", "gate"),
     QT_TRANSLATE_NOOP("ChangeLog", "%1, %2 dB, attack %3 ms, release %4 ms")},
    {"feedback", "enable", QT_TRANSLATE_NOOP("ChangeLog", "feedback suppressor"), nullptr},
    {"filter", "high-pass.enable", QT_TRANSLATE_NOOP("ChangeLog", "high-pass"), kPassValue},
    {"filter", "low-pass.enable", QT_TRANSLATE_NOOP("ChangeLog", "low-pass"), kPassValue},
    {"filter", "enable", QT_TRANSLATE_NOOP("ChangeLog", "band %1"),
     QT_TRANSLATE_NOOP("ChangeLog", "%1, type %2, %3 Hz, %4 dB, Q step %5")},
    {"limiter", "enable", QT_TRANSLATE_NOOP("ChangeLog", "limiter"),
     QT_TRANSLATE_NOOP("ChangeLog", "%1, %2 dB, 1:%3, attack %4 ms, release %5 ms")},
    {"delay", "delay", QT_TRANSLATE_NOOP("ChangeLog", "delay"),
     QT_TRANSLATE_NOOP("ChangeLog", "%1 ms")},
    {"mixer", "on1", QT_TRANSLATE_NOOP("ChangeLog", "I%1 mix"), nullptr},
    {"mixer", "gain1", QT_TRANSLATE_NOOP("ChangeLog", "I%1 mix gain"),
     QT_TRANSLATE_NOOP("ChangeLog", "%1 dB")},
    {"generator", "output", QT_TRANSLATE_NOOP("ChangeLog", "generator"), nullptr},
    {"generator", "frequency", QT_TRANSLATE_NOOP("ChangeLog", "frequency"),
     QT_TRANSLATE_NOOP("ChangeLog", "%1 Hz")},
    {"generator", "waveform", QT_TRANSLATE_NOOP("ChangeLog", "source"), nullptr},
    {"generator", "gain", QT_TRANSLATE_NOOP("ChangeLog", "gain"),
     QT_TRANSLATE_NOOP("ChangeLog", "%1 dB")},
    {"generator", "mute", QT_TRANSLATE_NOOP("ChangeLog", "mute"), nullptr},
};

// The module blocks of the description by module id.
const model::Block *moduleBlock(quint8 module)
{
    // The table is built once, on the first call. Only module-class blocks enter, indexed by
    // frameType. Ids with no block stay nullptr because the array is value-initialised.
    static const auto byId = [] {
        std::array<const model::Block *, 256> t{};
        for (const model::Block &b : model::blocks()) {
            if (b.frameClass == proto::ClassModule)
                t[b.frameType] = &b;
        }
        return t;
    }();
    // module is a quint8, so the index is always inside the 256 entries.
    return byId[module];
}

// The history keeps what is set field by field (or a block, or crosspoints) and reported
// with the channel first or for the whole block; meters, lists and actions are not fields.
const model::Message *keptMessage(quint8 module, quint8 code)
{
    const model::Block *b = moduleBlock(module);
    const model::Message *m = b ? b->findMessage(code) : nullptr;
    // Per-channel reports (meters and the like) and messages whose set is neither a whole block
    // nor a crosspoint are not history fields.
    if (!m || m->shape == model::ReportShape::PerChannel)
        return nullptr;
    return m->set == model::SetShape::Whole || m->set == model::SetShape::Crosspoint ? m : nullptr;
}

// A key in the description's terms.
struct Resolved {
    const model::Block *block = nullptr;
    const model::Message *message = nullptr;
    const model::Field *field = nullptr; // a block set's first field
    int channel = -1;
    // The band, taken from the second address byte of a non-crosspoint key; otherwise 0.
    int sub = 0;

    model::FieldRef ref() const { return {block, message, field, channel, sub}; }
    // A block set's value is the whole report after its address bytes.
    bool whole() const { return message->blockSet(); }
    // A block set with reportLength 10 and addressBytes 1 has a 9-byte value; a single field has
    // its own width.
    qsizetype valueSize() const
    {
        return whole() ? message->reportLength - message->addressBytes : field->width;
    }
};

std::optional<Resolved> resolve(const Key &key)
{
    Resolved r;
    r.message = keptMessage(key.module, key.code);
    if (!r.message)
        return std::nullopt;
    const model::Message &m = *r.message;
    r.block = moduleBlock(key.module);
    const bool crosspoint = m.set == model::SetShape::Crosspoint;
    // A key must carry exactly this many address bytes: 2 for a crosspoint (output, input), the
    // message's own count for channel-first reports, and 0 for block-wide ones.
    const int addressBytes = crosspoint                                    ? 2
                             : m.shape == model::ReportShape::ChannelFirst ? m.addressBytes
                                                                           : 0;
    if (key.length != addressBytes ||
        (addressBytes > 0 && key.address[0] >= m.fields.front().channels))
        return std::nullopt;
    r.channel = key.channel();
    if (crosspoint) {
        // The crosspoint field is the one whose index equals the input byte; if several match, the
        // last one wins.
        for (const model::Field &f : m.fields) {
            if (f.index == key.address[1])
                r.field = &f;
        }
        if (!r.field)
            return std::nullopt;
        return r;
    }
    if (addressBytes == 2) {
        // The second byte is a band and must be below subCount.
        if (key.address[1] >= m.subCount)
            return std::nullopt;
        r.sub = key.address[1];
    }
    // Outside crosspoints, the first field stands for the message: either the single field or the
    // block set.
    r.field = &m.fields.front();
    return r;
}

QString translated(const char *text)
{
    return QCoreApplication::translate("ChangeLog", text);
}

QByteArrayView sideless(const char *block)
{
    // "in-filter" becomes "filter", "out-delay" becomes "delay", and "mixer" stays as it is.
    const QByteArrayView name(block);
    if (name.startsWith("in-"))
        return name.sliced(3);
    return name.startsWith("out-") ? name.sliced(4) : name;
}

const BlockText *blockText(quint8 module)
{
    const model::Block *b = moduleBlock(module);
    for (const BlockText &t : kBlockTexts) {
        if (b && QByteArrayView(t.block) == QByteArrayView(b->name))
            return &t;
    }
    return nullptr;
}

const FieldText *fieldText(const Resolved &r)
{
    // For example, "out-limiter" with first field "enable" finds the limiter entry.
    const QByteArrayView block = sideless(r.block->name);
    const QByteArrayView first(r.message->fields.front().name);
    for (const FieldText &t : kFieldTexts) {
        if (block == QByteArrayView(t.block) && first == QByteArrayView(t.field))
            return &t;
    }
    return nullptr;
}

QString onOff(bool on)
{
    return on ? QCoreApplication::translate("ChangeLog", "on")
              : QCoreApplication::translate("ChangeLog", "off");
}

// Levels read in tenths of a dB, as the panels show them; other reals to their step.
int decimals(const model::Field &f)
{
    // Every dB field shows one decimal, whatever its step.
    if (QByteArrayView(f.unit).startsWith("dB"))
        return 1;
    int n = 0;
    // Counts decimals from the step: 0.01 gives n=1, then n=2, after which the step is about 1.0
    // and the loop stops. The 0.999 bound absorbs the rounding of repeated multiplication. A step
    // of 0 or of 1 and above gives 0 decimals; the cap is 6.
    for (double step = f.limits.step; step > 0 && step < 0.999 && n < 6; step *= 10)
        ++n;
    return n;
}

// One field's value as a plain number, "on" or "off".
QString plainValue(const model::Field &f, const uchar *at)
{
    const double v = model::readNumber(f, at);
    if (f.type == model::Type::Bool)
        return onOff(v != 0);
    // Non-float encodings are shown as whole numbers, truncated through qint64.
    if (f.encoding != model::Encoding::F32)
        return QString::number(qint64(v));
    return QString::number(v, 'f', decimals(f));
}

bool finite(const model::Field &f, const uchar *at)
{
    // Only F32 fields are checked, and only their first four bytes are read.
    return f.encoding != model::Encoding::F32 || std::isfinite(proto::bitsFloat(proto::getU32(at)));
}

// [output][one or more inputs][value]: each input's crosspoint gets the value.
QList<Field> crosspoints(quint8 module, const model::Message &m, const QByteArray &payload)
{
    QList<Field> fields;
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    const qsizetype n = payload.size();
    const model::Field &first = m.fields.front();
    const qsizetype width = first.width;
    // Layout [output][inputs...][value] needs at least one input and at most one per field. With 8
    // fields of width 4, n must lie between 6 and 13. The output byte and a finite value are
    // checked before anything is keyed.
    if (n < 2 + width || n > 1 + qsizetype(m.fields.size()) + width || p[0] >= first.channels ||
        !finite(first, p + n - width))
        return fields;
    // The trailing value is shared by every input listed.
    const QByteArray value = payload.right(width);
    // Each input byte yields the fields with that index; unknown bytes add nothing, and a repeated
    // byte adds its entry again.
    for (qsizetype k = 1; k < n - width; ++k) {
        for (const model::Field &f : m.fields) {
            if (f.index == p[k])
                fields.append({Key{module, m.code, 2, {p[0], f.index}}, value});
        }
    }
    return fields;
}

} // namespace

std::optional<model::Report> keptReport(quint8 module, quint8 code, const uchar *payload,
                                        quint16 length)
{
    const model::Message *m = keptMessage(module, code);
    return m ? model::Report::check(*m, payload, length) : std::nullopt;
}

QList<Field> ofSet(quint8 module, quint8 code, const QByteArray &payload)
{
    const model::Message *m = keptMessage(module, code);
    if (!m)
        return {};
    // A crosspoint set lists several inputs before one value, unlike its report, so it is parsed
    // on its own.
    if (m->set == model::SetShape::Crosspoint)
        return crosspoints(module, *m, payload);
    // A set of one field or one block has the layout of its report.
    const std::optional<model::Report> report = model::Report::check(
        *m, reinterpret_cast<const uchar *>(payload.constData()), payload.size());
    // A malformed set yields no fields, the same as an action.
    if (!report)
        return {};
    QList<Field> fields;
    forEachField(module, *report, [&fields](const Key &key, QByteArrayView value) {
        fields.append({key, value.toByteArray()});
    });
    return fields;
}

QByteArray setPayload(const Key &key, const QByteArray &value)
{
    const std::optional<Resolved> r = resolve(key);
    if (!r || value.size() != r->valueSize())
        return {};
    // For a block set, stored rebuilds the report layout (address bytes, then the value). Field
    // offsets count from the report's start, so the first field is read at base + offset and the
    // writer re-emits the block from stored.
    if (r->whole()) {
        // The block goes back as kept: the description writes it with its first field as is.
        const QByteArray stored = key.addressBytes() + value;
        const auto *base = reinterpret_cast<const uchar *>(stored.constData());
        return model::setPayload(r->ref(), model::readNumber(*r->field, base + r->field->offset),
                                 stored);
    }
    // A single field's value bytes begin with the field itself, so they are read from their start.
    return model::setPayload(
        r->ref(), model::readNumber(*r->field, reinterpret_cast<const uchar *>(value.constData())));
}

bool isBlockWide(quint8 module, quint8 code)
{
    const model::Message *m = keptMessage(module, code);
    return m && m->fields.front().isBlockWide();
}

QList<Key> channelFields(quint8 module, int channel)
{
    QList<Key> keys;
    const model::Block *b = moduleBlock(module);
    // Channels outside the block's channel count give no keys.
    if (!b || channel < 0 || channel >= b->channels)
        return keys;
    const auto ch = quint8(channel);
    for (const model::Message &m : b->messages) {
        // Only the message keptMessage resolves for its own code counts. Block-wide messages have
        // no channel, so they are skipped.
        if (keptMessage(module, m.code) != &m || m.shape != model::ReportShape::ChannelFirst)
            continue;
        if (m.set == model::SetShape::Crosspoint) {
            // A mixer output gives one key per input crosspoint.
            for (const model::Field &f : m.fields)
                keys.append({module, m.code, 2, {ch, f.index}});
            continue;
        }
        // max(1, subCount) gives messages without bands one key with sub 0. A length of 1 leaves
        // that second byte unused.
        for (int sub = 0; sub < std::max<int>(1, m.subCount); ++sub)
            keys.append({module, m.code, m.addressBytes, {ch, quint8(sub)}});
    }
    return keys;
}

QByteArray requestPayload(const Key &key)
{
    const std::optional<Resolved> r = resolve(key);
    return r ? model::requestPayload(r->ref()) : QByteArray();
}

QString blockName(quint8 module)
{
    const BlockText *t = blockText(module);
    return t ? translated(t->title) : QString::number(module);
}

QString channelText(const Key &key)
{
    // Length 0 is a block-wide field, which has no channel to show.
    if (key.length == 0)
        return {};
    const BlockText *t = blockText(key.module);
    // An input block with address[0] = 1 gives "I2"; channels are shown counting from 1.
    return QStringLiteral("%1%2").arg(QLatin1Char(t ? t->side : 'O')).arg(key.address[0] + 1);
}

QString fieldName(const Key &key)
{
    const std::optional<Resolved> r = resolve(key);
    // A key that does not resolve is named by its code, for example "code 17".
    if (!r)
        return QCoreApplication::translate("ChangeLog", "code %1").arg(key.code);
    const FieldText *t = fieldText(*r);
    // Fields without a table entry take the description's own name, including the band.
    if (!t)
        return model::fieldName(*r->message, *r->field, r->sub);
    const QString name = translated(t->name);
    // With two address bytes, %1 is the band or mixer input counted from 1: address[1] = 2 gives
    // "band 3".
    return key.length == 2 ? name.arg(key.address[1] + 1) : name;
}

QString valueText(const Key &key, const QByteArray &value)
{
    if (value.isEmpty())
        return {};
    const std::optional<Resolved> r = resolve(key);
    if (!r || value.size() != r->valueSize())
        return QString::fromLatin1(value.toHex(' '));
    const FieldText *t = fieldText(*r);
    QString text = t && t->value ? translated(t->value) : QStringLiteral("%1");
    const auto *v = reinterpret_cast<const uchar *>(value.constData());
    if (!r->whole())
        return text.arg(plainValue(*r->field, v));
    for (const model::Field &f : r->message->fields)
        text = text.arg(plainValue(f, v + f.offset - r->message->addressBytes));
    return text;
}

} // namespace setfields
