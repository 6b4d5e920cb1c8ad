/*
 * Runs one equaliser panel. Processor reports and user edits both end in storePass or storeBand,
 * which keep each channel's FilterChannelRecords and refresh the widgets and graph only for the
 * channel on screen. A user edit copies the held record, replaces one field and stores the copy,
 * so every other field stays as last reported. Clicks and typed values send at once; knob and
 * handle drags restart a deferred send, so only the last value of a burst goes out. Sends read
 * m_channel and m_band when they fire, so every channel switch, band switch or copy flushes
 * pending sends first.
 */
#include "modules/filterpanel.h"

#include "modules/filtergraph.h"
#include "pages/channelselect.h"
#include "widgets/knob.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace fs = filterstate;

namespace {

// Shelves are drawn with a fixed Q; the band's Q index still travels and is shown.
constexpr float kShelfGraphQ = 0.67f;

// Gain knob position in tenths of a dB, halves upward.
float gainKnobValue(double gain)
{
    // Rounds half toward plus infinity: 1.25 dB gives 12.5 + 0.5 = 13, and -1.25 dB gives -12.5 +
    // 0.5 = -12.
    return std::floor(float(gain) * 10.0f + 0.5f);
}

// Cuts the held value to whole where the field is whole, clamps it into the field's limits, then
// truncates it to int for combo indexes and knobs.
int shownInt(const model::Field &field, const model::Record &record)
{
    return int(fs::controlNumber(field, record.number(field)));
}

} // namespace

QFilterPanel::QFilterPanel(const Side &side, QWidget *parent)
    : QModulePanel(side.moduleId, side.channels, parent), m_side(side),
      m_fields(FilterFields::of(block()))
{
    // Every channel starts from factory records, so show, send and copy always find a record
    // before the first report arrives.
    for (int ch = 0; ch < side.channels; ++ch)
        m_records.push_back(FilterChannelRecords::factory(m_fields, ch));
    setObjectName(QLatin1String(side.objectName));
    // Processed every tick in this order: high-pass, low-pass, band frequency, gain, Q.
    m_hpFreqSend = addDeferredSend([this] { sendPass(true); });
    // Each deferred send reads the shown channel when it fires, not the channel shown when the
    // drag started.
    m_lpFreqSend = addDeferredSend([this] { sendPass(false); });
    m_bandFreqSend = addDeferredSend([this] { sendBand(); });
    m_bandGainSend = addDeferredSend([this] { sendBand(); });
    m_bandQSend = addDeferredSend([this] { sendBand(); });
    // The widgets must exist before connectWidgets wires them and before showChannel fills them
    // from the factory records.
    buildUi();
    connectWidgets();
    showChannel();
}

QInFilter::QInFilter(QWidget *parent)
    : QFilterPanel({4, kInputChannels, QT_TRANSLATE_NOOP("QFilterPanel", "Input Channel"), "I",
                    "inFilterWidget"},
                   parent)
{
}

QOutFilter::QOutFilter(QWidget *parent)
    : QFilterPanel({10, kOutputChannels, QT_TRANSLATE_NOOP("QFilterPanel", "Output Channel"), "O",
                    "outFilterWidget"},
                   parent)
{
}

// ---- reports and polling -------------------------------------------------------------------

void QFilterPanel::receive(quint8 code, quint8 direction, quint16 length, const uchar *payload)
{
    // Reports are dropped while editHeld() is true, so a poll answer arriving during a drag cannot
    // pull the knob back. Copy and reset codes (4, 5) are not stored here.
    if (editHeld() || code < CodeHighPass || code > CodeBand)
        return;
    // Most reports answer a poll with what is held, which was checked when it came in.
    if (const model::Record *held = heldRecord(code, length, payload);
        direction == proto::DirReport && held && held->bytes() == QByteArrayView(payload, length))
        return;
    // Taken whole or not at all (length, channel, band, option indexes, finite numbers), then
    // kept as reported: the controls show it cut to whole hertz and clamped.
    const std::optional<model::Report> report = modelReport(code, direction, length, payload);
    // A report that fails any check changes nothing; the held record stays as it was.
    if (!report)
        return;
    const std::optional<model::Record> record = model::Record::fromReport(*report);
    // fromReport can still fail, and the channel byte is checked again against this side's channel
    // count before anything is stored.
    if (!record || !hasChannel(report->channel()))
        return;
    if (code == CodeBand)
        storeBand(report->channel(), report->sub(), *record);
    else
        storePass(report->channel(), code == CodeHighPass, *record);
}

