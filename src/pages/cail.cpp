/*
 * Shows a calibration dialog with one gain strip per input and per output channel, plus a Mix
 * toggle and a System Reset button between the two groups. A user change from a fader or a text
 * field goes through userChange, which redraws the strip, restarts that channel's deferred send
 * and sets the edit hold. Ticks from ModuleClock then poll the processor for every channel's gain
 * on every tenth tick while the dialog is visible, and flush due deferred sends through paceEdits.
 * Reports reach setInCail and setOutCail, which are ignored while the edit hold is set, so a poll
 * answer cannot pull back a fader the user has just moved. display is the one place that writes
 * the held gain and both widgets.
 */
#include "cail.h"

#include "model/model.h"
#include "modules/moduleclock.h"
#include "modules/modulepanel.h"
#include "protocol/payload.h"
#include "protocol/transport.h"
#include "protocol/typedvalue.h"
#include "widgets/qfader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Only limits which characters can be typed; the limits themselves are applied by the clamp in
// editingFinished.
const char *const kGainPattern = R"(^-(70|[1-6]?\d(\.\d{1})?)|^(12|(1[0-1]?|\d)(\.\d{1})?)$)";

// The calibration gain of one channel of a side's level block.
model::FieldRef calibrationRef(bool in, int channel)
{
    return model::fieldRef(in ? "in-level" : "out-level", "calibration", channel);
}
const model::Limits &gainLimits()
{
    // Input channel 0's limits serve every strip on both sides, for the fader range and for every
    // clamp and check.
    return calibrationRef(true, 0).field->limits;
}
} // namespace

// Builds the input strips, the middle column and the output strips from left to right, then
// registers with ModuleClock. One callback does the tick work and the other reports how many ticks
// may pass with nothing to do.
QCail::QCail(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("cailDialog"));
    setFixedSize(960, 350);
    QFont f = font();
    f.setFamily(QStringLiteral("Arial"));
    setFont(f);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(2);
    for (int ch = 0; ch < kInputs; ++ch)
        row->addWidget(buildStrip(Side::Input, ch, m_in[size_t(ch)]));

    auto *middle = new QWidget(this);
    middle->setObjectName(QStringLiteral("outlevelCailWidget"));
    auto *column = new QVBoxLayout(middle);
    m_mix = new QPushButton(tr("Mix"), middle);
    m_mix->setObjectName(QStringLiteral("normalButton"));
    m_mix->setCheckable(true);
    m_mix->setFixedSize(55, 30);
    m_reset = new QPushButton(tr("System \nReset"), middle);
    m_reset->setObjectName(QStringLiteral("normalButton"));
    m_reset->setFixedSize(64, 48);
    column->addStretch();
    column->addWidget(m_mix, 0, Qt::AlignHCenter);
    column->addWidget(m_reset, 0, Qt::AlignHCenter);
    column->addStretch();
    row->addWidget(middle);
    connect(m_mix, &QPushButton::clicked, this, &QCail::mixClicked);
    connect(m_reset, &QPushButton::clicked, this, &QCail::systemResetClicked);

    for (int ch = 0; ch < kOutputs; ++ch)
        row->addWidget(buildStrip(Side::Output, ch, m_out[size_t(ch)]));

    ModuleClock::instance().add(
        this, [this] { clockTick(); }, [this] { return quietTicks(); });
}

