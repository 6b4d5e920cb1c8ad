// The description as JSON for tools and as text for people.
#include "model/model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

namespace model {

namespace {

// The empty string is returned only for a value outside the enum.
const char *typeName(Type t)
{
    switch (t) {
    case Type::Float:
        return "float";
    case Type::Int:
        return "int";
    case Type::Bool:
        return "bool";
    case Type::Enum:
        return "enum";
    case Type::Text:
        return "text";
    }
    return "";
}

// A text field carries its width: a width of 16 gives "text:16".
QString encodingName(const Field &f)
{
    switch (f.encoding) {
    case Encoding::F32:
        return QStringLiteral("f32le");
    case Encoding::U8:
        return QStringLiteral("u8");
    case Encoding::I8:
        return QStringLiteral("i8");
    case Encoding::U16:
        return QStringLiteral("u16le");
    case Encoding::U32:
        return QStringLiteral("u32le");
    case Encoding::Text:
        return QStringLiteral("text:%1").arg(f.width);
    }
    return {};
}

const char *setName(SetShape s)
{
    switch (s) {
    case SetShape::Whole:
        return "whole";
    case SetShape::Crosspoint:
        return "crosspoint";
    case SetShape::ChannelValue:
        return "channel-value";
    case SetShape::ReadOnly:
        return "read-only";
    }
    return "";
}

const char *shapeName(ReportShape s)
{
    switch (s) {
    case ReportShape::ChannelFirst:
        return "channel-first";
    case ReportShape::PerChannel:
        return "per-channel";
    case ReportShape::BlockWide:
        return "block-wide";
    }
    return "";
}

// Where the value sits in the set payload.
int setOffset(const Message &m, const Field &f)
{
    // A crosspoint set places the value after two leading bytes, and a channel-value set after its
    // channel byte unless the field is block-wide. Read-only fields give -1.
    switch (m.set) {
    case SetShape::Whole:
        return f.offset;
    case SetShape::Crosspoint:
        return 2;
    case SetShape::ChannelValue:
        return f.isBlockWide() ? 0 : 1;
    case SetShape::ReadOnly:
        break;
    }
    return -1;
}

// Builds one JSON object for one field at one sub index. Whether the field is writable comes from
// the FieldRef, and a field that is not writable reports its set shape as "read-only".
QJsonObject fieldJson(const Block &b, const Message &m, const Field &f, int sub)
{
    const FieldRef ref{&b, &m, &f, 0, sub};
    QJsonObject o{{QStringLiteral("name"), fieldName(m, f, sub)},
                  {QStringLiteral("type"), QLatin1String(typeName(f.type))},
                  {QStringLiteral("unit"), QString::fromUtf8(f.unit)},
                  {QStringLiteral("channels"), f.channels},
                  {QStringLiteral("code"), m.code},
                  {QStringLiteral("offset"), f.offset},
                  {QStringLiteral("encoding"), encodingName(f)},
                  {QStringLiteral("report_shape"), QLatin1String(shapeName(m.shape))},
                  {QStringLiteral("writable"), ref.writable()},
                  {QStringLiteral("set"),
                   QLatin1String(setName(ref.writable() ? m.set : SetShape::ReadOnly))},
                  {QStringLiteral("meaning"), QLatin1String(m.meaning)}};
    // Messages whose report may be longer than stated give a null exact length and a minimum
    // length instead.
    if (m.atLeast) {
        o.insert(QStringLiteral("report_length"), QJsonValue::Null);
        o.insert(QStringLiteral("report_min_length"), m.reportLength);
    } else {
        o.insert(QStringLiteral("report_length"), m.reportLength);
    }
    // Stride is written only where per-channel records repeat and the field is tied to a channel.
    if (m.shape == ReportShape::PerChannel && !f.isBlockWide())
        o.insert(QStringLiteral("stride"), m.stride);
    // A sub index is written only for messages with two address bytes.
    if (m.addressBytes == 2)
        o.insert(QStringLiteral("sub_index"), sub);
    // The frame type is written only when the message overrides its block's type.
    if (b.frameTypeOf(m) != b.frameType)
        o.insert(QStringLiteral("frame_type"), b.frameTypeOf(m));
    if (ref.writable()) {
        o.insert(QStringLiteral("set_code"), ref.setCode());
        o.insert(QStringLiteral("set_offset"), setOffset(m, f));
        if (m.set == SetShape::Crosspoint)
            o.insert(QStringLiteral("set_index"), f.index);
        if (m.blockSet())
            o.insert(QStringLiteral("block_set"), true);
    }
    switch (f.type) {
    case Type::Enum: {
        QJsonArray values;
        for (const char *v : f.values)
            values.append(QLatin1String(v));
        o.insert(QStringLiteral("values"), values);
        break;
    }
    case Type::Text:
        o.insert(QStringLiteral("max_length"), f.width);
        break;
    case Type::Float:
    case Type::Int:
    case Type::Bool:
        o.insert(QStringLiteral("min"), decimalNumber(f, f.limits.min));
        o.insert(QStringLiteral("max"), decimalNumber(f, f.limits.max));
        o.insert(QStringLiteral("step"), f.limits.step);
        break;
    }
    // A per-sub factory value is used when subFactory has an entry for this sub. For example, with
    // two entries, sub 3 falls back to f.factory.
    if (f.type != Type::Text) {
        const bool perSub = !f.subFactory.empty() && size_t(sub) < f.subFactory.size();
        o.insert(QStringLiteral("factory"),
                 decimalNumber(f, perSub ? f.subFactory[size_t(sub)] : f.factory));
    }
    if (f.countsFromOne)
        o.insert(QStringLiteral("none"), 0);
    // Lists the second-generation limits for each channel, numbered from 1.
    if (f.reducedRange) {
        QJsonArray reduced;
        for (int ch = 0; ch < f.channels; ++ch) {
            const Limits l = limitsOf(f, ch, 2);
            reduced.append(QJsonObject{{QStringLiteral("channel"), ch + 1},
                                       {QStringLiteral("max"), l.max},
                                       {QStringLiteral("step"), l.step}});
        }
        o.insert(QStringLiteral("generation2"), reduced);
    }
    if (f.hundredths)
        o.insert(QStringLiteral("quantum"), 0.01);
    return o;
}

} // namespace

// Produces one object per block under "blocks". Each block lists the generations from 1 to
// kGenerations that contain it, and security_item and actions are added only when present.
QByteArray describeJson()
{
    QJsonArray out;
    for (const Block &b : blocks()) {
        QJsonArray fields;
        for (const Message &m : b.messages) {
            // Fields are repeated for each sub index, at least once: subCount 0 gives one pass
            // with sub 0, and subCount 4 gives subs 0 to 3.
            for (int sub = 0; sub < std::max<int>(1, m.subCount); ++sub) {
                for (const Field &f : m.fields)
                    fields.append(fieldJson(b, m, f, sub));
            }
        }
        QJsonArray generations;
        for (int g = 1; g <= kGenerations; ++g) {
            if (b.inGeneration(g))
                generations.append(g);
        }
        QJsonArray actions;
        for (const Action &a : b.actions)
            actions.append(QJsonObject{{QStringLiteral("name"), QLatin1String(a.name)},
                                       {QStringLiteral("code"), a.code},
                                       {QStringLiteral("payload"), QLatin1String(a.payload)}});
        QJsonObject o{{QStringLiteral("name"), QLatin1String(b.name)},
                      {QStringLiteral("channels"), b.channels},
                      {QStringLiteral("frame_class"), b.frameClass},
                      {QStringLiteral("frame_type"), b.frameType},
                      {QStringLiteral("generations"), generations},
                      {QStringLiteral("meaning"), QLatin1String(b.meaning)},
                      {QStringLiteral("fields"), fields}};
        if (b.securityItem)
            o.insert(QStringLiteral("security_item"), b.securityItem);
        if (!actions.isEmpty())
            o.insert(QStringLiteral("actions"), actions);
        out.append(o);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("blocks"), out}}).toJson();
}

