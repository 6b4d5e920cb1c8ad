/*
 * Reads filter settings through the processor description. FilterFields looks up a block's
 * high-pass, low-pass and band messages and finds their fields by name. FilterChannelRecords keeps
 * one record per message for a channel, with one record per band for the bands. state() flattens
 * those records into the FilterChannelState values. The filterstate helpers bound numbers for
 * controls, for typed text and for drawing, and qValue turns a Q index into its value using the
 * description's names.
 */
#include "modules/filterchannelstate.h"

#include "protocol/typedvalue.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kBands = FilterChannelState::kBands;
// Filters have the same limits on every generation of the processor.
constexpr int kGeneration = 1;

// Searches the fields in order by exact name and returns nullptr when the message has no such
// field.
const model::Field *fieldNamed(const model::Message &m, const char *name)
{
    for (const model::Field &f : m.fields) {
        if (QByteArrayView(f.name) == QByteArrayView(name))
            return &f;
    }
    return nullptr;
}

FilterFields::Pass passFields(const model::Block &block, quint8 code, const char *prefix)
{
    const model::Message *m = block.findMessage(code);
    const auto field = [&](const char *name) {
        // The field names carry the pass's prefix: for example, "high-pass" + ".enable" gives
        // "high-pass.enable".
        return fieldNamed(*m, (QByteArray(prefix) + name).constData());
    };
    return {m, field(".enable"), field(".type"), field(".slope"), field(".frequency")};
}

// Every band's record from make(band), built in place (a Record has no empty state).
template <typename Make, size_t... B>
std::array<model::Record, kBands> bandRecords(Make &&make, std::index_sequence<B...>)
{
    // The pack expands to make(0), make(1), … make(kBands - 1), which initialises the array
    // element by element.
    return {make(int(B))...};
}

model::Record copied(const model::Record &from, const model::Message &message, int channel,
                     int band = 0)
{
    // Builds a fresh record addressed to the target channel and band, then copies every field's
    // number from the source, so only the values move.
    model::Record to = model::Record::factory(message, channel, band);
    for (const model::Field &f : message.fields)
        to.setNumber(f, from.number(f));
    return to;
}

quint16 wholeHertz(const model::Field &f, const model::Record &r)
{
    // controlNumber bounds and truncates the value, and the result is then narrowed to 16 bits.
    return quint16(filterstate::controlNumber(f, r.number(f)));
}

} // namespace

FilterFields FilterFields::of(const model::Block &block)
{
    FilterFields f;
    // Message codes 1, 2 and 3 of the block hold the high-pass, low-pass and per-band fields.
    f.highPass = passFields(block, 1, "high-pass");
    f.lowPass = passFields(block, 2, "low-pass");
    f.band = block.findMessage(3);
    f.enable = fieldNamed(*f.band, "enable");
    f.type = fieldNamed(*f.band, "type");
    f.frequency = fieldNamed(*f.band, "frequency");
    f.gain = fieldNamed(*f.band, "gain");
    f.q = fieldNamed(*f.band, "q");
    return f;
}

FilterChannelRecords FilterChannelRecords::factory(const FilterFields &fields, int channel)
{
    return {model::Record::factory(*fields.highPass.message, channel),
            model::Record::factory(*fields.lowPass.message, channel),
            bandRecords([&](int b) { return model::Record::factory(*fields.band, channel, b); },
                        std::make_index_sequence<kBands>())};
}

FilterChannelRecords FilterChannelRecords::copiedTo(const FilterFields &fields, int channel) const
{
    return {copied(highPass, *fields.highPass.message, channel),
            copied(lowPass, *fields.lowPass.message, channel),
            bandRecords([&](int b) { return copied(bands[size_t(b)], *fields.band, channel, b); },
                        std::make_index_sequence<kBands>())};
}

FilterChannelState FilterChannelRecords::state(const FilterFields &f) const
{
    FilterChannelState s{};
    for (int b = 0; b < kBands; ++b) {
        const model::Record &r = bands[size_t(b)];
        // Any non-zero enable reads as 1.
        s.bandEnable[b] = r.number(*f.enable) != 0 ? 1 : 0;
        s.bandType[b] = quint8(r.number(*f.type));
        s.bandQ[b] = quint8(r.number(*f.q));
        s.bandFreq[b] = wholeHertz(*f.frequency, r);
        s.bandGain[b] = float(r.number(*f.gain));
    }
    s.hpEnable = highPass.number(*f.highPass.enable) != 0 ? 1 : 0;
    s.hpType = quint8(highPass.number(*f.highPass.type));
    s.hpSlope = quint8(highPass.number(*f.highPass.slope));
    s.hpFreq = wholeHertz(*f.highPass.frequency, highPass);
    s.lpEnable = lowPass.number(*f.lowPass.enable) != 0 ? 1 : 0;
    s.lpType = quint8(lowPass.number(*f.lowPass.type));
    s.lpSlope = quint8(lowPass.number(*f.lowPass.slope));
    s.lpFreq = wholeHertz(*f.lowPass.frequency, lowPass);
    return s;
}

FilterChannelState FilterChannelState::factory()
{
    const FilterFields fields = FilterFields::of(*model::findBlock("in-filter"));
    // The defaults are those of channel 0 of the in-filter block, as its records come from the
    // factory.
    return FilterChannelRecords::factory(fields, 0).state(fields);
}

double filterstate::controlNumber(const model::Field &field, double value)
{
    // Non-finite input falls to the field's minimum. Non-float fields drop their fraction toward
    // zero before clamping: with limits 20 to 20000, 19999.7 gives 19999 and 25000 gives 20000.
    if (!std::isfinite(value))
        return field.limits.min;
    if (field.type != model::Type::Float)
        value = std::trunc(value);
    return std::clamp(value, field.limits.min, field.limits.max);
}

bool filterstate::settable(const model::FieldRef &ref, double value)
{
    return model::checkValue(ref, value, kGeneration);
}

std::optional<double> filterstate::typedValue(const model::FieldRef &ref, const QString &text)
{
    const std::optional<double> typed = typedNumber(text);
    if (!typed)
        return std::nullopt;
    // Uses the limits for this channel and generation. For example, a typed 30000 on a field whose
    // maximum is 20000 becomes 20000, and checkValue still decides whether that value may be set.
    const model::Limits l = model::limitsOf(*ref.field, ref.channel, kGeneration);
    const double bounded = std::clamp(*typed, l.min, l.max);
    if (!settable(ref, bounded))
        return std::nullopt;
    return bounded;
}

float filterstate::drawnNumber(const model::Field &field, double value)
{
    // Clamps to the field's own limits, not the per-channel limits that typedValue uses.
    return float(std::clamp(value, field.limits.min, field.limits.max));
}

float filterstate::qValue(int index)
{
    // The description names each Q by its value ("6.00"); read once.
    static const std::array<float, 65> table = [] {
        // Entries past the description's list of Q names stay 0, as does any name that toFloat
        // cannot read.
        std::array<float, 65> t{};
        const FilterFields f = FilterFields::of(*model::findBlock("in-filter"));
        for (size_t i = 0; i < t.size() && i < f.q->values.size(); ++i)
            t[i] = QByteArray(f.q->values[i]).toFloat();
        return t;
    }();
    // Indexes outside the table give 0.
    return index >= 0 && index < int(table.size()) ? table[size_t(index)] : 0.0f;
}
