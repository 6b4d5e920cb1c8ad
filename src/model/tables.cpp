// The description itself: every block, message and field of the processor.
#include "model/model.h"

namespace model {
namespace {

// Channel counts: 4 inputs, 8 outputs and 32 preset slots. The slot count is also the presets
// block's channel count.
constexpr quint8 kIn = 4;
constexpr quint8 kOut = 8;
constexpr quint8 kSlots = 32;
// Bits 0 and 1 are set. Block::inGeneration tests bit g-1, so both generation 1 and generation 2
// have the block.
constexpr quint8 kBothGenerations = 0b11;

// Enumeration value lists: a name's position in its array is its byte on the wire, and choice()
// takes the limits from the array's size.
constexpr const char *kPassTypes[] = {"bessel", "butterworth", "link-riley"};
constexpr const char *kSlopes[] = {"-6dB/oct",  "-12dB/oct", "-18dB/oct",
                                   "-24dB/oct", "-36dB/oct", "-48dB/oct"};
// Band types: index 0 is a parametric band, 3 an all-pass.
constexpr const char *kBandTypes[] = {"peq", "low-shelf", "high-shelf", "all-pass"};
// A band's Q travels as an index into this table.
constexpr const char *kQ[] = {
    "0.50",  "0.53",  "0.56",  "0.59",  "0.63",  "0.67",  "0.71",  "0.75",  "0.79",  "0.84",
    "0.89",  "0.94",  "1.00",  "1.06",  "1.12",  "1.19",  "1.26",  "1.30",  "1.40",  "1.50",
    "1.60",  "1.70",  "1.80",  "1.90",  "2.00",  "2.10",  "2.20",  "2.40",  "2.50",  "2.70",
    "2.80",  "3.00",  "3.20",  "3.40",  "3.60",  "3.80",  "4.00",  "4.20",  "4.50",  "4.80",
    "5.00",  "5.30",  "5.70",  "6.00",  "6.30",  "6.70",  "7.10",  "7.60",  "8.00",  "8.50",
    "9.00",  "9.50",  "10.10", "10.70", "11.30", "12.00", "12.70", "13.50", "14.00", "15.00",
    "16.00", "17.00", "18.00", "19.00", "20.00"};
constexpr const char *kWaveforms[] = {"pink-noise", "sine", "white-noise"};
constexpr const char *kLockStates[] = {"free", "read-only", "hidden"};
// One factory frequency per band, bands 1 to 16, handed to the band frequency field as subFactory.
constexpr double kBandFrequencies[] = {40,  60,  80,  100, 200,  300,  400,  500,
                                       600, 700, 800, 900, 1000, 2000, 3000, 4000};

// ---- field makers --------------------------------------------------------------------------

constexpr Field field(const char *name, Type type, Encoding enc, quint8 offset, quint8 width,
                      Limits limits, const char *unit, quint8 channels, double factory)
{
    // The remaining members take defaults: no value names, crosspoint index 0, setCode 0 (the
    // report's own code), no per-band factories, and every flag false. The order follows Field's
    // declaration.
    return Field{name,     type, enc, offset, width, limits, unit,  {},    factory,
                 channels, 0,    0,   {},     false, false,  false, false, false};
}
constexpr Field flag(const char *name, quint8 offset, quint8 channels, double factory = 0)
{
    // A one-byte on/off with limits 0 to 1 in steps of 1.
    return field(name, Type::Bool, Encoding::U8, offset, 1, {0, 1, 1}, "", channels, factory);
}
// A real number carried as float32.
constexpr Field real(const char *name, quint8 offset, Limits limits, const char *unit,
                     quint8 channels, double factory = 0)
{
    // Any value within the limits, carried as a four-byte little-endian float.
    return field(name, Type::Float, Encoding::F32, offset, 4, limits, unit, channels, factory);
}
// A whole number carried as float32 (reports are cut toward zero to show).
constexpr Field wholeF32(const char *name, quint8 offset, Limits limits, const char *unit,
                         quint8 channels, double factory = 0)
{
    // Type Int with F32 encoding: the value travels as a float. msg() still marks it in floatMask,
    // so its four bytes are checked for non-numbers like any other float.
    return field(name, Type::Int, Encoding::F32, offset, 4, limits, unit, channels, factory);
}
constexpr Field byteInt(const char *name, Encoding enc, quint8 offset, Limits limits,
                        const char *unit, quint8 channels, double factory = 0)
{
    // One byte, U8 or I8 as given. The limits decide the range a set may send.
    return field(name, Type::Int, enc, offset, 1, limits, unit, channels, factory);
}
template <size_t N>
constexpr Field choice(const char *name, quint8 offset, const char *const (&values)[N],
                       quint8 channels, double factory = 0)
{
    // The limits run from 0 to the last index: kSlopes, with 6 names, gives 0 to 5. The factory
    // value is an index too.
    Field f = field(name, Type::Enum, Encoding::U8, offset, 1, {0, double(N - 1), 1}, "", channels,
                    factory);
    f.values = values;
    return f;
}
constexpr Field text(const char *name, quint8 offset, quint8 width, quint8 channels)
{
    // The limits hold the byte count, 0 to width, with no step. Text encoding keeps the field out
    // of floatMask, and the Text type keeps it out of enumMask.
    return field(name, Type::Text, Encoding::Text, offset, width, {0, double(width), 0}, "",
                 channels, 0);
}
constexpr Field readOnlyMeter(const char *name, quint8 offset, quint8 channels)
{
    // A signed byte from -60 to 24 dBu that starts at -60 before any report.
    return byteInt(name, Encoding::I8, offset, {-60, 24, 1}, "dBu", channels, -60);
}
constexpr Field crosspoint(Field f, quint8 input)
{
    // input counts from 0 here. It is the byte written before the value in a Crosspoint set.
    f.index = input;
    return f;
}
constexpr Field lockState(const char *name, quint8 offset, quint8 channels)
{
    Field f = choice(name, offset, kLockStates, channels);
    // hiddenBeyond keeps the field out of msg()'s enumMask, the bits Report::check uses to find
    // enumerations.
    f.hiddenBeyond = true;
    return f;
}
constexpr Field delay(quint8 channels, double max, bool reduced)
{
    // Offset 1 follows the channel byte, and the 0.01 step matches the whole hundredths the
    // processor holds. Only output delays set reducedRange.
    Field f = real("delay", 1, {0, max, 0.01}, "ms", channels);
    f.hundredths = true;
    f.reducedRange = reduced;
    return f;
}

// One message: report and set of a parameter code.
constexpr Message msg(quint8 code, ReportShape shape, quint16 length, SetShape set,
                      std::span<const Field> fields, const char *meaning)
{
    // Only ChannelFirst reports start with an address byte. bandMessage raises this to 2
    // afterwards.
    const quint8 address = shape == ReportShape::ChannelFirst ? 1 : 0;
    // frameType 0 means the block's own type. There are no bands and no stride, and the masks
    // start empty and are built below.
    Message m{code, 0, shape, address, 0, nullptr, 0, length, false, set, fields, meaning, 0, 0};
    for (const Field &f : fields) {
        // Bit n marks a float that starts at byte n: the gate's floats at 2, 6 and 10 give 0x444.
        // Offsets must stay below 32 for the 32-bit masks; the largest in these tables is 19.
        if (f.encoding == Encoding::F32)
            m.floatMask |= 1u << f.offset;
        // The high-pass type and slope at bytes 2 and 3 give enumMask 0b1100. That sends filter
        // reports to Report::checkOther instead of the float-only fast path.
        if (f.type == Type::Enum && !f.hiddenBeyond)
            m.enumMask |= 1u << f.offset;
    }
    return m;
}
constexpr Message perChannel(quint8 code, quint8 stride, quint16 length, SetShape set,
                             std::span<const Field> fields, const char *meaning)
{
    Message m = msg(code, ReportShape::PerChannel, length, set, fields, meaning);
    // Channel c's value lies at the field's offset + c * stride, as Message::offsetOf computes it.
    m.stride = stride;
    return m;
}

// ---- levels --------------------------------------------------------------------------------

template <quint8 N, quint8 Groups> struct Level {
    // One signed byte per channel with no channel byte: the report is N bytes long, with channel c
    // at byte c.
    static constexpr Field meter[] = {readOnlyMeter("meter", 0, N)};
    // The other level reports are [channel][value]: 2 bytes for a byte value, 5 for a float.
    static constexpr Field mute[] = {flag("mute", 1, N)};
    // Gain and calibration share the -70 to 12 dB range in 0.1 dB steps, carried as floats after
    // the channel byte.
    static constexpr Field gain[] = {real("gain", 1, {-70, 12, 0.1}, "dB", N)};
    static constexpr Field invert[] = {flag("invert", 1, N)};
    // Groups is the highest group number: 2 for inputs and 4 for outputs, with 0 meaning none.
    static constexpr Field group[] = {byteInt("group", Encoding::U8, 1, {0, Groups, 1}, "", N)};
    static constexpr Field calibration[] = {real("calibration", 1, {-70, 12, 0.1}, "dB", N)};
    // Codes 1 to 5 and 32; only the meters are read-only.
    static constexpr Message messages[] = {
        perChannel(1, 1, N, SetShape::ReadOnly, meter, "meter levels, one signed byte each"),
        msg(2, ReportShape::ChannelFirst, 2, SetShape::Whole, mute, "mute"),
        msg(3, ReportShape::ChannelFirst, 5, SetShape::Whole, gain, "gain"),
        msg(4, ReportShape::ChannelFirst, 2, SetShape::Whole, invert, "polarity invert"),
        msg(5, ReportShape::ChannelFirst, 2, SetShape::Whole, group, "link group, 0 none"),
        msg(32, ReportShape::ChannelFirst, 5, SetShape::Whole, calibration,
            "calibration gain (the calibration dialog's)"),
    };
};

// ---- gate and feedback suppressor ------------------------------------------------------------

constexpr Field kGateOpen[] = {flag("open", 0, kIn)};
// The layout is [channel][enable][threshold f32][attack f32][decay f32] at bytes 0, 1, 2, 6 and
// 10, 14 bytes in all. With four fields in one Whole message this is a block set, which resends
// the stored report.
constexpr Field kGate[] = {
    flag("enable", 1, kIn),
    wholeF32("threshold", 2, {-120, 0, 1}, "dBu", kIn, -65),
    wholeF32("attack", 6, {20, 1000, 1}, "ms", kIn, 20),
    wholeF32("decay", 10, {20, 1000, 1}, "ms", kIn, 20),
};
// The gate's open states come as one byte per input and are only reported.
constexpr Message kGateMessages[] = {
    perChannel(1, 1, kIn, SetShape::ReadOnly, kGateOpen, "gate open states"),
    msg(2, ReportShape::ChannelFirst, 14, SetShape::Whole, kGate, "gate parameters, one set"),
};

// The suppressor has a single on/off, sent as [channel][enable].
constexpr Field kFeedback[] = {flag("enable", 1, kIn)};
constexpr Message kFeedbackMessages[] = {
    msg(1, ReportShape::ChannelFirst, 2, SetShape::Whole, kFeedback, "suppressor on/off"),
};

// ---- filters -------------------------------------------------------------------------------

constexpr Field bandFrequency(quint8 channels)
{
    // Offset 4 follows [channel][band][enable][type]. The per-band factories sit in subFactory,
    // from 40 Hz for band 1 up to 4000 Hz for band 16.
    Field f = wholeF32("frequency", 4, {20, 20000, 1}, "Hz", channels);
    f.subFactory = kBandFrequencies;
    return f;
}
constexpr Message bandMessage(std::span<const Field> fields)
{
    // The band layout is [channel][band][enable][type][frequency f32][gain f32][q], 13 bytes in
    // all.
    Message m = msg(3, ReportShape::ChannelFirst, 13, SetShape::Whole, fields,
                    "one parametric band, one set");
    // Two address bytes make Report::check refuse a band byte of 16 or more. They also give the
    // fields the names "band1." to "band16.".
    m.addressBytes = 2;
    m.subCount = 16;
    m.subName = "band";
    return m;
}
template <quint8 N> struct Filter {
    // The layout is [channel][enable][type][slope][frequency f32], 8 bytes. High-pass starts at 20
    // Hz and low-pass at 20000 Hz, the two ends of the frequency limits.
    static constexpr Field highPass[] = {
        flag("high-pass.enable", 1, N),
        choice("high-pass.type", 2, kPassTypes, N),
        choice("high-pass.slope", 3, kSlopes, N),
        wholeF32("high-pass.frequency", 4, {20, 20000, 1}, "Hz", N, 20),
    };
    static constexpr Field lowPass[] = {
        flag("low-pass.enable", 1, N),
        choice("low-pass.type", 2, kPassTypes, N),
        choice("low-pass.slope", 3, kSlopes, N),
        wholeF32("low-pass.frequency", 4, {20, 20000, 1}, "Hz", N, 20000),
    };
    // Bands start enabled, and q starts at index 43, which names "6.00" in kQ.
    static constexpr Field band[] = {
        flag("enable", 2, N, 1),    choice("type", 3, kBandTypes, N),
        bandFrequency(N),           real("gain", 8, {-20, 20, 0.1}, "dB", N),
        choice("q", 12, kQ, N, 43),
    };
    // Codes 1 and 2 are the pass filters, code 3 a band.
    static constexpr Message messages[] = {
        msg(1, ReportShape::ChannelFirst, 8, SetShape::Whole, highPass,
            "high-pass filter, one set"),
        msg(2, ReportShape::ChannelFirst, 8, SetShape::Whole, lowPass, "low-pass filter, one set"),
        bandMessage(band),
    };
};
// Payload descriptions only. The copy and reset codes differ from the limiter's.
constexpr Action kFilterActions[] = {
    {"copy", 4, "source channel, input channel mask, output channel mask"},
    {"reset", 5, "channel"},
};

// ---- limiters and delays ---------------------------------------------------------------------

template <quint8 N> struct Limiter {
    // The layout is [channel][enable][threshold][ratio][attack][decay] at bytes 0, 1, 2, 6, 10 and
    // 14, 18 bytes in all. Only the threshold is a free float; the rest are whole numbers carried
    // as floats.
    static constexpr Field params[] = {
        flag("enable", 1, N),
        real("threshold", 2, {-120, 24, 0.1}, "dBu", N),
        wholeF32("ratio", 6, {1, 100, 1}, "1:n", N, 2),
        wholeF32("attack", 10, {20, 1000, 1}, "ms", N, 20),
        wholeF32("decay", 14, {20, 1000, 1}, "ms", N, 20),
    };
    // Stride 2: channel c's input meter is at byte 2c and its output meter at 2c + 1. That makes 8
    // bytes for inputs and 16 for outputs.
    static constexpr Field meters[] = {
        readOnlyMeter("input-meter", 0, N),
        readOnlyMeter("output-meter", 1, N),
    };
    // The meters come with code 4, two bytes per channel.
    static constexpr Message messages[] = {
        msg(1, ReportShape::ChannelFirst, 18, SetShape::Whole, params, "limiter, one set"),
        perChannel(4, 2, 2 * N, SetShape::ReadOnly, meters, "input and output level per channel"),
    };
};
constexpr Action kLimiterActions[] = {
    {"copy", 2, "channel, input channel mask, output channel mask"},
    {"reset", 3, "channel"},
};

// Inputs reach 1000 ms. Output delays reach 2000 ms and are narrowed per channel by limitsOf on
// the reduced-delay generation.
constexpr Field kInDelay[] = {delay(kIn, 1000, false)};
constexpr Field kOutDelay[] = {delay(kOut, 2000, true)};
constexpr Message kInDelayMessages[] = {
    msg(1, ReportShape::ChannelFirst, 5, SetShape::Whole, kInDelay, "delay"),
};
constexpr Message kOutDelayMessages[] = {
    msg(1, ReportShape::ChannelFirst, 5, SetShape::Whole, kOutDelay, "delay"),
};

// ---- mixer and generator ---------------------------------------------------------------------

constexpr Field kMixOn[] = {
    crosspoint(flag("on1", 1, kOut), 0),
    crosspoint(flag("on2", 2, kOut), 1),
    crosspoint(flag("on3", 3, kOut), 2),
    crosspoint(flag("on4", 4, kOut), 3),
};
// Mixer gains move in whole dB, as signed bytes.
constexpr Limits kMixGain{-70, 12, 1};
// The report is [output][gain1..gain4] at bytes 1 to 4. A set carries only [output][index][value],
// with index 0 to 3 for inputs 1 to 4.
constexpr Field kMixGains[] = {
    crosspoint(byteInt("gain1", Encoding::I8, 1, kMixGain, "dB", kOut), 0),
    crosspoint(byteInt("gain2", Encoding::I8, 2, kMixGain, "dB", kOut), 1),
    crosspoint(byteInt("gain3", Encoding::I8, 3, kMixGain, "dB", kOut), 2),
    crosspoint(byteInt("gain4", Encoding::I8, 4, kMixGain, "dB", kOut), 3),
};
// Code 1 switches crosspoints and code 2 sets their gains; both report one output's four inputs.
constexpr Message kMixerMessages[] = {
    msg(1, ReportShape::ChannelFirst, 5, SetShape::Crosspoint, kMixOn,
        "crosspoints of one output: input N on"),
    msg(2, ReportShape::ChannelFirst, 5, SetShape::Crosspoint, kMixGains,
        "crosspoints of one output: input N gain in whole dB"),
};

constexpr Field kGenOutput[] = {flag("output", 1, kOut)};
// These are block-wide fields (channels 0) at offset 0, since BlockWide reports have no channel
// byte. The waveform starts at index 1, "sine", and the gain at -30 dB.
constexpr Field kGenFrequency[] = {real("frequency", 0, {20, 20000, 1}, "Hz", 0, 1000)};
constexpr Field kGenWaveform[] = {choice("waveform", 0, kWaveforms, 0, 1)};
constexpr Field kGenGain[] = {wholeF32("gain", 0, {-70, 12, 1}, "dB", 0, -30)};
constexpr Field kGenMute[] = {flag("mute", 0, 0)};
// Only the output routing is per output; frequency, waveform, gain and mute apply to the whole
// generator.
constexpr Message kGeneratorMessages[] = {
    msg(1, ReportShape::ChannelFirst, 2, SetShape::Whole, kGenOutput, "routed to the output"),
    msg(2, ReportShape::BlockWide, 4, SetShape::Whole, kGenFrequency, "sine frequency"),
    msg(3, ReportShape::BlockWide, 1, SetShape::Whole, kGenWaveform, "waveform"),
    msg(4, ReportShape::BlockWide, 4, SetShape::Whole, kGenGain, "gain"),
    msg(5, ReportShape::BlockWide, 1, SetShape::Whole, kGenMute, "mute"),
};

// ---- device settings (system groups 2 and 3) ---------------------------------------------------

// A system report is taken when it holds at least its values: longer ones are read too, and a
// text is read up to its NUL.
constexpr Message system(quint8 code, quint16 length, SetShape set, std::span<const Field> fields,
                         const char *meaning)
{
    // atLeast sends every system report to Report::checkOther and lets longer payloads through.
    Message m = msg(code, ReportShape::BlockWide, length, set, fields, meaning);
    m.atLeast = true;
    return m;
}
constexpr Message systemText(quint8 code, std::span<const Field> fields, SetShape set,
                             const char *meaning)
{
    // A text's report needs at least one byte.
    return system(code, 1, set, fields, meaning);
}
constexpr Field byteValue(const char *name, quint8 offset)
{
    return byteInt(name, Encoding::U8, offset, {0, 255, 1}, "", 0);
}
constexpr Field count32(const char *name, const char *unit)
{
    // The full unsigned 32-bit range, 0 to 4294967295.
    return field(name, Type::Int, Encoding::U32, 0, 4, {0, 4294967295.0, 1}, unit, 0, 0);
}
// Texts of up to 19 bytes for the model and 27 for the serial.
constexpr Field kModel[] = {text("model", 0, 19, 0)};
constexpr Field kArmVersion[] = {byteValue("arm-version.major", 0),
                                 byteValue("arm-version.minor", 1),
                                 byteValue("arm-version.patch", 2)};
constexpr Field kDspVersion[] = {byteValue("dsp-version.major", 0),
                                 byteValue("dsp-version.minor", 1),
                                 byteValue("dsp-version.patch", 2)};
constexpr Field kSerial[] = {text("serial", 0, 27, 0)};
constexpr Field kChannelConfig[] = {
    field("channel-config", Type::Int, Encoding::U16, 0, 2, {0, 65535, 1}, "", 0, 0)};
constexpr Field kRunTime[] = {count32("run-time", "s")};
constexpr Field kTotalTime[] = {count32("total-time", "s")};
constexpr Field kBootCount[] = {count32("boot-count", "")};
// Reports beyond these limits are no reading (a sensor fault), not a value to show.
constexpr Field kTemperature[] = {real("temperature", 0, {-100, 200, 0.1}, "°C", 0)};
constexpr Field kLocation[] = {text("location", 0, 16, 0)};
constexpr Field kDescription[] = {text("description", 0, 16, 0)};
// Bit 0 DSP, bit 1 flash, bit 2 temperature, bit 3 DAC: set while that part reports a fault.
constexpr Field kFaults[] = {byteValue("faults", 0)};
// Flags of the whole unit, one byte each at offset 0.
constexpr Field kAllMute[] = {flag("all-mute", 0, 0)};
// Two floats, usage at byte 0 and peak at byte 4, in an 8-byte report.
constexpr Field kDspLoad[] = {real("dsp-load.usage", 0, {0, 100, 0.1}, "%", 0),
                              real("dsp-load.peak", 4, {0, 100, 0.1}, "%", 0)};
constexpr Field kPanelLock[] = {flag("panel-lock", 0, 0)};
constexpr Field kInLabels[] = {text("in-label", 0, 16, kIn)};
constexpr Field kOutLabels[] = {text("out-label", 0, 16, kOut)};
constexpr Message labels(quint8 code, quint8 channels, std::span<const Field> fields,
                         const char *meaning)
{
    // 16 bytes per channel: 64 bytes for 4 inputs, 128 for 8 outputs.
    Message m =
        perChannel(code, 16, quint16(16 * channels), SetShape::ChannelValue, fields, meaning);
    // Labels travel in system group 3 while the block is group 2. Block::frameTypeOf prefers this
    // type over the block's.
    m.frameType = 3;
    return m;
}
// all-mute and panel-lock are Whole sets with a single field. So blockSet() is false for them, and
// they need no stored report.
constexpr Message kSettingsMessages[] = {
    systemText(1, kModel, SetShape::ReadOnly, "model, text up to NUL"),
    system(2, 3, SetShape::ReadOnly, kArmVersion, "ARM firmware version"),
    system(3, 3, SetShape::ReadOnly, kDspVersion, "DSP firmware version"),
    systemText(4, kSerial, SetShape::ReadOnly, "serial number, text up to NUL"),
    system(5, 2, SetShape::ReadOnly, kChannelConfig,
           "channel configuration; shown low byte first (04 08 reads 0408)"),
    system(6, 4, SetShape::ReadOnly, kRunTime, "seconds since power-on"),
    system(7, 4, SetShape::ReadOnly, kTotalTime, "seconds of operation in all"),
    system(8, 4, SetShape::ReadOnly, kBootCount, "power-ons"),
    system(9, 4, SetShape::ReadOnly, kTemperature, "CPU temperature"),
    systemText(10, kLocation, SetShape::ChannelValue, "location; the set carries no NUL"),
    systemText(11, kDescription, SetShape::ChannelValue, "description; the set carries no NUL"),
    system(13, 1, SetShape::ReadOnly, kFaults, "fault bits: 0 DSP, 1 flash, 2 temperature, 3 DAC"),
    system(15, 1, SetShape::Whole, kAllMute, "every output muted at once"),
    system(16, 8, SetShape::ReadOnly, kDspLoad, "DSP load in percent: usage, then peak"),
    system(20, 1, SetShape::Whole, kPanelLock, "front panel lock"),
    labels(1, kIn, kInLabels, "input labels, 16 bytes each; set [channel][text]"),
    labels(2, kOut, kOutLabels, "output labels, 16 bytes each; set [channel][text]"),
};

// ---- security (system group 5) ---------------------------------------------------------------

constexpr Field kAccess[] = {flag("access", 0, 0)};
// The lock states of single-row blocks sit at offset 0, one byte per channel.
#define DAP_LOCK(block, n) lockState(block, 0, n)
constexpr Field kLockInLevel[] = {DAP_LOCK("in-level", kIn)};
constexpr Field kLockGate[] = {DAP_LOCK("gate", kIn)};
constexpr Field kLockFeedback[] = {DAP_LOCK("feedback", kIn)};
constexpr Field kLockInLimiter[] = {DAP_LOCK("in-limiter", kIn)};
constexpr Field kLockInDelay[] = {DAP_LOCK("in-delay", kIn)};
constexpr Field kLockMixer[] = {DAP_LOCK("mixer", kOut)};
constexpr Field kLockGenerator[] = {DAP_LOCK("generator", kOut)};
constexpr Field kLockOutLevel[] = {DAP_LOCK("out-level", kOut)};
constexpr Field kLockOutLimiter[] = {DAP_LOCK("out-limiter", kOut)};
constexpr Field kLockOutDelay[] = {DAP_LOCK("out-delay", kOut)};
#undef DAP_LOCK
// A filter's row: graph, high-pass, low-pass, then bands 1-16.
#define DAP_ROW(side, n)                                                                           \
    {                                                                                              \
        lockState(side ".graph", 1, n), lockState(side ".high-pass", 2, n),                        \
            lockState(side ".low-pass", 3, n), lockState(side ".band1", 4, n),                     \
            lockState(side ".band2", 5, n), lockState(side ".band3", 6, n),                        \
            lockState(side ".band4", 7, n), lockState(side ".band5", 8, n),                        \
            lockState(side ".band6", 9, n), lockState(side ".band7", 10, n),                       \
            lockState(side ".band8", 11, n), lockState(side ".band9", 12, n),                      \
            lockState(side ".band10", 13, n), lockState(side ".band11", 14, n),                    \
            lockState(side ".band12", 15, n), lockState(side ".band13", 16, n),                    \
            lockState(side ".band14", 17, n), lockState(side ".band15", 18, n),                    \
            lockState(side ".band16", 19, n)                                                       \
    }
// 19 states at bytes 1 to 19 after the channel byte, 20 bytes in all. They hold no float and no
// checked enumeration, so both masks stay 0 and Report::check takes its fast path.
constexpr Field kLockInFilter[] = DAP_ROW("in-filter", kIn);
constexpr Field kLockOutFilter[] = DAP_ROW("out-filter", kOut);
#undef DAP_ROW
// The code is the block's securityItem in kBlocks: in-level is item 3, gate 4, and so on up to
// out-delay at 14. The report holds one byte per channel.
constexpr Message lockItem(quint8 item, quint8 channels, std::span<const Field> fields)
{
    return perChannel(item, 1, channels, SetShape::ChannelValue, fields,
                      "lock states, one byte per channel; set [channel][state]");
}
constexpr Message kSecurityMessages[] = {
    msg(1, ReportShape::BlockWide, 1, SetShape::ReadOnly, kAccess,
        "page access granted; see the access action"),
    lockItem(3, kIn, kLockInLevel),
    lockItem(4, kIn, kLockGate),
    lockItem(5, kIn, kLockFeedback),
    msg(6, ReportShape::ChannelFirst, 20, SetShape::Whole, kLockInFilter,
        "lock states of one input filter row; set [channel] + the 19-byte row"),
    lockItem(7, kIn, kLockInLimiter),
    lockItem(8, kIn, kLockInDelay),
    lockItem(9, kOut, kLockMixer),
    lockItem(10, kOut, kLockGenerator),
    lockItem(11, kOut, kLockOutLevel),
    msg(12, ReportShape::ChannelFirst, 20, SetShape::Whole, kLockOutFilter,
        "lock states of one output filter row; set [channel] + the 19-byte row"),
    lockItem(13, kOut, kLockOutLimiter),
    lockItem(14, kOut, kLockOutDelay),
};
// Payload descriptions for the access and password actions.
constexpr Action kSecurityActions[] = {
    {"access", 1, "the lock password (1-8 bytes) opens the page; 90 A7 leaves it"},
    {"lock-password", 2, "the new lock password, right after access with the old one"},
};

// ---- presets (module 32) ---------------------------------------------------------------------

constexpr Field kSlotList[] = {
    [] {
        // A block-wide signed byte at offset 0: -1 means no slot, and countsFromOne shows slot 0
        // as 1.
        Field f = byteInt("current", Encoding::I8, 0, {-1, kSlots - 1, 1}, "", 0, -1);
        f.readOnly = true;
        f.countsFromOne = true;
        return f;
    }(),
    [] {
        // Slot c's in-use byte is at 1 + 17c.
        Field f = flag("used", 1, kSlots);
        f.readOnly = true;
        return f;
    }(),
    [] {
        // Slot c's name is at 2 + 17c, 16 bytes long. Its set goes out with code 5 rather than the
        // report's code 1.
        Field f = text("name", 2, 16, kSlots);
        f.setCode = 5;
        return f;
    }(),
};
// Stride 17 is one in-use byte plus a 16-byte name. 545 = 1 + 32 * 17: the current-slot byte, then
// 32 entries.
constexpr Message kPresetMessages[] = {
    perChannel(1, 17, 545, SetShape::ChannelValue, kSlotList,
               "slot list: current slot (negative: none), then per slot in use and 16-byte "
               "name; the name's set is code 5 [slot][name]"),
};
// Codes for the slot actions; each payload names the slot.
constexpr Action kPresetActions[] = {
    {"store", 2, "slot: store the current settings"},
    {"erase", 4, "slot"},
    {"recall", 9, "slot; reports of code 9 tell the progress"},
};

// Generation 1 only. in-delay uses it, so inGeneration(2) is false for that block.
constexpr quint8 kGen1 = 0b01;
// An empty action list for blocks that have no actions.
constexpr std::span<const Action> kNoActions{};

// Fields in order: name, frame class, frame type, channels, security item, generations, messages,
// actions, meaning. blocks() returns this order, and findBlock and blockOf search it, taking the
// first match.
constexpr Block kBlocks[] = {
    {"in-level", 3, 1, kIn, 3, kBothGenerations, Level<kIn, 2>::messages, kNoActions,
     "input level"},
    {"gate", 3, 2, kIn, 4, kBothGenerations, kGateMessages, kNoActions, "noise gate"},
    {"feedback", 3, 3, kIn, 5, kBothGenerations, kFeedbackMessages, kNoActions,
     "feedback suppressor"},
    {"in-filter", 3, 4, kIn, 6, kBothGenerations, Filter<kIn>::messages, kFilterActions,
     "input filters: high-pass, low-pass and 16 bands"},
    {"in-limiter", 3, 5, kIn, 7, kBothGenerations, Limiter<kIn>::messages, kLimiterActions,
     "input compressor/limiter"},
    {"in-delay", 3, 6, kIn, 8, kGen1, kInDelayMessages, kNoActions, "input delay"},
    {"mixer", 3, 7, kOut, 9, kBothGenerations, kMixerMessages, kNoActions,
     "mixer matrix; the channel is the output"},
    {"generator", 3, 8, kOut, 10, kBothGenerations, kGeneratorMessages, kNoActions,
     "signal generator; the channel is the output it feeds"},
    {"out-level", 3, 9, kOut, 11, kBothGenerations, Level<kOut, 4>::messages, kNoActions,
     "output level"},
    {"out-filter", 3, 10, kOut, 12, kBothGenerations, Filter<kOut>::messages, kFilterActions,
     "output filters: high-pass, low-pass and 16 bands"},
    {"out-limiter", 3, 11, kOut, 13, kBothGenerations, Limiter<kOut>::messages, kLimiterActions,
     "output compressor/limiter"},
    {"out-delay", 3, 12, kOut, 14, kBothGenerations, kOutDelayMessages, kNoActions, "output delay"},
    {"settings", 2, 2, kOut, 0, kBothGenerations, kSettingsMessages, kNoActions,
     "device settings; labels travel in system group 3"},
    {"security", 2, 5, kOut, 0, kBothGenerations, kSecurityMessages, kSecurityActions,
     "lock states per block and channel: free, read-only, hidden"},
    {"presets", 3, 32, kSlots, 0, kBothGenerations, kPresetMessages, kPresetActions,
     "the 32 preset slots; the channel is the slot"},
};

} // namespace

// A view over the static table, so the Block, Message and Field pointers the look-ups return stay
// valid for the whole program.
std::span<const Block> blocks()
{
    return kBlocks;
}

} // namespace model