const model::Record *QFilterPanel::heldRecord(quint8 code, quint16 length,
                                              const uchar *payload) const
{
    // Payload byte 0 is the channel and byte 1 the band, so fewer than two bytes addresses
    // nothing.
    if (length < 2 || !hasChannel(payload[0]))
        return nullptr;
    const FilterChannelRecords &r = m_records[payload[0]];
    if (code != CodeBand)
        return &r.pass(code == CodeHighPass);
    // A band index of 16 or more yields no held record, so such a report skips the shortcut and
    // goes on to full checking.
    return payload[1] < kBands ? &r.bands[payload[1]] : nullptr;
}

void QFilterPanel::poll(quint32 tick)
{
    // Polls on even ticks only, and not while the panel is hidden.
    if (tick % 2 != 0 || !isShown())
        return;
    // Increments before use, so with four channels the polls go 1, 2, 3, 0, 1. One whole channel
    // is requested per poll: its lock state, both passes and all 16 bands.
    m_pollChannel = (m_pollChannel + 1) % channelCount();
    const auto ch = quint8(m_pollChannel);
    sendSecurityRequest(ch);
    sendRequest(CodeHighPass, ch);
    sendRequest(CodeLowPass, ch);
    for (int b = 0; b < kBands; ++b)
        sendRequest(CodeBand, ch, quint8(b));
}

// ---- storing --------------------------------------------------------------------------------

void QFilterPanel::storePass(int channel, bool high, const model::Record &record)
{
    if (!hasChannel(channel))
        return;
    model::Record &held = m_records[size_t(channel)].pass(high);
    // An unchanged record stops here, so repeated identical reports cause no redraw.
    if (held == record)
        return;
    held = record;
    // Off-screen channels are only stored; showChannel draws them when they are selected.
    if (channel == m_channel) {
        showPass(high);
        pushPassToGraph(high);
    }
}

void QFilterPanel::storeBand(int channel, int band, const model::Record &record)
{
    if (!hasChannel(channel) || band < 0 || band >= kBands)
        return;
    model::Record &held = m_records[size_t(channel)].bands[size_t(band)];
    if (held == record)
        return;
    held = record;
    if (channel == m_channel) {
        // The graph draws all 16 bands, but the band widgets show only the selected one.
        pushBandToGraph(band);
        if (band == m_band)
            showBand();
    }
}

void QFilterPanel::editPass(bool high, const model::Field &field, double value)
{
    // Edits a copy, so storePass sees a difference and refreshes the display. Calls that edit the
    // record in place would be stopped by the equality check.
    model::Record record = m_records[size_t(m_channel)].pass(high);
    record.setNumber(field, value);
    storePass(m_channel, high, record);
}

void QFilterPanel::editBand(const model::Field &field, double value)
{
    model::Record record = m_records[size_t(m_channel)].bands[size_t(m_band)];
    record.setNumber(field, value);
    storeBand(m_channel, m_band, record);
}

model::FieldRef QFilterPanel::passRef(bool high, const model::Field &field) const
{
    // Both refs address the shown channel, and bandRef also the selected band, as they are when
    // called.
    return fieldRef(*m_fields.pass(high).message, field, m_channel);
}

model::FieldRef QFilterPanel::bandRef(const model::Field &field) const
{
    return fieldRef(*m_fields.band, field, m_channel, m_band);
}

