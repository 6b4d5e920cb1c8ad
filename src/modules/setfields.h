#pragma once

#include "model/model.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The fields of the processor's blocks as the history of edits and the change log keep them,
// read from the description (src/model): a set of one field, of a whole block (gate, limiter,
// filter pass or band) or of a mixer row, and a report of one field or a whole mixer row, all
// meet on the same keys. A block set is one field whose value is the whole block.
namespace setfields {

// One field: module id, parameter code and up to two address bytes (channel, then band or
// mixer input), as its set and report carry them.
struct Key {
    quint8 module = 0;
    quint8 code = 0;
    quint8 length = 0; // address bytes in use: 0 (the whole block), 1 or 2
    std::array<quint8, 2> address{};

    // The channel of the field (output for the mixer), -1 for a block-wide field.
    int channel() const { return length > 0 ? address[0] : -1; }
    QByteArray addressBytes() const
    {
        return QByteArray(reinterpret_cast<const char *>(address.data()), length);
    }
    Key withChannel(quint8 channel) const
    {
        Key k = *this;
        if (k.length > 0)
            k.address[0] = channel;
        return k;
    }
    friend bool operator==(const Key &a, const Key &b)
    {
        return a.module == b.module && a.code == b.code && a.length == b.length &&
               a.address == b.address;
    }
};

inline size_t qHash(const Key &k, size_t seed = 0)
{
    const quint32 v = quint32(k.module) | quint32(k.code) << 8 | quint32(k.address[0]) << 16 |
                      quint32(k.address[1]) << 24;
    return ::qHash(v ^ (quint32(k.length) << 30), seed);
}

struct Field {
    Key key;
    QByteArray value; // the field's bytes as a report carries them (a block: all after the address)
};

// The fields a set writes; payload as it goes out ([channel][value], or the value alone for
// a block-wide field). Empty for sets that are actions (copy, reset) or malformed.
QList<Field> ofSet(quint8 module, quint8 code, const QByteArray &payload);

// A report of a field the history keeps, checked whole by the description (length, channel,
// band, finite floats); nothing for meters, unknown codes and malformed reports.
std::optional<model::Report> keptReport(quint8 module, quint8 code, const uchar *payload,
                                        quint16 length);
// The key of a field of a checked report (a crosspoint's input for the mixer).
inline Key keyOf(quint8 module, const model::Report &report, const model::Field &field)
{
    const model::Message &m = report.message();
    Key k{module, m.code, 0, {}};
    if (m.shape == model::ReportShape::ChannelFirst) {
        k.length = m.addressBytes;
        k.address[0] = quint8(report.channel());
        k.address[1] = quint8(report.sub());
    }
    if (m.set == model::SetShape::Crosspoint) {
        k.length = 2;
        k.address[1] = field.index;
    }
    return k;
}
// Calls fn(key, value bytes) for each field of a checked report; the bytes are the
// payload's own, nothing is copied: reports arrive many times a second.
template <typename Fn> void forEachField(quint8 module, const model::Report &report, Fn &&fn)
{
    const model::Message &m = report.message();
    const QByteArrayView bytes = report.bytes();
    if (m.set == model::SetShape::Crosspoint) {
        for (const model::Field &f : m.fields)
            fn(keyOf(module, report, f), bytes.sliced(f.offset, f.width));
        return;
    }
    // One field, or the whole block after its address bytes.
    const model::Field &f = m.fields.front();
    fn(keyOf(module, report, f),
       m.blockSet() ? bytes.sliced(m.addressBytes) : bytes.sliced(f.offset, f.width));
}
// The same for a report as it arrives: nothing when it is no report of kept fields.
template <typename Fn>
void forEachReportField(quint8 module, quint8 code, const uchar *payload, quint16 length, Fn &&fn)
{
    if (const std::optional<model::Report> report = keptReport(module, code, payload, length))
        forEachField(module, *report, fn);
}

// The payload of a set that writes value into the field; empty when it does not fit.
QByteArray setPayload(const Key &key, const QByteArray &value);
// True for a field of the whole block (no channel byte on the wire).
bool isBlockWide(quint8 module, quint8 code);
// Every field of one channel of a block: what a copy or reset of the channel changes.
QList<Key> channelFields(quint8 module, int channel);
// The request that reads the field back (its channel, and band).
QByteArray requestPayload(const Key &key);

// Texts for the menu and the change log (translated in the "ChangeLog" context).
QString blockName(quint8 module);
// "I2", "O5"; empty for block-wide fields.
QString channelText(const Key &key);
// "gain", "band 3", "I2 mix gain".
QString fieldName(const Key &key);
// "-6.0 dB", "on", "1000 Hz"; empty for an empty value.
QString valueText(const Key &key, const QByteArray &value);

} // namespace setfields
