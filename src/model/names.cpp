// Names: BLOCK CHANNEL FIELD, and the look-ups behind them.
#include "model/model.h"

#include <QStringList>

#include <cstring>

namespace model {

namespace {

// A null table name matches nothing; otherwise the comparison is exact and case-sensitive, byte
// for byte.
bool same(const char *name, QByteArrayView text)
{
    return name && QByteArrayView(name) == text;
}

// "band3.gain" of a message with sub-indexes: sub 2 and the field "gain".
const Field *subField(const Message &m, QByteArrayView name, int *sub)
{
    const QByteArrayView prefix(m.subName);
    if (!name.startsWith(prefix))
        return nullptr;
    // The first dot must come at least one character after the prefix: "band3.gain" has its dot at
    // 5 after a 4-byte prefix and goes on, while "band.gain" (dot at 4) is refused.
    const qsizetype dot = name.indexOf('.');
    if (dot <= prefix.size())
        return nullptr;
    bool ok = false;
    // The characters between prefix and dot are the band counted from 1, so "band16" passes with
    // 16 bands while "band0" and "band17" are refused; toInt also refuses anything that is not a
    // number.
    const int n = name.sliced(prefix.size(), dot - prefix.size()).toByteArray().toInt(&ok);
    if (!ok || n < 1 || n > m.subCount)
        return nullptr;
    // The rest after the dot must equal a field name exactly. A plain name such as "gain" never
    // gets this far in a banded message, because the prefix test fails.
    for (const Field &f : m.fields) {
        if (same(f.name, name.sliced(dot + 1))) {
            if (sub)
                *sub = n - 1;
            return &f;
        }
    }
    return nullptr;
}

// Lists every field of the block for an error text. Banded fields appear once, in the pattern form
// "bandN.gain", not once per band.
QString fieldList(const Block &b)
{
    QStringList names;
    for (const Message &m : b.messages) {
        for (const Field &f : m.fields) {
            names << (m.subCount ? QStringLiteral("%1N.%2").arg(QLatin1String(m.subName),
                                                                QLatin1String(f.name))
                                 : QLatin1String(f.name));
        }
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// Messages are searched in table order and the first one that holds the name wins. sub is written
// only when a banded field matches, so a plain field leaves the caller's value unchanged.
const Field *Block::findField(QByteArrayView name, const Message **message, int *sub) const
{
    for (const Message &m : messages) {
        const Field *found = nullptr;
        if (m.subCount) {
            found = subField(m, name, sub);
        } else {
            // The loop runs to the end of the message, so if one message holds equal names, the
            // last one is kept.
            for (const Field &f : m.fields) {
                if (same(f.name, name))
                    found = &f;
            }
        }
        if (found) {
            if (message)
                *message = &m;
            return found;
        }
    }
    return nullptr;
}

// A type of 0 accepts any frame type. Otherwise the message's own type counts, or the block's when
// the message has none. The settings block needs this, because its codes 1 and 2 exist both in its
// own group and, as labels, in type 3.
const Message *Block::findMessage(quint8 code, quint8 type) const
{
    for (const Message &m : messages) {
        if (m.code == code && (type == 0 || frameTypeOf(m) == type))
            return &m;
    }
    return nullptr;
}

const Action *Block::findAction(QByteArrayView name) const
{
    for (const Action &a : actions) {
        if (same(a.name, name))
            return &a;
    }
    return nullptr;
}

const Block *findBlock(QByteArrayView name)
{
    for (const Block &b : blocks()) {
        if (same(b.name, name))
            return &b;
    }
    return nullptr;
}

const Block *blockOf(quint8 frameClass, quint8 frameType)
{
    // The first block in table order with this class and any message of this frame type wins.
    // Settings is also found for class 2, type 3, through its label messages.
    for (const Block &b : blocks()) {
        if (b.frameClass != frameClass)
            continue;
        for (const Message &m : b.messages) {
            if (b.frameTypeOf(m) == frameType)
                return &b;
        }
    }
    return nullptr;
}

FieldRef fieldRef(QByteArrayView blockName, QByteArrayView fieldName, int channel, int sub)
{
    // An unknown block gives an empty ref. An unknown field leaves block set but field null, which
    // isValid() still reports as invalid.
    FieldRef ref;
    ref.block = findBlock(blockName);
    if (!ref.block)
        return {};
    ref.field = ref.block->findField(fieldName, &ref.message);
    // A block-wide field always gets channel -1. Otherwise channel and sub are taken as given:
    // neither is range-checked, and no band is read from the name.
    ref.channel = ref.field && ref.field->isBlockWide() ? -1 : channel;
    ref.sub = sub;
    return ref;
}

std::optional<FieldRef> parseName(const QString &blockName, const QString &channel,
                                  const QString &fieldName, QString *error)
{
    const auto refuse = [&](const QString &why) -> std::optional<FieldRef> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    FieldRef ref;
    // Names are compared as Latin-1 bytes, exactly and case-sensitively.
    ref.block = findBlock(blockName.toLatin1());
    if (!ref.block) {
        QStringList names;
        for (const Block &b : blocks())
            names << QLatin1String(b.name);
        return refuse(QStringLiteral("unknown block \"%1\" (one of %2)")
                          .arg(blockName, names.join(QStringLiteral(", "))));
    }
    // Here findField also fills sub, so "band3.gain" yields sub 2.
    ref.field = ref.block->findField(fieldName.toLatin1(), &ref.message, &ref.sub);
    if (!ref.field)
        return refuse(QStringLiteral("%1 has no field \"%2\" (fields: %3)")
                          .arg(QLatin1String(ref.block->name), fieldName, fieldList(*ref.block)));
    const QString ch = channel.trimmed();
    // Block-wide fields accept only "-" as the channel, after trimming.
    if (ref.field->isBlockWide()) {
        if (ch != QLatin1String("-"))
            return refuse(QStringLiteral("%1 %2 belongs to the whole block: give - as the "
                                         "channel, not \"%3\"")
                              .arg(QLatin1String(ref.block->name), fieldName, channel));
        ref.channel = -1;
        return ref;
    }
    bool ok = false;
    const int n = ch.toInt(&ok);
    // The range is the field's own channel count, not the block's. For example, "gate 2 threshold"
    // gives n = 2, which lies within 1 to 4 and is stored as channel 1.
    if (!ok || n < 1 || n > ref.field->channels)
        return refuse(QStringLiteral("channel must be a number from 1 to %1 for %2, not \"%3\"")
                          .arg(ref.field->channels)
                          .arg(QLatin1String(ref.block->name), channel));
    ref.channel = n - 1;
    return ref;
}

std::optional<FieldRef> parseName(const QString &name, QString *error)
{
    // Runs of spaces count as one separator, so "gate  2 threshold" still splits into three parts.
    const QStringList parts = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 3) {
        if (error)
            *error = QStringLiteral("a name is BLOCK CHANNEL FIELD, not \"%1\"").arg(name);
        return std::nullopt;
    }
    return parseName(parts.at(0), parts.at(1), parts.at(2), error);
}

QString fieldName(const Message &m, const Field &f, int sub)
{
    if (!m.subCount)
        return QLatin1String(f.name);
    // sub 2 gives "band3.gain", because the name counts bands from 1.
    return QStringLiteral("%1%2.%3")
        .arg(QLatin1String(m.subName))
        .arg(sub + 1)
        .arg(QLatin1String(f.name));
}

QString formatName(const FieldRef &ref)
{
    if (!ref.isValid())
        return {};
    // The inverse of parseName: channel -1 prints as "-" and channel 1 as "2".
    const QString channel =
        ref.channel < 0 ? QStringLiteral("-") : QString::number(ref.channel + 1);
    const QString field = fieldName(*ref.message, *ref.field, ref.sub);
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(ref.block->name), channel, field);
}

} // namespace model
