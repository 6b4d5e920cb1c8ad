/*
 * Turns report frames from a processor into its readings. The frame's class, type and code find a
 * message in the model description, and the payload is checked against it. The message is then
 * compared by address with the messages the bridge polls. Each match fills its values and sets its
 * bit in known, so a caller can tell a reading that never came from a zero.
 */
#include "readings.h"

#include "devices/broadcastmsg.h"
#include "model/model.h"

namespace bridge {

namespace {

// The model text is cut to 19 characters.
constexpr int kModelChars = 19;

// The messages the bridge polls, found once in the description.
struct Polled {
    const model::Message *inLevels;
    const model::Message *outLevels;
    const model::Message *inLimiterMeters;
    const model::Message *outLimiterMeters;
    const model::Message *gateOpen;
    const model::Message *model;
    const model::Message *arm;
    const model::Message *dsp;
    const model::Message *faults;
    const model::Message *dspLoad;

    static const Polled &get()
    {
        // The lookup runs once, on first use. The settings messages are found by code with frame
        // type 2, the same frames that pollMeters and pollInfo ask for.
        static const Polled p = [] {
            const auto message = [](const char *block, quint8 code) {
                return model::findBlock(block)->findMessage(code);
            };
            const model::Block &settings = *model::findBlock("settings");
            return Polled{message("in-level", 1),      message("out-level", 1),
                          message("in-limiter", 4),    message("out-limiter", 4),
                          message("gate", 1),          settings.findMessage(1, 2),
                          settings.findMessage(2, 2),  settings.findMessage(3, 2),
                          settings.findMessage(13, 2), settings.findMessage(16, 2)};
        }();
        return p;
    }
};

template <std::size_t N> void levels(const model::Report &r, std::array<qint8, N> &out)
{
    // One value per channel from the first field, narrowed to qint8.
    const model::Field &meter = r.message().fields.front();
    for (std::size_t i = 0; i < N; ++i)
        out[i] = qint8(r.number(meter, int(i)));
}

// Limiter meters: per channel the input and the output level; the reduction is their
// difference.
template <std::size_t N> void reductions(const model::Report &r, std::array<qint16, N> &out)
{
    // For example, an input of -3 and an output of -9 on a channel give a reduction of 6.
    const model::Field &in = r.message().fields[0];
    const model::Field &outLevel = r.message().fields[1];
    for (std::size_t i = 0; i < N; ++i)
        out[i] = qint16(r.number(in, int(i)) - r.number(outLevel, int(i)));
}

QString version(const model::Report &r)
{
    const auto &f = r.message().fields;
    // The first three fields, for example 1, 4 and 12, give "V1.4.12".
    return QStringLiteral("V%1.%2.%3")
        .arg(int(r.number(f[0])))
        .arg(int(r.number(f[1])))
        .arg(int(r.number(f[2])));
}

} // namespace

bool Readings::apply(const proto::Frame &f)
{
    // False for a frame that is not a report, an unknown message, a payload that fails the check,
    // or a message the bridge does not poll. True when a reading was taken.
    if (f.direction != proto::DirReport)
        return false;
    const Polled &polled = Polled::get();
    const model::Block *block = model::blockOf(f.frameClass, f.frameType);
    const model::Message *m = block ? block->findMessage(f.paramCode, f.frameType) : nullptr;
    if (!m)
        return false;
    const auto r = model::Report::check(*m, reinterpret_cast<const uchar *>(f.payload.constData()),
                                        f.payload.size());
    if (!r)
        return false;
    const auto &fields = m->fields;
    if (m == polled.inLevels) {
        levels(*r, inLevel);
        known |= InLevels;
    } else if (m == polled.outLevels) {
        levels(*r, outLevel);
        known |= OutLevels;
    } else if (m == polled.inLimiterMeters) {
        reductions(*r, inReduction);
        known |= InReduction;
    } else if (m == polled.outLimiterMeters) {
        reductions(*r, outReduction);
        known |= OutReduction;
    } else if (m == polled.gateOpen) {
        // One value per input; anything nonzero means open.
        for (int i = 0; i < kInputs; ++i)
            gateOpen[std::size_t(i)] = r->number(fields.front(), i) != 0;
        known |= GateOpen;
    } else if (m == polled.model) {
        model = devices::fromDeviceText(r->text(fields.front()).toByteArray()).left(kModelChars);
        known |= Model;
    } else if (m == polled.arm) {
        arm = version(*r);
        // The first field of the ARM version is kept apart as its major number.
        armMajor = quint8(r->number(fields.front()));
        known |= ArmVersion;
    } else if (m == polled.dsp) {
        dsp = version(*r);
        known |= DspVersion;
    } else if (m == polled.faults) {
        faults = quint8(r->number(fields.front()));
        known |= Faults;
    } else if (m == polled.dspLoad) {
        const double usage = r->number(fields[0]);
        const double peak = r->number(fields[1]);
        // A load is a percentage; anything else is not a reading.
        if (!model::withinLimits(fields[0], usage) || !model::withinLimits(fields[1], peak))
            return false;
        dspUsage = float(usage);
        dspPeak = float(peak);
        known |= DspLoad;
    } else {
        return false;
    }
    return true;
}

} // namespace bridge