// ---- showing --------------------------------------------------------------------------------

void QFilterPanel::showChannel()
{
    // Widgets first, then the graph, all from the records of m_channel.
    showPass(true);
    showPass(false);
    showBand();
    pushPassToGraph(true);
    pushPassToGraph(false);
    for (int b = 0; b < kBands; ++b)
        pushBandToGraph(b);
}

void QFilterPanel::showPass(bool high)
{
    const model::Record &r = m_records[size_t(m_channel)].pass(high);
    const FilterFields::Pass &f = m_fields.pass(high);
    const PassWidgets &w = high ? m_hpw : m_lpw;
    const int freq = shownInt(*f.frequency, r);
    // Each widget is set inside quietly, so the store path does not run the slots as if the user
    // had edited.
    quietly(w.enable, [&] { w.enable->setChecked(r.number(*f.enable) != 0); });
    quietly(w.freqKnob, [&] { w.freqKnob->setValue(float(freq)); });
    quietly(w.freqEdit, [&] { w.freqEdit->setText(QString::asprintf("%d", freq)); });
    quietly(w.slope, [&] { w.slope->setCurrentIndex(shownInt(*f.slope, r)); });
    quietly(w.type, [&] { w.type->setCurrentIndex(shownInt(*f.type, r)); });
}

void QFilterPanel::showBand()
{
    const model::Record &r = m_records[size_t(m_channel)].bands[size_t(m_band)];
    const FilterFields &f = m_fields;
    const int q = shownInt(*f.q, r);
    const double gain = fs::controlNumber(*f.gain, r.number(*f.gain));
    quietly(m_bw.enable, [&] { m_bw.enable->setChecked(r.number(*f.enable) != 0); });
    quietly(m_bw.qKnob, [&] { m_bw.qKnob->setValue(float(q)); });
    // The Q text shows the table value of the index, two decimals: an index outside the table
    // shows 0.00.
    quietly(m_bw.qEdit, [&] { m_bw.qEdit->setText(QString::asprintf("%0.2f", fs::qValue(q))); });
    quietly(m_bw.type, [&] { m_bw.type->setCurrentIndex(shownInt(*f.type, r)); });
    quietly(m_bw.freqKnob, [&] { m_bw.freqKnob->setValue(float(shownInt(*f.frequency, r))); });
    quietly(m_bw.freqEdit,
            [&] { m_bw.freqEdit->setText(QString::asprintf("%d", shownInt(*f.frequency, r))); });
    quietly(m_bw.gainKnob, [&] { m_bw.gainKnob->setValue(gainKnobValue(gain)); });
    quietly(m_bw.gainEdit, [&] { m_bw.gainEdit->setText(QString::asprintf("%0.1f", gain)); });
}

// The graph draws what the processor holds: reported frequencies keep their fractions.
void QFilterPanel::pushPassToGraph(bool high)
{
    const model::Record &r = m_records[size_t(m_channel)].pass(high);
    const FilterFields::Pass &f = m_fields.pass(high);
    // The graph takes an off flag, so the enable value is inverted: enabled gives 0, disabled
    // gives 1.
    const quint8 off = r.number(*f.enable) != 0 ? 0 : 1;
    const auto type = quint8(shownInt(*f.type, r));
    const auto slope = quint8(shownInt(*f.slope, r));
    // drawnNumber keeps fractions that shownInt would cut, so the drawn curve matches what the
    // processor holds.
    const float freq = fs::drawnNumber(*f.frequency, r.number(*f.frequency));
    if (high)
        m_graph->setHighPass(off, type, slope, freq);
    else
        m_graph->setLowPass(off, type, slope, freq);
}

