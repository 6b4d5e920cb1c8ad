/*
 * Keeps one record per limiter channel, mirroring the processor's block reports plus the edits
 * made since, and shows one chosen channel on the controls. Block reports enter through receive
 * and setRecord, which redraws only the fields that changed, and only for the shown channel. User
 * edits pass through store, which checks the value against the description before it enters the
 * record. Typed edits and the enable button send the block at once, while knob edits send after a
 * deferred pause. Pending knob sends are flushed before the shown channel changes, before a copy
 * and before a reset, so they go out for the channel they were made on.
 */
#include "modules/limiterpanel.h"

#include "pages/channelselect.h"
#include "widgets/knob.h"
#include "widgets/qmeterwidget.h"
#include "widgets/qtlimitctrl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The limiter's limits are the same on both generations of the processor.
constexpr int kGeneration = 1;

// Field names in the order of the Value enum, so kValueNames[v] is the field the constructor
// stores at m_fields[v].
const char *const kValueNames[] = {"enable", "threshold", "ratio", "attack", "decay"};

} // namespace

QLimiterPanel::QLimiterPanel(const Side &side, QWidget *parent)
    : QModulePanel(side.moduleId, side.channels, parent), m_side(side)
{
    // Every lookup reports its message through the same out parameter, so m_params is what that
    // parameter holds after the decay lookup.
    const model::Message *message = nullptr;
    for (int v = 0; v < ValueCount; ++v)
        m_fields[size_t(v)] = block().findField(kValueNames[v], &message);
    m_params = message;
    m_inMeter = block().findField("input-meter");
    m_outMeter = block().findField("output-meter");
    Q_ASSERT(m_params && m_inMeter && m_outMeter);
    // Each channel starts from the description's factory record, so held values and sends work
    // before any report arrives.
    for (int ch = 0; ch < side.channels; ++ch)
        m_records.push_back(model::Record::factory(*m_params, ch));
    setObjectName(QLatin1String(side.objectName));
    // Processed every tick in this order: threshold, ratio, attack, decay.
    m_send[Enable] = -1; // the button sends at once
    // Each knob value gets its own deferred send, but every one of them sends the whole block, so
    // whichever fires also carries the other stored edits.
    for (Value v : {Threshold, Ratio, Attack, Decay})
        m_send[v] = addDeferredSend([this] { sendBlock(); }, kSendTicks);
    // The widgets must exist before connectWidgets and showChannel, which both reach into m_w.
    buildUi();
    connectWidgets();
    showChannel();
}

QLimiterPanel::~QLimiterPanel()
{
    // The base hides the children after this part is gone; an edit losing focus then would
    // still call a slot here.
    for (const Param *p : {&m_w.thresh, &m_w.ratio, &m_w.attack, &m_w.decay})
        disconnect(p->edit, nullptr, this, nullptr);
}

// Module 5 with the input channel count; the "I" prefix gives the default button names I1, I2 and
// so on.
QInLimiter::QInLimiter(QWidget *parent)
    : QLimiterPanel({5, kInputChannels, QT_TRANSLATE_NOOP("QLimiterPanel", "Input Channel"), "I",
                     "inLimiterWidget"},
                    parent)
{
}

// Module 11 with the output channel count; the "O" prefix gives the default button names O1 to O8.
QOutLimiter::QOutLimiter(QWidget *parent)
    : QLimiterPanel({11, kOutputChannels, QT_TRANSLATE_NOOP("QLimiterPanel", "Output Channel"), "O",
                     "outLimiterWidget"},
                    parent)
{
}

// ---- reports and polling -------------------------------------------------------------------