// Fills s with the caption, edit and fader widgets and wires them to the handlers for its side.
// The channel is captured as a uchar copy, so each lambda keeps its own index.
QWidget *QCail::buildStrip(Side side, int ch, Strip &s)
{
    const bool in = side == Side::Input;
    auto *bg = new QWidget(this);
    bg->setObjectName(in ? QStringLiteral("inlevelCailWidget")
                         : QStringLiteral("outlevelCailWidget"));
    s.caption = new QLabel(QString::asprintf(in ? "I%d" : "O%d", ch + 1), bg);
    s.caption->setObjectName(QStringLiteral("titleLabel"));
    s.caption->setAlignment(Qt::AlignCenter);
    QFont captionFont = s.caption->font();
    captionFont.setPointSize(9);
    captionFont.setWeight(QFont::Bold);
    s.caption->setFont(captionFont);
    auto *unit = new QLabel(QStringLiteral("dB"), bg);
    unit->setObjectName(QStringLiteral("titleLabel"));
    unit->setAlignment(Qt::AlignCenter);
    s.edit = new QLineEdit(QStringLiteral("0.0"), bg);
    QFont editFont = s.edit->font();
    editFont.setPointSize(8);
    s.edit->setFont(editFont);
    s.edit->setAlignment(Qt::AlignCenter);
    s.edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QLatin1String(kGainPattern)), s.edit));
    s.fader = new QFader(bg);
    s.fader->setFixedSize(56, 250);
    // The fader moves in 0.1 steps across the model's calibration limits and shows one decimal,
    // matching the text field's format.
    s.fader->setRange(float(gainLimits().min), float(gainLimits().max));
    s.fader->setDecimals(1);
    s.fader->setStep(0.1f);
    s.fader->setValue(0.0f);

    auto *column = new QVBoxLayout(bg);
    column->setContentsMargins(1, 1, 1, 1);
    column->addWidget(s.caption);
    column->addWidget(unit);
    column->addWidget(s.edit);
    column->addWidget(s.fader, 0, Qt::AlignHCenter);

    const auto c = uchar(ch);
    if (in) {
        connect(s.edit, &QLineEdit::editingFinished, this,
                [this, c] { inlevelGainEditingFinished(c); });
        connect(s.fader, &QFader::valueChanged, this,
                [this, c](float v) { inlevelFaderChanged(c, v); });
    } else {
        connect(s.edit, &QLineEdit::editingFinished, this,
                [this, c] { outlevelGainEditingFinished(c); });
        connect(s.fader, &QFader::valueChanged, this,
                [this, c](float v) { outlevelFaderChanged(c, v); });
    }
    return bg;
}

bool QCail::valid(Side side, int channel) const
{
    // Bounds-checks a channel against the strip count of its side. Every entry point runs it
    // before it indexes the per-channel arrays.
    return channel >= 0 && channel < (side == Side::Input ? kInputs : kOutputs);
}

// Stores the held gain and redraws both widgets. The signal blockers keep setValue and setText
// from firing valueChanged or editingFinished, which would otherwise treat a display update as a
// user change and send it again.
void QCail::display(Side side, int ch, float gain)
{
    const bool in = side == Side::Input;
    (in ? m_inGain[size_t(ch)] : m_outGain[size_t(ch)]) = gain;
    const Strip &s = in ? m_in[size_t(ch)] : m_out[size_t(ch)];
    {
        const QSignalBlocker blocker(s.fader);
        s.fader->setValue(gain);
    }
    const QSignalBlocker blocker(s.edit);
    // One decimal is shown: a gain of -3.04 appears as "-3.0".
    s.edit->setText(QString::asprintf("%0.1f", double(gain)));
}

// Returns 0 while an edit hold or any deferred send is pending, so those get every tick. Unlinked
// means idle, and hidden means the longest quiet period. When visible it counts the ticks left
// before the next poll: with m_tick at 13, six quiet ticks pass and the seventh takes m_tick to 20
// and polls.
int QCail::quietTicks() const
{
    auto pending = [](const DeferredSend &d) { return d.pending != 0; };
    if (m_editHold.isSet() || std::any_of(m_inSend.begin(), m_inSend.end(), pending) ||
        std::any_of(m_outSend.begin(), m_outSend.end(), pending))
        return 0;
    if (!proto::Transport::instance().isLinked())
        return ModuleClock::kIdle;
    if (!isVisible())
        return ModuleClock::kMaxQuietTicks;
    return 9 - int(m_tick % 10);
}

