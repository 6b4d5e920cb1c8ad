// The one reader and the one writer of payloads, driven by the description.
#include "model/model.h"

#include "protocol/payload.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace model {

namespace {

template <typename T> T saturated(double v)
{
    if (std::isnan(v))
        return T(0);
    return T(std::clamp(std::trunc(v), double(std::numeric_limits<T>::min()),
                        double(std::numeric_limits<T>::max())));
}

} // namespace

// The caller must leave room for the field's width at out. Integer encodings saturate rather than
// wrap, a text field writes nothing, and the byte order is whatever proto's put helpers use.
void writeNumber(const Field &field, double value, uchar *out)
{
    switch (field.encoding) {
    case Encoding::F32:
        proto::putU32(out, proto::floatBits(float(value)));
        break;
    case Encoding::U8:
        out[0] = saturated<quint8>(value);
        break;
    case Encoding::I8:
        out[0] = uchar(saturated<qint8>(value));
        break;
    case Encoding::U16:
        proto::putU16(out, saturated<quint16>(value));
        break;
    case Encoding::U32:
        proto::putU32(out, saturated<quint32>(value));
        break;
    case Encoding::Text:
        break;
    }
}

std::optional<Report> Report::checkOther(const Message &m, const uchar *payload, qsizetype length)
{
    // Messages marked atLeast accept longer reports; all others need the exact length.
    if (m.atLeast ? length < m.reportLength : length != m.reportLength)
        return std::nullopt;
    if (length > 0 && !payload)
        return std::nullopt;
    Report r(m, payload, length);
    if (m.shape == ReportShape::ChannelFirst) {
        // The channel byte must be below the first field's channel count, and with two address
        // bytes the second must be below subCount, or the report is dropped.
        if (payload[0] >= m.fields.front().channels)
            return std::nullopt;
        r.m_channel = payload[0];
        if (m.addressBytes == 2) {
            if (payload[1] >= m.subCount)
                return std::nullopt;
            r.m_sub = payload[1];
        }
    }
    if (m.shape != ReportShape::PerChannel) {
        // The fields lie at fixed offsets within the exact length: only the marked bytes.
        for (quint32 mask = m.floatMask; mask; mask &= mask - 1) {
            const int at = std::countr_zero(mask);
            // With all exponent bits set the float is an infinity or a NaN.
            if (at + 4 > length || (proto::getU32(payload + at) & 0x7f800000u) == 0x7f800000u)
                return std::nullopt; // a report carrying a non-number is dropped whole
        }
        // Bit n of enumMask marks an enum byte at offset n, and that byte must be below the
        // field's value count.
        if (m.enumMask) {
            for (const Field &f : m.fields) {
                if ((m.enumMask >> f.offset & 1u) &&
                    (f.offset >= length || payload[f.offset] >= f.values.size()))
                    return std::nullopt;
            }
        }
        return r;
    }
    for (const Field &f : m.fields) {
        const bool isFloat = f.encoding == Encoding::F32;
        // Enums marked hiddenBeyond are left unchecked because valueText shows their last name for
        // any index past the end.
        const bool isIndex = f.type == Type::Enum && !f.hiddenBeyond;
        if (!isFloat && !isIndex)
            continue;
        // A per-channel field is checked once for each channel copy, a block-wide one only once.
        const int n = m.shape == ReportShape::PerChannel && !f.isBlockWide() ? f.channels : 1;
        for (int c = 0; c < n; ++c) {
            const qsizetype at = m.offsetOf(f, c);
            if (at + f.width > length)
                return std::nullopt;
            // A report carrying a non-number (all exponent bits set) is dropped whole.
            if (isFloat && (proto::getU32(payload + at) & 0x7f800000u) == 0x7f800000u)
                return std::nullopt;
            if (isIndex && payload[at] >= f.values.size())
                return std::nullopt;
        }
    }
    return r;
}

QByteArrayView Report::text(const Field &field, int channel) const
{
    // A negative channel reads channel 0's copy.
    const qsizetype at = m_message->offsetOf(field, std::max(channel, 0));
    if (at >= m_length)
        return {};
    // The view points into the payload this report was made on and does not copy it.
    const auto *begin = reinterpret_cast<const char *>(m_payload + at);
    // A per-channel text ends with its field; a block-wide one runs to its NUL or the end of a
    // longer report (the width only bounds what a set may carry).
    const qsizetype room = m_message->shape == ReportShape::PerChannel
                               ? std::min<qsizetype>(field.width, m_length - at)
                               : m_length - at;
    // For a per-channel width of 8 holding "abc" followed by a NUL, the view is 3 bytes; with no
    // NUL it is all 8.
    const void *nul = std::memchr(begin, 0, size_t(room));
    return {begin, nul ? static_cast<const char *>(nul) - begin : room};
}