void QLimiterPanel::receive(quint8 code, quint8 direction, quint16 length, const uchar *payload)
{
    // Meter reports are handled before the editHeld check, so the meters keep moving while a knob
    // is being turned.
    if (code == CodeMeter) {
        const std::optional<model::Report> report = modelReport(code, direction, length, payload);
        if (!report)
            return;
        // The reduction is emitted for every channel in the report, shown or not. For example,
        // input -10 and output -16 give a reduction of 6. Only the shown channel updates the
        // meters.
        for (int ch = 0; ch < channelCount(); ++ch) {
            const int in = int(report->number(*m_inMeter, ch));
            const int out = int(report->number(*m_outMeter, ch));
            const int reduction = in - out;
            if (ch == m_channel && isShown()) {
                showMeter(m_w.input, m_shownIn, in);
                showMeter(m_w.output, m_shownOut, out);
                // Shown as a signed byte: held at its ends, never wrapped.
                showMeter(m_w.reduction, m_shownReduction, std::clamp(reduction, -128, 127));
            }
            emit sigMeter(uchar(ch), reduction);
        }
        return;
    }
    // While edits are held (knobEdit calls holdEdits), block reports are ignored, so a report from
    // before the edit cannot pull the knob back.
    if (editHeld() || code != CodeBlock)
        return;
    // Taken whole or not at all; kept as reported, shown clamped and in whole units.
    const std::optional<model::Report> report = modelReport(code, direction, length, payload);
    if (!report)
        return;
    // A report that fromReport refuses leaves the channel's record as it was.
    if (const std::optional<model::Record> r = model::Record::fromReport(*report))
        setRecord(report->channel(), *r);
}

void QLimiterPanel::poll(quint32 tick)
{
    // Meters are requested on every tick divisible by 5. Lock states and every channel's block are
    // requested on ticks divisible by 10, and only while shown. For example, tick 15 asks for
    // meters only and tick 20 asks for all of them.
    if (tick % 5 == 0)
        sendRequest(CodeMeter);
    if (tick % 10 == 0 && isShown()) {
        sendSecurityRequest();
        for (int ch = 0; ch < channelCount(); ++ch)
            sendRequest(CodeBlock, quint8(ch));
    }
}

// ---- mirror and displays -------------------------------------------------------------------

LimiterChannel QLimiterPanel::channelState(int channel) const
{
    // Read from the records, so the values are as held, not the clamped, whole-unit values the
    // controls show.
    return {quint8(held(channel, Enable)), float(held(channel, Threshold)),
            float(held(channel, Ratio)), float(held(channel, Attack)), float(held(channel, Decay))};
}

model::Limits QLimiterPanel::limits(Value v) const
{
    // The limits of the shown channel's field; kGeneration is fixed because both generations share
    // them.
    return model::limitsOf(field(v), m_channel, kGeneration);
}

void QLimiterPanel::setRecord(int channel, const model::Record &next)
{
    if (!hasChannel(channel))
        return;
    // A copy is needed because the stored record is overwritten on the next line and the
    // comparison below needs the old bytes.
    const model::Record prev = m_records[size_t(channel)];
    m_records[size_t(channel)] = next;
    if (channel != m_channel)
        return;
    // Only fields whose bytes differ are redrawn, so a repeated report leaves the controls
    // untouched.
    for (int v = 0; v < ValueCount; ++v) {
        const model::Field &f = field(Value(v));
        if (prev.bytes().sliced(f.offset, f.width) != next.bytes().sliced(f.offset, f.width))
            showField(Value(v));
    }
}

// A refused value leaves the record as it was and returns false, so the callers neither send nor
// hold.
bool QLimiterPanel::store(Value v, double value)
{
    if (!model::checkValue(fieldRef(*m_params, field(v), m_channel), value, kGeneration))
        return false;
    model::Record next = record(m_channel);
    next.setNumber(field(v), value);
    setRecord(m_channel, next);
    return true;
}

void QLimiterPanel::showField(Value v)
{
    // Enable has no knob or edit: only the button and the curve's bypass follow it.
    if (v == Enable) {
        const bool on = held(m_channel, Enable) != 0;
        if (m_w.enable->isChecked() != on)
            quietly(m_w.enable, [&] { m_w.enable->setChecked(on); });
        m_w.curve->setBypass(!on);
        return;
    }
    // Indexed by Value; the null entry for Enable is never read because of the return above.
    const Param *params[] = {nullptr, &m_w.thresh, &m_w.ratio, &m_w.attack, &m_w.decay};
    const Param &p = *params[v];
    const double value = shown(v);
    // The knob works in scaled steps, so a threshold of -12.5 puts the knob at -125.
    quietly(p.knob, [&] { p.knob->setValue(float(std::round(value * knobScale(v)))); });
    // Only the threshold keeps one decimal; the other values show as whole numbers.
    const QString text =
        v == Threshold ? QString::asprintf("%0.1f", value) : QString::asprintf("%d", int(value));
    quietly(p.edit, [&] { p.edit->setText(text); });
    if (v == Threshold)
        m_w.curve->setThreshold(value);
    else if (v == Ratio)
        m_w.curve->setRatio(value);
}

