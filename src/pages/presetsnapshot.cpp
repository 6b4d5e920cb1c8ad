// The offline preset file: the snapshot of every block taken from the module pages.
#include "funcwidget.h"

#include "protocol/transferjobs.h"
#include "protocol/transport.h"
#include "widgets/prompts.h"

#include <QPointer>
#include <QStackedWidget>

namespace {

// Copies one channel's gain, mute and invert flags unchanged from the level page's state into the
// snapshot.
void fromLevel(PresetSnapshot::Level &out, const LevelChannel &in)
{
    out.gain = in.gain;
    out.mute = in.mute;
    out.invert = in.invert;
}

// Frequencies as the processor reported them (a band at 1000.5 Hz), the rest as shown.
void fromFilter(PresetSnapshot::Filter &out, const QFilterPanel &panel, int channel)
{
    // Enable flags, types, slopes, band gains and Q come from the shown state; each frequency is
    // instead read from the record the panel holds, through the field that the panel's fields()
    // names for it.
    const FilterChannelState in = panel.channelState(channel);
    const FilterChannelRecords &held = panel.channelRecords(channel);
    const FilterFields &f = panel.fields();
    // Reads the record's value for the given field as a number and narrows it to float, which is
    // the snapshot's frequency type.
    const auto hertz = [](const model::Record &r, const model::Field &field) {
        return float(r.number(field));
    };
    out.highPass = {in.hpEnable, in.hpType, in.hpSlope,
                    hertz(held.highPass, *f.highPass.frequency)};
    out.lowPass = {in.lpEnable, in.lpType, in.lpSlope, hertz(held.lowPass, *f.lowPass.frequency)};
    // The brace order (enable, type, frequency, gain, Q) must follow the member order of the
    // snapshot's band type, since these are positional aggregate assignments.
    for (int b = 0; b < PresetSnapshot::kBands; ++b) {
        out.bands[size_t(b)] = {in.bandEnable[b], in.bandType[b],
                                hertz(held.bands[size_t(b)], *f.frequency), in.bandGain[b],
                                in.bandQ[b]};
    }
}

// Positional assignment: enable, threshold, ratio, attack, decay, in the snapshot limiter's member
// order.
void fromLimiter(PresetSnapshot::Limiter &out, const LimiterChannel &in)
{
    out = {in.enable, in.threshold, in.ratio, in.attack, in.decay};
}

void fromGate(PresetSnapshot::Gate &out, const GateChannel &in)
{
    // Threshold, attack and decay are converted to float for the snapshot; the enable flag is
    // copied as is.
    out = {in.enable, float(in.threshold), float(in.attack), float(in.decay)};
}

} // namespace

// Builds the snapshot only from what the pages hold now, with no processor traffic. The first loop
// fills every per-input block; the second fills every output's mixer row (one gain and one on flag
// per input), level, filter, limiter and delay. The generator block is filled last.
PresetSnapshot FuncWidget::presetSnapshot() const
{
    PresetSnapshot s;
    for (int i = 0; i < PresetSnapshot::kInputs; ++i) {
        const auto n = size_t(i);
        fromGate(s.gate[n], m_gate->channelState(i));
        fromLevel(s.inLevel[n], m_inLevel->channelState(i));
        s.feedback[n] = m_feedback->enabled(i) ? 1 : 0;
        fromFilter(s.inFilter[n], *m_inFilter, i);
        fromLimiter(s.inLimiter[n], m_inLimiter->channelState(i));
        s.inDelay[n] = m_inDelay->delay(i);
    }
    const GeneratorState &generator = m_sigGenerator->state();
    for (int o = 0; o < PresetSnapshot::kOutputs; ++o) {
        const auto n = size_t(o);
        PresetSnapshot::Mix &mix = s.mix[n];
        for (int i = 0; i < PresetSnapshot::kInputs; ++i) {
            // Crosspoint gains are narrowed to qint8, and on flags are stored as 1 or 0.
            mix.gain[size_t(i)] = qint8(m_mixer->crosspointGain(o, i));
            mix.enable[size_t(i)] = m_mixer->crosspointOn(o, i) ? 1 : 0;
        }
        // Whether the signal generator feeds this output, stored as 1 or 0.
        mix.generator = generator.outputs[n] ? 1 : 0;
        fromLevel(s.outLevel[n], m_outLevel->channelState(o));
        fromFilter(s.outFilter[n], *m_outFilter, o);
        fromLimiter(s.outLimiter[n], m_outLimiter->channelState(o));
        s.outDelay[n] = m_outDelay->delay(o); // the writer limits it for the 48 kHz file
    }
    s.generator = {generator.mute, float(generator.frequency), generator.gain, generator.source};
    return s;
}