void QCail::userChange(Side side, int ch, float gain)
{
    // The order matters: the held gain is set before the send is scheduled, because sendGain reads
    // it when the send falls due.
    display(side, ch, gain);
    (side == Side::Input ? m_inSend[size_t(ch)] : m_outSend[size_t(ch)]).restart();
    m_editHold.set();
}

void QCail::editingFinished(Side side, int ch)
{
    if (!valid(side, ch))
        return;
    QLineEdit *edit = (side == Side::Input ? m_in[size_t(ch)] : m_out[size_t(ch)]).edit;
    // What is no number is refused: the held gain shows again and nothing goes out.
    const std::optional<double> typed = typedNumber(edit->text());
    const float held = side == Side::Input ? m_inGain[size_t(ch)] : m_outGain[size_t(ch)];
    // A typed value beyond the limits is clamped to the nearest limit rather than refused.
    if (typed)
        userChange(side, ch, float(std::clamp(*typed, gainLimits().min, gainLimits().max)));
    else
        display(side, ch, held);
    // Losing the focus would finish the edit a second time.
    const QSignalBlocker blocker(edit);
    edit->clearFocus();
}

void QCail::sendGain(Side side, int ch) const
{
    const bool in = side == Side::Input;
    // The payload carries the gain held at send time, not the one held when the edit was made.
    // Several quick moves of a fader therefore send only the latest value.
    const QByteArray payload = model::setPayload(
        calibrationRef(in, ch), double(in ? m_inGain[size_t(ch)] : m_outGain[size_t(ch)]));
    // Through the panels' send path, so the history of edits and the change log see it.
    QModulePanel::sendSetPayload(in ? kInLevelModule : kOutLevelModule, kCailCode, payload, false,
                                 ChangeRecorder::Origin::Discrete);
}

void QCail::setInlevelGain(uchar ucChannel, float fvalue)
{
    // A reported value is shown only if checkedFloat accepts it for the limits and the channel is
    // in range. Anything else leaves the strip unchanged.
    const auto gain = proto::checkedFloat(fvalue, float(gainLimits().min), float(gainLimits().max));
    if (gain && valid(Side::Input, ucChannel))
        display(Side::Input, ucChannel, *gain);
}

void QCail::setOutlevelGain(uchar ucChannel, float fvalue)
{
    const auto gain = proto::checkedFloat(fvalue, float(gainLimits().min), float(gainLimits().max));
    if (gain && valid(Side::Output, ucChannel))
        display(Side::Output, ucChannel, *gain);
}

void QCail::setInCail(uchar channel, float gain)
{
    // Reports arriving during an edit hold are dropped; the next poll after the hold ends brings
    // the processor's value.
    if (!m_editHold.isSet())
        setInlevelGain(channel, gain);
}

void QCail::setOutCail(uchar channel, float gain)
{
    if (!m_editHold.isSet())
        setOutlevelGain(channel, gain);
}

void QCail::inlevelGainEditingFinished(uchar channel)
{
    editingFinished(Side::Input, channel);
}

void QCail::outlevelGainEditingFinished(uchar channel)
{
    editingFinished(Side::Output, channel);
}

void QCail::inlevelFaderChanged(uchar channel, float fval)
{
    if (valid(Side::Input, channel))
        userChange(Side::Input, channel, fval);
}

void QCail::outlevelFaderChanged(uchar channel, float fval)
{
    if (valid(Side::Output, channel))
        userChange(Side::Output, channel, fval);
}

void QCail::clockTick()
{
    // While hidden the dialog stops polling but still flushes pending edits, so a change made just
    // before closing is not lost.
    if (isVisible())
        timeOut20ms();
    else
        paceEdits();
}

void QCail::timeOut20ms()
{
    // Only every tenth tick polls. Each request carries the channel index as its one-byte payload,
    // first for all inputs and then for all outputs.
    if (++m_tick % 10 == 0) {
        for (quint8 ch = 0; ch < kInputs; ++ch)
            proto::sendFrame(proto::ClassModule, kInLevelModule, kCailCode, proto::DirRequest, &ch,
                             1);
        for (quint8 ch = 0; ch < kOutputs; ++ch)
            proto::sendFrame(proto::ClassModule, kOutLevelModule, kCailCode, proto::DirRequest, &ch,
                             1);
    }
    paceEdits();
}