void QLimiterPanel::showChannel()
{
    for (int v = 0; v < ValueCount; ++v)
        showField(Value(v));
}

void QLimiterPanel::showMeter(Meter &m, int &shown, int value)
{
    // Readings below the floor show as the floor, so -75 displays as -60dBu. shown caches the last
    // displayed value and lets repeated readings skip the widget updates.
    value = std::max(value, kMeterFloor);
    if (value == shown)
        return;
    shown = value;
    m.meter->setValue(value);
    m.value->setText(QString::asprintf("%ddBu", value));
}

// ---- selection and lock states ---------------------------------------------------------------

void QLimiterPanel::selectChannel(int channel)
{
    if (!hasChannel(channel))
        return;
    // Pending knob sends go out while m_channel still names the old channel, because sendBlock
    // reads the shown channel.
    if (channel != m_channel)
        flushSends();
    // The buttons follow a selection made through the container as well.
    QPushButton *was = m_w.channels[size_t(m_channel)];
    QPushButton *now = m_w.channels[size_t(channel)];
    quietly(was, [&] { was->setChecked(false); });
    quietly(now, [&] { now->setChecked(true); });
    // m_channel changes only after the buttons, because was is looked up through the old index.
    m_channel = channel;
    showChannel();
    applyLock();
}

void QLimiterPanel::channelChanged(int channel)
{
    selectChannel(channel);
}

void QLimiterPanel::setSecurityState(uchar channel, uchar state)
{
    // Locks are stored for every channel; only the shown channel's lock is applied now, and the
    // others are applied when they are selected.
    if (channel >= channelCount())
        return;
    m_locks[channel] = state;
    if (channel == m_channel)
        applyLock();
}

void QLimiterPanel::applyLock()
{
    const uchar state = m_locks[size_t(m_channel)];
    const Widgets &w = m_w;
    // The chart area passes its enable button, curve, meters and captions as its controls, while
    // the parameter area passes an empty list.
    QList<QWidget *> controls{w.enable, w.curve};
    for (const Meter *m : {&w.input, &w.output, &w.reduction})
        controls << m->value << m->meter << m->caption;
    for (const Param *p : {&w.thresh, &w.ratio, &w.attack, &w.decay})
        controls << p->caption << p->edit << p->knob;
    applyLockState(w.chart, controls, state);
    applyLockState(w.cfg, {}, state);
}

// ---- user edits ------------------------------------------------------------------------------

void QLimiterPanel::enableClicked(bool checked)
{
    // The enable button skips the deferred send and sends the block as soon as store accepts the
    // value.
    if (store(Enable, checked ? 1 : 0))
        sendBlock();
}

void QLimiterPanel::knobEdit(Value v, std::optional<double> value)
{
    // An empty value (a non-finite or out-of-range knob) or a refused one stores nothing and sends
    // nothing.
    if (!value || !store(v, *value))
        return;
    if (v == Threshold)
        showField(Threshold); // the text shows the rounded value even when it did not change
    // Restarting on every move means a turning knob sends only after it has stayed still for
    // kSendTicks.
    restartDeferredSend(m_send[v]);
    holdEdits();
}

void QLimiterPanel::ThreshChanged(float value)
{
    // The knob value is in tenths. For example, 123.4 rounds to 123, divides to 12.3 dBu, and is
    // then clamped into the limits.
    if (!std::isfinite(value))
        return;
    const model::Limits l = limits(Threshold);
    knobEdit(Threshold, std::clamp(std::round(double(value)) / knobScale(Threshold), l.min, l.max));
}

std::optional<double> QLimiterPanel::knobWhole(Value v, float value) const
{
    const model::Limits l = limits(v);
    // When truncatedInt returns nothing, knobEdit drops the edit.
    if (const std::optional<int> whole = truncatedInt(value, int(l.min), int(l.max)))
        return double(*whole);
    return std::nullopt;
}

void QLimiterPanel::RatioChanged(float value)
{
    knobEdit(Ratio, knobWhole(Ratio, value));
}