void QFilterPanel::pushBandToGraph(int band)
{
    const model::Record &r = m_records[size_t(m_channel)].bands[size_t(band)];
    const FilterFields &f = m_fields;
    const auto type = quint8(shownInt(*f.type, r));
    // Shelf bands are drawn with the fixed Q whatever their Q index; every other type is drawn
    // with the table Q of its index.
    const float q = type == fs::LowShelf || type == fs::HighShelf ? kShelfGraphQ
                                                                  : fs::qValue(shownInt(*f.q, r));
    m_graph->setBand(band, r.number(*f.enable) != 0 ? 0 : 1, type,
                     fs::drawnNumber(*f.frequency, r.number(*f.frequency)),
                     fs::drawnNumber(*f.gain, r.number(*f.gain)), q);
}

// ---- selection ------------------------------------------------------------------------------

void QFilterPanel::selectChannel(int channel)
{
    if (!hasChannel(channel))
        return;
    // Pending sends fire while m_channel still names the old channel, so a drag made just before
    // the switch reaches the channel it was made on.
    if (channel != m_channel)
        flushAllSends();
    // The buttons follow a selection made through the container as well.
    quietly(m_channelButtons[size_t(m_channel)],
            [&] { m_channelButtons[size_t(m_channel)]->setChecked(false); });
    quietly(m_channelButtons[size_t(channel)],
            [&] { m_channelButtons[size_t(channel)]->setChecked(true); });
    m_channel = channel;
    showChannel();
    // Lock states are applied for the new channel: graph, both passes and the currently selected
    // band.
    setFilterGraphSecurityState(uchar(channel));
    setHPFilterSecurityState(uchar(channel));
    setLPFilterSecurityState(uchar(channel));
    setFilterBandSecurityState(uchar(channel), uchar(m_band));
}

void QFilterPanel::channelChanged(int channel)
{
    selectChannel(channel);
}

void QFilterPanel::bandBtnClicked(int band)
{
    selectBand(band);
}

void QFilterPanel::selectBand(int band)
{
    if (band < 0 || band >= kBands)
        return;
    // Only band sends are flushed, because pass sends do not depend on the selected band.
    if (band != m_band)
        flushBandSends();
    QPushButton *shown = m_bandButtons[size_t(m_band)];
    quietly(shown, [&] { shown->setChecked(false); });
    quietly(m_bandButtons[size_t(band)], [&] { m_bandButtons[size_t(band)]->setChecked(true); });
    m_band = band;
    showBand();
    setFilterBandSecurityState(uchar(m_channel), uchar(band));
}

// ---- user actions: high-pass and low-pass ---------------------------------------------------

void QFilterPanel::passEnableClicked(bool high, bool checked)
{
    editPass(high, *m_fields.pass(high).enable, checked ? 1 : 0);
    sendPass(high);
}

void QFilterPanel::passChoiceChanged(bool high, const model::Field &field, int index)
{
    // An index outside the field's list, such as -1 from an emptied combo box, is neither stored
    // nor sent.
    if (!fs::settable(passRef(high, field), index))
        return;
    editPass(high, field, index);
    sendPass(high);
}

void QFilterPanel::passFreqEditingFinished(bool high)
{
    const model::Field &field = *m_fields.pass(high).frequency;
    const std::optional<double> freq =
        fs::typedValue(passRef(high, field), (high ? m_hpw : m_lpw).freqEdit->text());
    if (freq)
        editPass(high, field, *freq);
    // Runs even when the text was rejected, so invalid text is replaced by the held value.
    showPass(high); // the text shows the value held, clamped, even when nothing changed
    if (freq)
        sendPass(high);
}

void QFilterPanel::passFreqDragged(bool high, float value, bool fromGraph)
{
    // Cuts the drag to whole hertz where the field is whole before storing. A knob value of 1234.6
    // is stored as whole hertz, not as the fraction.
    editPass(high, *m_fields.pass(high).frequency,
             fs::controlNumber(*m_fields.pass(high).frequency, value));
    if (fromGraph)
        pushPassToGraph(high); // the handle sits on the stored whole hertz
    // holdEdits keeps the edit in place; restarting the deferred send means only the value held
    // when it fires goes out.
    holdEdits();
    restartDeferredSend(high ? m_hpFreqSend : m_lpFreqSend);
}