// Lists the module requests whose reports refresh every value presetSnapshot reads. Most
// per-channel requests carry the channel as a one-byte payload; the generator's global values
// carry none.
QList<proto::TransferMessage> FuncWidget::presetReadRequests() const
{
    QList<proto::TransferMessage> requests;
    // Each request is a module-class request addressed by the panel's module id; the payload
    // defaults to empty.
    auto ask = [&requests](const QModulePanel *panel, quint8 code, QByteArray payload = {}) {
        requests.append({proto::ClassModule, panel->moduleId(), code, proto::DirRequest, payload});
    };
    // One request per channel and code: the report starts with the channel.
    auto perChannel = [&ask](const QModulePanel *panel, std::initializer_list<quint8> codes) {
        for (int ch = 0; ch < panel->channelCount(); ++ch) {
            for (quint8 code : codes)
                ask(panel, code, QByteArray(1, char(ch)));
        }
    };
    for (const QModulePanel *level : {static_cast<const QModulePanel *>(m_inLevel),
                                      static_cast<const QModulePanel *>(m_outLevel)})
        perChannel(level, {QLevelPanel::CodeMute, QLevelPanel::CodeGain, QLevelPanel::CodeInvert});
    for (const QModulePanel *filter : {static_cast<const QModulePanel *>(m_inFilter),
                                       static_cast<const QModulePanel *>(m_outFilter)}) {
        // Each filter channel asks for its high pass, its low pass and every band; a band request
        // carries the channel and then the band, so channel 2, band 5 sends the two bytes 2 and 5.
        for (int ch = 0; ch < filter->channelCount(); ++ch) {
            ask(filter, QFilterPanel::CodeHighPass, QByteArray(1, char(ch)));
            ask(filter, QFilterPanel::CodeLowPass, QByteArray(1, char(ch)));
            for (int b = 0; b < PresetSnapshot::kBands; ++b)
                ask(filter, QFilterPanel::CodeBand, QByteArray(1, char(ch)) + char(b));
        }
    }
    perChannel(m_gate, {QGate::CodeParams});
    perChannel(m_feedback, {QFeedback::CodeEnable});
    perChannel(m_inLimiter, {QLimiterPanel::CodeBlock});
    perChannel(m_outLimiter, {QLimiterPanel::CodeBlock});
    // A processor without input delays (its tab is taken away) would never answer.
    if (m_stack->indexOf(m_inDelay) >= 0)
        perChannel(m_inDelay, {QDelayPanel::kCodeDelay});
    perChannel(m_outDelay, {QDelayPanel::kCodeDelay});
    perChannel(m_mixer, {QMixer::CodeEnable, QMixer::CodeGain});
    perChannel(m_sigGenerator, {QSigGenerator::CodeOutput});
    // Generator frequency, source, gain and mute are not per channel, so each goes out once with
    // an empty payload.
    for (quint8 code : {QSigGenerator::CodeFrequency, QSigGenerator::CodeSource,
                        QSigGenerator::CodeGain, QSigGenerator::CodeMute})
        ask(m_sigGenerator, code);
    return requests;
}

// Saves a fresh snapshot in the chosen variant; a failure shows the path together with the reason
// that presetimage::save gave.
void FuncWidget::writePresetFile(int variant, const QString &path)
{
    QString error;
    if (!presetimage::save(presetSnapshot(), variant, path, &error)) {
        prompts::notify(this, QMessageBox::Critical, tr("ERROR"),
                        tr("%1 cannot be written: %2").arg(path, error));
    }
}

// saveType 0 selects variant 0, and any other value selects variant 1. Offline, the file is
// written at once; connected, it is written only after a ReadBack transfer has collected every
// value.
void FuncWidget::savePreset2PC(uchar saveType, QString dir)
{
    const int variant = saveType == 0 ? 0 : 1;
    proto::Transfer &transfer = proto::Transfer::instance();
    if (!proto::Transport::instance().canSend()) {
        writePresetFile(variant, dir); // offline: what the pages hold
        return;
    }
    // Connected: every value is read from the processor first, so none comes from a
    // page that was never opened.
    QPointer<FuncWidget> self(this);
    // start returns false while another transfer runs. Otherwise the callback runs when the
    // transfer ends, possibly after this widget is gone, which is why it holds a QPointer and not
    // this.
    const bool started = transfer.start(
        std::make_unique<proto::ReadBack>(presetReadRequests()), tr("Reading the processor..."),
        [self, variant, dir](proto::TransferError error, const QByteArray &) {
            if (!self)
                return;
            // A cancelled read-back ends without writing and without a message; any other error
            // reports that the file was not written.
            if (error == proto::TransferError::None)
                self->writePresetFile(variant, dir);
            else if (error != proto::TransferError::Cancelled)
                prompts::notify(self, QMessageBox::Critical, tr("ERROR"),
                                tr("The processor did not report every value; %1 was not "
                                   "written.")
                                    .arg(dir));
        });
    if (!started) {
        prompts::notify(this, QMessageBox::Warning, tr("warning"),
                        tr("Another transfer is running; %1 was not written.").arg(dir));
    }
}