void QLimiterPanel::AttackChanged(float value)
{
    knobEdit(Attack, knobWhole(Attack, value));
}

void QLimiterPanel::DecayChanged(float value)
{
    knobEdit(Decay, knobWhole(Decay, value));
}

void QLimiterPanel::typedEdit(Value v, const QLineEdit *edit)
{
    // Goes out as typed, forced into the limits; whole fields refuse fractions.
    std::optional<double> value = typedNumber(edit->text());
    // A fraction such as 2.5 for a whole field is dropped here; store is never reached, and
    // showField puts the stored value back.
    if (value && field(v).type == model::Type::Int && *value != std::trunc(*value))
        value.reset();
    const model::Limits l = limits(v);
    // Clamping comes before store's check, so an out-of-range number is taken at the nearest limit
    // rather than refused.
    const bool stored = value && store(v, std::clamp(*value, l.min, l.max));
    showField(v); // the clamped value, or the stored one for refused text
    if (stored)
        sendBlock();
}

void QLimiterPanel::ThreshEditingFinished()
{
    typedEdit(Threshold, m_w.thresh.edit);
}

void QLimiterPanel::RatioEditingFinished()
{
    typedEdit(Ratio, m_w.ratio.edit);
}

void QLimiterPanel::AttackEditingFinished()
{
    typedEdit(Attack, m_w.attack.edit);
}

void QLimiterPanel::DecayEditingFinished()
{
    typedEdit(Decay, m_w.decay.edit);
}

// ---- sends, copy and reset -------------------------------------------------------------------

void QLimiterPanel::flushSends()
{
    // Enable is left out because its slot in m_send holds -1 rather than a deferred send.
    for (Value v : {Threshold, Ratio, Attack, Decay})
        fireDeferredSend(m_send[v]);
}

void QLimiterPanel::sendBlock() const
{
    // The block goes out as held: the reported bytes with the edits made since.
    const model::Record &r = record(m_channel);
    // The set names the enable field but passes the whole record's bytes, so every set carries all
    // five values of the shown channel.
    sendField(fieldRef(*m_params, field(Enable), m_channel), held(m_channel, Enable), r.bytes());
}

void QLimiterPanel::CopyToClicked()
{
    // source is captured by value, so the copy uses the channel that was shown at the click, even
    // if the selection changes later.
    flushSends(); // the processor copies what the panel shows
    const int source = m_channel;
    runCopyTo(
        *m_chooser, uchar(source), CodeCopy,
        [this, source](quint8 ownMask) {
            // Copied into a QByteArray because channelCopy and the sibling signal both take a char
            // pointer.
            QByteArray bytes = record(source).bytes().toByteArray();
            channelCopy(ownMask, bytes.data());
        },
        [this, source](quint8 otherMask) {
            QByteArray bytes = record(source).bytes().toByteArray();
            emitSiblingCopy(otherMask, bytes.data());
        });
}

void QLimiterPanel::channelCopy(uchar select, char *args)
{
    if (!args)
        return;
    // The bytes are taken as a report of each target channel would be: checked whole.
    std::array<uchar, model::Record::kCapacity> bytes{};
    const qsizetype length = m_params->reportLength;
    std::memcpy(bytes.data(), args, size_t(length));
    for (int ch = 0; ch < channelCount(); ++ch) {
        // Each set bit selects a channel: select 0x05 targets channels 0 and 2.
        if (!(select & (1u << ch)))
            continue;
        // The first byte carries the channel and is rewritten for each target, so the check reads
        // the bytes as that channel's own report.
        bytes[0] = uchar(ch);
        const std::optional<model::Report> report =
            model::Report::check(*m_params, bytes.data(), length);
        // A failed check ends the loop, and channels already handled keep their new records.
        if (!report)
            return;
        if (const std::optional<model::Record> r = model::Record::fromReport(*report))
            setRecord(ch, *r);
    }
}

void QLimiterPanel::ResetClicked()
{
    // Pending knob sends go out first, so none of them follows the reset; the callback then puts
    // back the factory record of the channel shown at the click.
    flushSends();
    const int ch = m_channel;
    runReset(uchar(ch), CodeReset,
             [this, ch] { setRecord(ch, model::Record::factory(*m_params, ch)); });
}