void QFilterPanel::HPassEnableClicked(bool checked)
{
    passEnableClicked(true, checked);
}

void QFilterPanel::HPassTypeChanged(int index)
{
    passChoiceChanged(true, *m_fields.highPass.type, index);
}

void QFilterPanel::HPassSlopeChanged(int index)
{
    passChoiceChanged(true, *m_fields.highPass.slope, index);
}

void QFilterPanel::HPassFreqEditingFinished()
{
    passFreqEditingFinished(true);
}

void QFilterPanel::HPassFreqChanged(float value)
{
    passFreqDragged(true, value, false);
}

void QFilterPanel::LPassEnableClicked(bool checked)
{
    passEnableClicked(false, checked);
}

void QFilterPanel::LPassTypeChanged(int index)
{
    passChoiceChanged(false, *m_fields.lowPass.type, index);
}

void QFilterPanel::LPassSlopeChanged(int index)
{
    passChoiceChanged(false, *m_fields.lowPass.slope, index);
}

void QFilterPanel::LPassFreqEditingFinished()
{
    passFreqEditingFinished(false);
}

void QFilterPanel::LPassFreqChanged(float value)
{
    passFreqDragged(false, value, false);
}

void QFilterPanel::HPFilterGraphChanged(float freq)
{
    passFreqDragged(true, freq, true);
}

void QFilterPanel::LPFilterGraphChanged(float freq)
{
    passFreqDragged(false, freq, true);
}

// ---- user actions: the selected band --------------------------------------------------------

void QFilterPanel::PEQEnableClicked(bool checked)
{
    editBand(*m_fields.enable, checked ? 1 : 0);
    sendBand();
}

void QFilterPanel::PEQTypeChanged(int index)
{
    // Same guard as the pass choices: an index outside the type list leaves the band unchanged.
    if (!fs::settable(bandRef(*m_fields.type), index))
        return;
    editBand(*m_fields.type, index);
    sendBand();
}

void QFilterPanel::PEQFreqEditingFinished()
{
    bandEditingFinished(*m_fields.frequency, m_bw.freqEdit);
}

void QFilterPanel::PEQGainEditingFinished()
{
    bandEditingFinished(*m_fields.gain, m_bw.gainEdit);
}

void QFilterPanel::bandEditingFinished(const model::Field &field, const QLineEdit *edit)
{
    // A typed value goes out as typed, within its limits; the text shows it as the knob does.
    const std::optional<double> value = fs::typedValue(bandRef(field), edit->text());
    // A rejected text stores nothing, but showBand still runs and rewrites the text from the held
    // record.
    if (value)
        editBand(field, *value);
    showBand();
    if (value)
        sendBand();
}

void QFilterPanel::PEQFreqChanged(float value)
{
    editBand(*m_fields.frequency, fs::controlNumber(*m_fields.frequency, value));
    holdEdits();
    restartDeferredSend(m_bandFreqSend);
}

void QFilterPanel::PEQGainChanged(float value)
{
    // The knob counts tenths of a dB: a knob value of 13 becomes 1.3 dB before clamping.
    editBand(*m_fields.gain, fs::controlNumber(*m_fields.gain, value / 10.0f));
    holdEdits();
    restartDeferredSend(m_bandGainSend);
}

void QFilterPanel::PEQQChanged(float value)
{
    editBand(*m_fields.q, fs::controlNumber(*m_fields.q, value));
    holdEdits();
    restartDeferredSend(m_bandQSend);
}