// Builds the bytes a message holds by default: the address bytes, then each numeric field's
// factory value at its offset. Fields that do not fit inside reportLength are skipped.
Record Record::factory(const Message &m, int channel, int sub)
{
    Record r(m);
    if (m.reportLength > kCapacity || m.shape == ReportShape::PerChannel)
        return r; // no record of these: their sets do not send a stored report back
    r.m_size = m.reportLength;
    if (m.addressBytes >= 1)
        r.m_bytes[0] = uchar(channel);
    if (m.addressBytes == 2)
        r.m_bytes[1] = uchar(sub);
    for (const Field &f : m.fields) {
        if (f.encoding == Encoding::Text || f.offset + f.width > r.m_size)
            continue;
        // A per-sub default is used only when sub indexes into subFactory: with four entries, sub
        // 2 takes subFactory[2], while sub -1 or 5 falls back to factory.
        const bool perSub = !f.subFactory.empty() && sub >= 0 && size_t(sub) < f.subFactory.size();
        r.setNumber(f, perSub ? f.subFactory[size_t(sub)] : f.factory);
    }
    return r;
}

std::optional<Record> Record::fromReport(const Report &report)
{
    const Message &m = report.message();
    // Only messages that a Record can hold are copied: not per-channel ones, and none longer than
    // kCapacity.
    if (m.shape == ReportShape::PerChannel || report.bytes().size() > kCapacity)
        return std::nullopt;
    Record r(m);
    r.m_size = report.bytes().size();
    std::memcpy(r.m_bytes.data(), report.bytes().data(), size_t(r.m_size));
    return r;
}

// Writes one set message into out and returns its byte count, or -1 when the field cannot be set
// this way. Whole sets need room for up to the message's record; the other shapes need the address
// bytes plus the field's width.
int setPayload(const FieldRef &ref, double value, QByteArrayView stored, uchar *out)
{
    const Message &m = *ref.message;
    const Field &f = *ref.field;
    if (!ref.writable() || f.encoding == Encoding::Text)
        return -1;
    int n = 0;
    switch (m.set) {
    case SetShape::Whole: {
        const Record base = Record::factory(m, ref.channel, ref.sub);
        QByteArrayView from = base.bytes();
        // For block sets, stored must be the last report of the same channel and sub and have the
        // same length as the default record; otherwise nothing is sent.
        if (m.blockSet()) {
            // The block goes out as the processor reported it, with this one field changed.
            const bool sameAddress =
                stored.size() == from.size() &&
                (m.addressBytes < 1 || quint8(stored[0]) == quint8(ref.channel)) &&
                (m.addressBytes < 2 || quint8(stored[1]) == quint8(ref.sub));
            if (!sameAddress)
                return -1;
            from = stored;
        }
        if (from.isEmpty())
            return -1;
        std::memcpy(out, from.data(), size_t(from.size()));
        // Only the field's own bytes are overwritten, so every other field goes out with the value
        // it had in the copied bytes.
        writeNumber(f, value, out + f.offset);
        return int(from.size());
    }
    case SetShape::Crosspoint:
        // Channel, then crosspoint index, then value: a 4-byte float gives 6 bytes.
        out[n++] = uchar(ref.channel);
        out[n++] = f.index;
        writeNumber(f, value, out + n);
        return n + f.width;
    case SetShape::ChannelValue:
        if (!f.isBlockWide())
            out[n++] = uchar(ref.channel);
        writeNumber(f, value, out + n);
        return n + f.width;
    case SetShape::ReadOnly:
        break;
    }
    return -1;
}

QByteArray setPayload(const FieldRef &ref, double value, QByteArrayView stored)
{
    // One record's capacity on the stack is enough for every shape this function builds; a refusal
    // gives an empty array.
    uchar out[Record::kCapacity];
    const int n = setPayload(ref, value, stored, out);
    return n < 0 ? QByteArray() : QByteArray(reinterpret_cast<const char *>(out), n);
}

// Sets every crosspoint of one channel to the same value in a single message: the channel byte,
// every field's index, then one value. Four fields of width 4 make 1 + 4 + 4 = 9 bytes. A channel
// outside the first field's count, or a message with no fields, gives an empty array.
QByteArray rowSetPayload(const Message &message, int channel, double value)
{
    if (message.set != SetShape::Crosspoint || message.fields.empty() || channel < 0 ||
        channel >= message.fields.front().channels)
        return {};
    const Field &first = message.fields.front();
    QByteArray out(1 + qsizetype(message.fields.size()) + first.width, '\0');
    auto *p = reinterpret_cast<uchar *>(out.data());
    *p++ = uchar(channel);
    for (const Field &f : message.fields)
        *p++ = f.index;
    writeNumber(first, value, p); // every crosspoint of a message holds the same kind of value
    return out;
}

QByteArray setTextPayload(const FieldRef &ref, QByteArrayView text)
{
    const Field &f = *ref.field;
    if (!ref.writable() || f.type != Type::Text || ref.message->set != SetShape::ChannelValue)
        return {};
    QByteArray out;
    if (!f.isBlockWide())
        out.append(char(quint8(ref.channel)));
    // The text is cut to the field's width and no NUL is added, so with width 8 a 13-character
    // name sends only its first 8 bytes.
    out.append(text.first(std::min<qsizetype>(text.size(), f.width)));
    return out;
}

QByteArray requestPayload(const FieldRef &ref)
{
    const Message &m = *ref.message;
    QByteArray out;
    // Only channel-first reports are asked for with an address; every other shape sends an empty
    // request.
    if (m.shape != ReportShape::ChannelFirst)
        return out;
    out.append(char(quint8(ref.channel)));
    if (m.addressBytes == 2)
        out.append(char(quint8(ref.sub)));
    return out;
}

} // namespace model