void QCail::paceEdits()
{
    for (int ch = 0; ch < kInputs; ++ch) {
        if (m_inSend[size_t(ch)].tick())
            sendGain(Side::Input, ch);
    }
    for (int ch = 0; ch < kOutputs; ++ch) {
        if (m_outSend[size_t(ch)].tick())
            sendGain(Side::Output, ch);
    }
    // The hold is ticked after the sends of the same pass have gone out.
    m_editHold.tick();
}

// Finds which strip's fader or edit emitted the current signal and returns its channel. It returns
// -1 when there is no sender, as on a direct call, or when the sender belongs to no strip of that
// side.
int QCail::senderChannel(Side side, bool fader) const
{
    const QObject *from = sender();
    const bool in = side == Side::Input;
    const int count = in ? kInputs : kOutputs;
    for (int ch = 0; from && ch < count; ++ch) {
        const Strip &s = in ? m_in[size_t(ch)] : m_out[size_t(ch)];
        if (from == (fader ? static_cast<QObject *>(s.fader) : static_cast<QObject *>(s.edit)))
            return ch;
    }
    return -1;
}

void QCail::inlevelGainEditingFinished()
{
    if (const int ch = senderChannel(Side::Input, false); ch >= 0)
        inlevelGainEditingFinished(uchar(ch));
}

void QCail::inlevelFaderChanged(float fval)
{
    if (const int ch = senderChannel(Side::Input, true); ch >= 0)
        inlevelFaderChanged(uchar(ch), fval);
}

void QCail::outlevelGainEditingFinished()
{
    if (const int ch = senderChannel(Side::Output, false); ch >= 0)
        outlevelGainEditingFinished(uchar(ch));
}

void QCail::outlevelFaderChanged(float fval)
{
    if (const int ch = senderChannel(Side::Output, true); ch >= 0)
        outlevelFaderChanged(uchar(ch), fval);
}

void QCail::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_mix->setText(tr("Mix"));
        m_reset->setText(tr("System \nReset"));
    }
    QDialog::changeEvent(event);
}

void QCail::mixClicked(bool isChecked)
{
    // Brings the button's checked state into line when the handler is called with a state other
    // than the button's own, without emitting clicked again.
    if (m_mix->isChecked() != isChecked) {
        const QSignalBlocker blocker(m_mix);
        m_mix->setChecked(isChecked);
    }
    // The group gathers the per-output sends below into one recorded change named Mix.
    const ChangeRecorder::Group group(tr("Mix"));
    const model::Block *mixer = model::findBlock("mixer");
    const model::Message &enables = *mixer->findMessage(1);
    // For every output, the row of the mixer's message 1 for that output is set to 1.0 when
    // checked or 0.0 when not.
    for (int out = 0; out < kOutputs; ++out)
        QModulePanel::sendSetPayload(mixer->frameType, enables.code,
                                     model::rowSetPayload(enables, out, isChecked ? 1.0 : 0.0),
                                     false, ChangeRecorder::Origin::Discrete);
}

void QCail::systemResetClicked()
{
    QMessageBox box(QMessageBox::Information, tr("warning"), tr("Reset system all config?"),
                    QMessageBox::NoButton, this);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancle"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    // Only the OK button goes ahead. Closing the box or pressing the other button leaves
    // clickedButton different from ok.
    if (box.clickedButton() != ok)
        return;
    static const char kResetCode[] = "CFG_CLR*";
    // The 8-byte code goes to the system class with a set direction, and the reset is then marked
    // as something the change history cannot undo.
    proto::sendFrame(proto::ClassSystem, 1, 1, proto::DirSet, kResetCode, 8);
    ChangeRecorder::instance().notUndoable(tr("a system reset"));
}
