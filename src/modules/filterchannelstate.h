#pragma once

#include "model/model.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>

// One equaliser channel in the fixed layout the preset writer reads: the fields in this
// order, no gaps, 154 bytes. Frequencies are whole hertz here; the panels keep what the
// processor reported in FilterChannelRecords and give this view of it.
#pragma pack(push, 1)
struct FilterChannelState {
    static constexpr int kBands = 16;

    quint8 bandEnable[kBands]; // 1 = band active
    quint8 bandType[kBands];   // 0 PEQ, 1 LowShelf, 2 HighShelf, 3 AllPass
    quint8 bandQ[kBands];      // index into the Q table, 0-64
    quint16 bandFreq[kBands];  // Hz, 20-20000
    float bandGain[kBands];    // dB, as held
    quint8 hpType;             // 0 Bessel, 1 Butterworth, 2 Link-Riley
    quint8 hpSlope;            // 0-5: -6, -12, -18, -24, -36, -48 dB/oct
    quint16 hpFreq;
    quint8 hpEnable;
    quint8 lpType;
    quint8 lpSlope;
    quint16 lpFreq;
    quint8 lpEnable;

    static FilterChannelState factory();
};
#pragma pack(pop)

static_assert(sizeof(FilterChannelState) == 154);
static_assert(offsetof(FilterChannelState, bandFreq) == 48);
static_assert(offsetof(FilterChannelState, bandGain) == 80);
static_assert(offsetof(FilterChannelState, hpType) == 144);
static_assert(offsetof(FilterChannelState, lpFreq) == 151);

// The messages and fields of one filter block (input or output) in the description.
struct FilterFields {
    struct Pass {
        const model::Message *message = nullptr;
        const model::Field *enable = nullptr, *type = nullptr, *slope = nullptr,
                           *frequency = nullptr;
    };
    Pass highPass, lowPass;
    const model::Message *band = nullptr;
    const model::Field *enable = nullptr, *type = nullptr, *frequency = nullptr, *gain = nullptr,
                       *q = nullptr;

    static FilterFields of(const model::Block &block);
    const Pass &pass(bool high) const { return high ? highPass : lowPass; }
};

// One equaliser channel as the processor reported it (or as last edited): the high-pass, the
// low-pass and each band as the bytes of their report. Each is the base of the sets of its
// element, which send it back with only the edited field replaced.
struct FilterChannelRecords {
    model::Record highPass, lowPass;
    std::array<model::Record, FilterChannelState::kBands> bands;

    static FilterChannelRecords factory(const FilterFields &fields, int channel);
    // The same values addressed to channel of the block of fields (a copy), byte for byte.
    FilterChannelRecords copiedTo(const FilterFields &fields, int channel) const;
    // The channel in whole hertz within the frequency limits; flags 0/1, gains as held.
    FilterChannelState state(const FilterFields &fields) const;

    model::Record &pass(bool high) { return high ? highPass : lowPass; }
    const model::Record &pass(bool high) const { return high ? highPass : lowPass; }
};

namespace filterstate {

enum BandType { Peq = 0, LowShelf = 1, HighShelf = 2, AllPass = 3 };

// A reported or edited number as a knob, the graph or the text fields give it: cut to whole
// where the field is whole, within its limits.
double controlNumber(const model::Field &field, double value);
// True when value may go out as a set of the field (a choice within its list).
bool settable(const model::FieldRef &ref, double value);
// A number typed for a field: clamped into its limits; nothing when the text is no number or
// not whole where the field is whole (the field then shows the value held).
std::optional<double> typedValue(const model::FieldRef &ref, const QString &text);
// A reported value as the graph draws it: as reported, within the field's limits.
float drawnNumber(const model::Field &field, double value);
// Q of a Q index (0.50 ... 20.00); 0 for an index outside the table.
float qValue(int index);

} // namespace filterstate