void QFilterPanel::peqGraphChanged(uchar band, float freq, float gain)
{
    if (band >= kBands)
        return;
    // Dragging an unselected band's handle only selects that band and snaps its handle back to the
    // stored values.
    if (band != m_band) {
        // The first movement of another band's handle only selects that band; its handle
        // goes back to the stored values, and the next movement edits it.
        selectBand(band);
        pushBandToGraph(band);
        return;
    }
    model::Record record = m_records[size_t(m_channel)].bands[size_t(m_band)];
    record.setNumber(*m_fields.frequency, fs::controlNumber(*m_fields.frequency, freq));
    record.setNumber(*m_fields.gain, fs::controlNumber(*m_fields.gain, gain));
    // Frequency and gain are stored in one record, so one store covers both.
    storeBand(m_channel, m_band, record);
    pushBandToGraph(m_band);
    holdEdits();
    // Both timers send the whole band record, so whichever fires carries both edits.
    restartDeferredSend(m_bandGainSend);
    restartDeferredSend(m_bandFreqSend);
}

// ---- sends ----------------------------------------------------------------------------------

void QFilterPanel::flushBandSends()
{
    // Each band send goes out for m_channel and m_band as they still are; callers must flush
    // before changing either.
    fireDeferredSend(m_bandFreqSend);
    fireDeferredSend(m_bandGainSend);
    fireDeferredSend(m_bandQSend);
}

void QFilterPanel::flushAllSends()
{
    fireDeferredSend(m_hpFreqSend);
    fireDeferredSend(m_lpFreqSend);
    flushBandSends();
}

void QFilterPanel::sendPass(bool high) const
{
    // The pass goes out as held: the reported bytes with the edits made since.
    const model::Record &r = m_records[size_t(m_channel)].pass(high);
    const model::Field &enable = *m_fields.pass(high).enable;
    // The enable ref only addresses the message; the full held bytes go out, so every field of the
    // pass is sent, each as held or edited.
    sendField(passRef(high, enable), r.number(enable), r.bytes());
}

void QFilterPanel::sendBand() const
{
    const model::Record &r = m_records[size_t(m_channel)].bands[size_t(m_band)];
    sendField(bandRef(*m_fields.enable), r.number(*m_fields.enable), r.bytes());
}

// ---- copy and reset -------------------------------------------------------------------------

void QFilterPanel::copyToClicked()
{
    // Pending drags reach the processor before it copies, so the copy matches what the panel
    // shows.
    flushAllSends(); // the processor copies what the panel shows
    const int source = m_channel;
    runCopyTo(
        *m_chooser, uchar(source), CodeCopy,
        [this, source](quint8 ownMask) {
            // The callbacks copy the records into a local before passing a pointer, so the
            // receiver reads a snapshot of the source channel even if m_records changes.
            FilterChannelRecords records = m_records[size_t(source)];
            channelCopy(ownMask, reinterpret_cast<char *>(&records));
        },
        [this, source](quint8 otherMask) {
            FilterChannelRecords records = m_records[size_t(source)];
            emitSiblingCopy(otherMask, reinterpret_cast<char *>(&records));
        });
}

void QFilterPanel::channelCopy(uchar select, char *args)
{
    if (!args)
        return;
    // The processor copies what it holds: the reported bytes, addressed to each channel.
    const auto &source = *reinterpret_cast<const FilterChannelRecords *>(args);
    bool shown = false;
    // The mask is one byte, so at most the first 8 channels can be selected.
    for (int ch = 0; ch < channelCount() && ch < 8; ++ch) {
        if (select & (1u << ch)) {
            // copiedTo re-addresses the source bytes to each target channel, and the result
            // replaces everything held for that channel.
            m_records[size_t(ch)] = source.copiedTo(m_fields, ch);
            shown |= ch == m_channel;
        }
    }
    // Redraws only when the shown channel was one of the targets.
    if (shown)
        showChannel();
}

void QFilterPanel::ResetClicked()
{
    // The channel is captured at click time, so a reset finishing after another channel is
    // selected still resets the clicked channel.
    const int ch = m_channel;
    runReset(uchar(ch), CodeReset, [this, ch] {
        // The channel goes back to factory records locally, and showChannel redraws the current
        // selection from those records.
        m_records[size_t(ch)] = FilterChannelRecords::factory(m_fields, ch);
        showChannel();
    });
}