// Writes a header line per block, then one line per field (not repeated per sub index), then one
// line per action, each field and action line indented by two spaces.
QString describeText()
{
    QStringList lines;
    for (const Block &b : blocks()) {
        const QString channels =
            b.channels ? QStringLiteral("channels 1-%1").arg(b.channels) : QStringLiteral("-");
        QString head = QStringLiteral("%1 (%2): %3")
                           .arg(QLatin1String(b.name), channels, QLatin1String(b.meaning));
        // Blocks missing from generation 2 are tagged.
        if (!b.inGeneration(2))
            head += QStringLiteral(" [first generation only]");
        lines << head;
        for (const Message &m : b.messages) {
            for (const Field &f : m.fields) {
                const FieldRef ref{&b, &m, &f, 0, 0};
                // For example, a subName of "band", a field "gain" and a subCount of 8 give
                // "bandN.gain (N 1-8)".
                const QString name = m.subCount
                                         ? QStringLiteral("%1N.%2 (N 1-%3)")
                                               .arg(QLatin1String(m.subName), QLatin1String(f.name))
                                               .arg(m.subCount)
                                         : QString(QLatin1String(f.name));
                QString what;
                switch (f.type) {
                case Type::Bool:
                    what = QStringLiteral("on|off");
                    break;
                case Type::Enum: {
                    QStringList values;
                    for (const char *v : f.values)
                        values << QLatin1String(v);
                    // Enums with more than eight values are shortened to their first and last
                    // value.
                    what = values.size() > 8
                               ? QStringLiteral("%1 ... %2").arg(values.first(), values.last())
                               : values.join(QLatin1Char('|'));
                    break;
                }
                case Type::Text:
                    what = QStringLiteral("text, up to %1 bytes").arg(f.width);
                    break;
                case Type::Float:
                case Type::Int:
                    // The limits are printed in their shortest exact form.
                    what = QStringLiteral("%1 to %2")
                               .arg(decimalNumber(f, f.limits.min), 0, 'g',
                                    QLocale::FloatingPointShortest)
                               .arg(decimalNumber(f, f.limits.max), 0, 'g',
                                    QLocale::FloatingPointShortest);
                    if (f.countsFromOne)
                        what += QStringLiteral(" (0: none)");
                    if (*f.unit)
                        what += QLatin1Char(' ') + QString::fromUtf8(f.unit);
                    if (f.type == Type::Int)
                        what += QStringLiteral(", whole");
                    break;
                }
                if (f.reducedRange)
                    what += QStringLiteral(" (second generation: outputs 1-4 to 218, 5-8 to 148)");
                QString where;
                // Block-wide fields show "-" for channel, and fields covering fewer channels than
                // their block show their own range.
                if (f.isBlockWide())
                    where = QStringLiteral(" [channel -]");
                else if (f.channels != b.channels)
                    where = QStringLiteral(" [channels 1-%1]").arg(f.channels);
                if (!ref.writable())
                    where += QStringLiteral(" [read-only]");
                // A width of -24 left-aligns the name, padded to 24 characters.
                lines << QStringLiteral("  %1 %2%3").arg(name, -24).arg(what, where);
            }
        }
        for (const Action &a : b.actions)
            lines << QStringLiteral("  action %1: %2")
                         .arg(QLatin1String(a.name), QLatin1String(a.payload));
    }
    // Ends with a newline after the last line.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace model
