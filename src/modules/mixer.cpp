/*
 * Shows and edits a matrix of outputs by inputs, where each crosspoint has an enable flag and a
 * gain kept in the m_enable and m_gain mirrors. The left area has one row of buttons per output,
 * and the right area has one strip per input that shows that input's crosspoint on the selected
 * output. Processor reports, recorded history and user actions all change the mirrors through
 * setEnable and setGain, which refresh the matching button and, for the selected output, the
 * strip. User edits are then sent back: enable clicks and typed gains at once, fader moves through
 * one deferred send per input, and All Mix and Reset as one set per output row. Lock states per
 * output hide or disable rows and strips.
 */
#include "mixer.h"

#include "mixbutton.h"
#include "widgets/language.h"
#include "widgets/qfader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Formats a whole gain for a crosspoint button, for example -5 gives "-5dBu".
QString gainText(int gain)
{
    return QString::asprintf("%ddBu", gain);
}

// What the controls show of a crosspoint gain the processor may report beyond their range.
int shownGain(int gain)
{
    return std::clamp(gain, QMixer::kMinGain, QMixer::kMaxGain);
}

QFont boldFont()
{
    // Fixed bold face for headers and captions; retranslate does not replace it, so these labels
    // keep it in every language.
    return QFont(QStringLiteral("Arial"), 9, QFont::Bold);
}
} // namespace

// Both areas must exist before the strips are filled and retranslate runs, since those steps use
// the rows, strips and whole-matrix buttons.
QMixer::QMixer(QWidget *parent) : QModulePanel(kModuleId, kOutputChannels, parent)
{
    setObjectName(QStringLiteral("mixerWidget"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    layout->addWidget(buildMatrix());
    layout->addWidget(buildStrips());
    for (int i = 0; i < kInputChannels; ++i) {
        // Each input gets its own deferred send, so drags on two faders are timed apart. The send
        // uses m_gainOutput, the output the fader was moved on, rather than whatever output is
        // selected when the delay runs out.
        m_gainSend[idx(i)] = addDeferredSend([this, i] { sendGain(m_gainOutput[idx(i)], i); });
    }
    m_rows[0]->setSelected(true);
    // Fills every strip from the mirror for the selected output before anything is shown.
    for (int i = 0; i < kInputChannels; ++i)
        showStrip(i);
    retranslate();
}

QWidget *QMixer::buildMatrix()
{
    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("mixerCtrlBgWidget"));
    // Fixed geometry inside: the area has to hold the rows and the two buttons.
    area->setMinimumSize(690, 400);
    for (int i = 0; i < kInputChannels; ++i) {
        // The header of input i is centred at x = 35 + 104*i + 65 = 100 + 104*i. The button of
        // that input is centred at 29 + 30 + 104*i + 42 = 101 + 104*i, so header and column line
        // up.
        auto *header = new QLabel(QString::asprintf("I%d", i + 1), area);
        header->setFont(boldFont());
        header->setAlignment(Qt::AlignCenter);
        header->setGeometry(35 + 104 * i, 5, 130, 20);
        m_headers[idx(i)] = header;
    }
    for (int o = 0; o < kOutputChannels; ++o) {
        auto *row = new QMixRect(area);
        // Rows are 43 px high on a 45 px pitch, which leaves a 2 px gap between outputs.
        row->setGeometry(29, 30 + 45 * o, 568, 43);
        auto *caption = new QLabel(QString::asprintf("O%d", o + 1), row);
        caption->setFont(boldFont());
        caption->setGeometry(440, 15, 125, 15);
        m_rows[idx(o)] = row;
        m_rowCaptions[idx(o)] = caption;
        // Row and input numbers are captured by value in each lambda, so every widget reports its
        // own crosspoint without a lookup.
        const auto out = uchar(o);
        connect(row, &QMixRect::Clicked, this, [this, out] { outRectClicked(out); });
        for (int i = 0; i < kInputChannels; ++i) {
            auto *b = new QMixButton(row);
            b->setGeometry(30 + 104 * i, 4, 84, 35);
            b->setText(gainText(0));
            m_buttons[idx(o)][idx(i)] = b;
            const auto in = uchar(i);
            // A single click on any button of a row only selects that row's output; the input is
            // not needed here.
            connect(b, &QMixButton::select, this, [this, out] { mixButtonSelect(out); });
            connect(b, &QMixButton::DoubleClick, this,
                    [this, out, in](bool on) { mixButtonDoubleClicked(out, in, on); });
        }
    }
    // Both whole-matrix buttons share the same column to the right of the rows and differ only in
    // height: 168 and 214, which leaves 16 px between them.
    auto wholeMatrixButton = [area](int y) {
        auto *b = new QPushButton(area);
        b->setObjectName(QStringLiteral("normalButton"));
        b->setGeometry(616, y, 65, 30);
        return b;
    };
    m_allMix = wholeMatrixButton(168);
    m_reset = wholeMatrixButton(214);
    connect(m_allMix, &QPushButton::clicked, this, &QMixer::allMixButtonClicked);
    connect(m_reset, &QPushButton::clicked, this, &QMixer::resetButtonClicked);
    return area;
}

QWidget *QMixer::buildStrips()
{
    m_stripArea = new QWidget(this);
    m_stripArea->setObjectName(QStringLiteral("mixerCtrlBgWidget"));
    m_stripArea->setFixedWidth(410);
    m_caption = new QLabel(QStringLiteral("O1"), m_stripArea);
    m_caption->setObjectName(QStringLiteral("titleLabel"));
    m_caption->setFont(boldFont());
    m_caption->setGeometry(10, 5, 150, 20);
    for (int i = 0; i < kInputChannels; ++i) {
        Strip &s = m_strips[idx(i)];
        s.background = new QWidget(m_stripArea);
        s.background->setObjectName(QStringLiteral("mixerInBgWidget"));
        // Strip i starts at x = 5 + 101*i and is 96 px wide, so strips sit 5 px apart.
        s.background->setGeometry(5 + 101 * i, 40, 96, 362);
        s.title = new QLabel(QString::asprintf("I%d", i + 1), s.background);
        s.title->setFont(boldFont());
        s.title->setAlignment(Qt::AlignCenter);
        s.gainLabel = new QLabel(s.background);
        s.gainLabel->setAlignment(Qt::AlignCenter);
        s.gainEdit = new QLineEdit(QStringLiteral("0"), s.background);
        s.gainEdit->setFixedWidth(40);
        s.gainEdit->setAlignment(Qt::AlignCenter);
        s.fader = new QFader(s.background);
        s.fader->setFixedSize(55, 230);
        // The fader spans exactly the allowed gain range, so a value from it only needs truncating
        // to a whole dB.
        s.fader->setRange(float(kMinGain), float(kMaxGain));
        s.fader->setValue(0.0f);
        s.enable = new QPushButton(s.background);
        s.enable->setObjectName(QStringLiteral("normalButton"));
        s.enable->setCheckable(true);
        s.enable->setMinimumSize(65, 30);
        auto *column = new QVBoxLayout(s.background);
        // Widgets are stacked top to bottom in this order, each centred in the strip column.
        for (QWidget *w :
             std::initializer_list<QWidget *>{s.title, s.gainLabel, s.gainEdit, s.fader, s.enable})
            column->addWidget(w, 0, Qt::AlignHCenter);

        const auto in = uchar(i);
        connect(s.gainEdit, &QLineEdit::editingFinished, this,
                [this, in] { gainEditingFinished(in); });
        connect(s.fader, &QFader::valueChanged, this,
                [this, in](float v) { gainFaderChanged(in, v); });
        // Connected to clicked, not toggled, so setChecked from showStrip does not count as a user
        // action.
        connect(s.enable, &QPushButton::clicked, this,
                [this, in](bool on) { inEnableClicked(in, on); });
    }
    return m_stripArea;
}

void QMixer::retranslate()
{
    const QString family = currentLanguageFont();
    // An empty language font falls back to Arial at the same size.
    const QFont font(family.isEmpty() ? QStringLiteral("Arial") : family, 9);
    for (Strip &s : m_strips) {
        s.gainLabel->setText(tr("Gain(dBu)"));
        s.enable->setText(tr("Enable"));
        s.gainLabel->setFont(font);
        s.enable->setFont(font);
    }
    m_allMix->setText(tr("All Mix"));
    m_reset->setText(tr("Reset"));
    m_allMix->setFont(font);
    m_reset->setFont(font);
}

void QMixer::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    // The base class still gets every event after the texts are renewed.
    QModulePanel::changeEvent(event);
}

// A plain QWidget subclass draws no style-sheet background unless it paints PE_Widget itself, so
// the mixerWidget style would not appear without this.
void QMixer::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void QMixer::setInChannelName(uchar input, const QString &name)
{
    // An out-of-range input is ignored, and an empty name restores the default "I<n>" header. Only
    // the matrix header changes; the strip title keeps its text.
    if (input < kInputChannels)
        m_headers[input]->setText(name.isEmpty() ? QString::asprintf("I%d", input + 1) : name);
}

void QMixer::setOutChannelName(uchar output, const QString &name)
{
    if (output >= kOutputChannels)
        return;
    // Same rule as input names, but the strip caption is also updated when this output is the one
    // being shown.
    const QString text = name.isEmpty() ? QString::asprintf("O%d", output + 1) : name;
    m_rowCaptions[output]->setText(text);
    if (output == m_selected)
        m_caption->setText(text);
}

// ---- the mirror and what shows it ----

void QMixer::setEnable(int output, int input, bool on)
{
    // A value equal to the mirror causes no widget work at all. Out-of-range crosspoints are
    // dropped here, so callers may pass report data unchecked.
    if (!valid(output, input) || m_enable[idx(output)][idx(input)] == quint8(on))
        return;
    m_enable[idx(output)][idx(input)] = on ? 1 : 0;
    m_buttons[idx(output)][idx(input)]->setOn(on);
    if (output == m_selected)
        showStrip(input);
}

void QMixer::setGain(int output, int input, int gain)
{
    if (!valid(output, input) || m_gain[idx(output)][idx(input)] == gain)
        return;
    // The mirror keeps the gain as given, even beyond the control range; only the button text is
    // clamped.
    m_gain[idx(output)][idx(input)] = qint8(gain);
    m_buttons[idx(output)][idx(input)]->setText(gainText(shownGain(gain)));
    if (output == m_selected)
        showStrip(input);
}

// The strip of one input shows its crosspoint on the selected output.
void QMixer::showStrip(int input)
{
    // Each control is changed only when it differs from the mirror, so a refresh with nothing new
    // leaves the widgets untouched. The gain edit shows the clamped whole number, the same value
    // as the fader.
    const Strip &s = m_strips[idx(input)];
    const int gain = shownGain(m_gain[idx(m_selected)][idx(input)]);
    const bool on = m_enable[idx(m_selected)][idx(input)] != 0;
    if (s.fader->value() != float(gain))
        quietly(s.fader, [&] { s.fader->setValue(float(gain)); });
    const QString text = QString::number(gain);
    if (s.gainEdit->text() != text)
        quietly(s.gainEdit, [&] { s.gainEdit->setText(text); });
    if (s.enable->isChecked() != on)
        quietly(s.enable, [&] { s.enable->setChecked(on); });
}

void QMixer::selectOutput(int output)
{
    if (output < 0 || output >= kOutputChannels)
        return;
    // Reselecting the current output skips all refresh work but still emits outputChanged below.
    if (output != m_selected) {
        // A gain still waiting to go out belongs to the output it was edited on.
        for (int id : m_gainSend)
            fireDeferredSend(id);
        // Row highlight, m_selected, strips and caption change together. The caption takes the row
        // caption's text, so a custom output name carries over.
        m_rows[idx(m_selected)]->setSelected(false);
        m_rows[idx(output)]->setSelected(true);
        m_selected = output;
        for (int i = 0; i < kInputChannels; ++i)
            showStrip(i);
        m_caption->setText(m_rowCaptions[idx(output)]->text());
        // Visibility of strips and whole-matrix buttons depends on the selected output's lock
        // state, so it is worked out again for the new output.
        applyLocks();
    }
    emit outputChanged(uchar(output));
}

void QMixer::selectChannel(int output)
{
    selectOutput(output);
}

void QMixer::sendGain(int output, int input)
{
    // The message's fields are indexed by input, so field input addressed on channel output
    // carries crosspoint (output, input). The value sent is the mirror's value, not the widget's.
    const model::Message &m = *block().findMessage(CodeGain);
    sendField(fieldRef(m, m.fields[idx(input)], output), m_gain[idx(output)][idx(input)]);
}

void QMixer::sendEnable(int output, int input)
{
    const model::Message &m = *block().findMessage(CodeEnable);
    sendField(fieldRef(m, m.fields[idx(input)], output), m_enable[idx(output)][idx(input)]);
}

// ---- user actions ----

void QMixer::mixButtonSelect(uchar output)
{
    selectOutput(output);
}

void QMixer::outRectClicked(uchar output)
{
    selectOutput(output);
}

void QMixer::mixButtonDoubleClicked(uchar output, uchar input, bool on)
{
    if (!valid(output, input))
        return;
    // setEnable returns early when the mirror already holds on; the send below still goes out in
    // that case.
    setEnable(output, input, on);
    // The button has already switched itself; keep it and the mirror together.
    m_buttons[output][input]->setOn(on);
    sendEnable(output, input);
}

void QMixer::inEnableClicked(uchar input, bool isChecked)
{
    if (input >= kInputChannels)
        return;
    // The strip's button always edits the selected output's crosspoint, and it is sent at once.
    setEnable(m_selected, input, isChecked);
    sendEnable(m_selected, input);
}

void QMixer::gainEditingFinished(uchar input)
{
    if (input >= kInputChannels)
        return;
    // When the text yields no number the mirror is left alone, and showStrip below puts the
    // mirror's value back into the edit.
    const std::optional<double> typed = typedNumber(m_strips[input].gainEdit->text());
    if (typed) {
        // Whole dB toward zero: "-5.5" is -5, not a jump to 0.
        const double bounded = std::clamp(std::trunc(*typed), double(kMinGain), double(kMaxGain));
        setGain(m_selected, input, int(bounded));
    }
    showStrip(input);
    // A parsed number is sent even when setGain found it equal to the mirror and changed nothing.
    if (typed)
        sendGain(m_selected, input);
}

void QMixer::gainFaderChanged(uchar input, float fval)
{
    if (input >= kInputChannels || !std::isfinite(fval))
        return;
    // Example: a fader value of 3.9 becomes 3, and values past the range end at kMinGain or
    // kMaxGain. The button needs no shownGain, because the value is already inside the range.
    const int gain = int(std::clamp(std::trunc(fval), float(kMinGain), float(kMaxGain)));
    if (m_gain[idx(m_selected)][input] != gain) {
        m_gain[idx(m_selected)][input] = qint8(gain);
        m_buttons[idx(m_selected)][input]->setText(gainText(gain));
        const Strip &s = m_strips[input];
        // The fader already shows the value, so only the button and the edit are updated here,
        // rather than the whole strip through showStrip.
        quietly(s.gainEdit, [&] { s.gainEdit->setText(QString::number(gain)); });
    }
    // Records the output this drag belongs to, then restarts the delay, so a steady drag sends
    // once after the fader stops. holdEdits stops receive from overwriting the mirror while the
    // edit is still held.
    m_gainOutput[input] = m_selected;
    restartDeferredSend(m_gainSend[input]);
    holdEdits();
}

void QMixer::allMixButtonClicked()
{
    setWholeMatrix(true, tr("All Mix"), tr("Enable all mixer and set their value to 0dB?"));
}

void QMixer::resetButtonClicked()
{
    setWholeMatrix(false, tr("Reset"), tr("Disable all mixer and set their value to 0dB?"));
}

void QMixer::setWholeMatrix(bool on, const QString &title, const QString &text)
{
    // A locked output is never changed behind the lock.
    if (std::any_of(m_lock.begin(), m_lock.end(), [](quint8 s) { return s != 0; }))
        return;
    // Modal confirmation; closing the box or choosing Cancel leaves the matrix untouched.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, this);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    if (box.clickedButton() != ok)
        return;
    // Holds incoming reports off while the whole matrix is rewritten. The Group lives until the
    // function returns, so every set below belongs to one history entry named by the title.
    holdEdits();
    const ChangeRecorder::Group group(title);
    // One set per output row; the history still keeps every crosspoint it writes.
    const auto sendRow = [this](quint8 code, int output, double value) {
        const model::Message &m = *block().findMessage(code);
        sendSetPayload(kModuleId, code, model::rowSetPayload(m, output, value), false,
                       ChangeRecorder::Origin::Discrete);
    };
    for (int o = 0; o < kOutputChannels; ++o) {
        for (int i = 0; i < kInputChannels; ++i) {
            setEnable(o, i, on);
            // The mirror of a row is updated first, then one enable set and one gain set cover
            // that whole row. That makes two sends per output.
            setGain(o, i, 0);
        }
        sendRow(CodeEnable, o, on ? 1 : 0);
        sendRow(CodeGain, o, 0);
    }
}

// ---- the same actions for a widget's own signal ----

void QMixer::mixButtonSelect()
{
    // Finds which button sent the signal and forwards its output. When called without a sender
    // nothing matches and nothing happens. The same lookup is used by the other sender-based forms
    // below.
    for (int o = 0; o < kOutputChannels; ++o) {
        for (int i = 0; i < kInputChannels; ++i) {
            if (sender() && m_buttons[idx(o)][idx(i)] == sender())
                mixButtonSelect(uchar(o));
        }
    }
}

void QMixer::mixButtonDoubleClicked(bool on)
{
    for (int o = 0; o < kOutputChannels; ++o) {
        for (int i = 0; i < kInputChannels; ++i) {
            if (sender() && m_buttons[idx(o)][idx(i)] == sender())
                mixButtonDoubleClicked(uchar(o), uchar(i), on);
        }
    }
}

void QMixer::outRectClicked()
{
    for (int o = 0; o < kOutputChannels; ++o) {
        // Matches the sending row among the output rows.
        if (sender() && m_rows[idx(o)] == sender())
            outRectClicked(uchar(o));
    }
}

void QMixer::gainEditingFinished()
{
    for (int i = 0; i < kInputChannels; ++i) {
        if (sender() && m_strips[idx(i)].gainEdit == sender())
            gainEditingFinished(uchar(i));
    }
}

void QMixer::gainFaderChanged(float fval)
{
    for (int i = 0; i < kInputChannels; ++i) {
        if (sender() && m_strips[idx(i)].fader == sender())
            gainFaderChanged(uchar(i), fval);
    }
}

void QMixer::inEnableClicked(bool isChecked)
{
    for (int i = 0; i < kInputChannels; ++i) {
        if (sender() && m_strips[idx(i)].enable == sender())
            inEnableClicked(uchar(i), isChecked);
    }
}

// ---- lock states ----

void QMixer::setSecurityState(uchar output, uchar state)
{
    if (output >= kOutputChannels)
        return;
    // State 0 is unlocked, 1 shows the controls but disables them, and anything above 1 hides
    // them, as applyLocks applies it.
    m_lock[output] = state;
    applyLocks();
}

void QMixer::applyLocks()
{
    for (int o = 0; o < kOutputChannels; ++o) {
        const quint8 state = m_lock[idx(o)];
        m_rows[idx(o)]->setVisible(state <= 1);
        m_rows[idx(o)]->setEnabled(state == 0);
    }
    const quint8 selected = m_lock[idx(m_selected)];
    // When the selected output is hidden, the strip area keeps whatever enabled state it had; only
    // visibility changes.
    if (selected <= 1)
        m_stripArea->setEnabled(selected == 0);
    QList<QWidget *> stripControls{m_caption};
    for (const Strip &s : m_strips)
        stripControls.append(s.background);
    for (QWidget *w : stripControls)
        w->setVisible(selected <= 1);
    // The whole-matrix buttons would change every output: usable only while none is locked.
    const bool anyLocked = std::any_of(m_lock.begin(), m_lock.end(), [](quint8 s) { return s; });
    m_allMix->setVisible(selected <= 1);
    m_reset->setVisible(selected <= 1);
    // The buttons are visible whenever the selected output is not hidden, but they can be pressed
    // only while no output at all has a lock state.
    m_allMix->setEnabled(!anyLocked);
    m_reset->setEnabled(!anyLocked);
}

// ---- reports and polling ----

void QMixer::receive(quint8 code, quint8 direction, quint16 length, const uchar *payload)
{
    // While an edit is held, reports are dropped so they cannot undo a change still on its way to
    // the processor.
    if (editHeld() || (code != CodeEnable && code != CodeGain))
        return;
    // The usual answer to a poll repeats the row as the matrix holds it.
    const model::Message &m = *reportMessage(code);
    // payload[0] is the output row. A report that repeats what the mirror already holds for that
    // row is skipped before it is parsed.
    if (length > 0 && payload[0] < kOutputChannels) {
        const QByteArrayView held =
            code == CodeEnable ? QByteArrayView(m_enable[payload[0]].data(), kInputChannels)
                               : QByteArrayView(m_gain[payload[0]].data(), kInputChannels);
        if (repeats(m, direction, length, payload, held))
            return;
    }
    const std::optional<model::Report> report = modelReport(code, direction, length, payload);
    if (!report)
        return;
    // One field per input; gains kept as reported, shown clamped.
    const int output = report->channel();
    // Each field's index is the input it belongs to. Enable is any non-zero number, and gain is
    // the number cut to an int.
    for (const model::Field &f : report->message().fields) {
        const double v = report->number(f);
        if (code == CodeEnable)
            setEnable(output, f.index, v != 0);
        else
            setGain(output, f.index, int(v));
    }
}

void QMixer::showRecorded(quint8 code, const QByteArray &setPayload)
{
    // A recorded set is three bytes: output, input, value. Anything else is ignored.
    if (setPayload.size() != 3)
        return;
    // These go straight to the mirror without passing receive, so a held edit does not block
    // showing a recorded value. The gain byte is read as signed.
    const int output = quint8(setPayload[0]);
    const int input = quint8(setPayload[1]);
    if (code == CodeEnable)
        setEnable(output, input, reportFlag(quint8(setPayload[2])));
    else if (code == CodeGain)
        setGain(output, input, qint8(setPayload[2]));
}

void QMixer::poll(quint32)
{
    // Throttled by every(10) and skipped while the panel is not shown. Each pass asks for the lock
    // states, then the enable row and the gain row of every output.
    if (!every(10) || !isShown())
        return;
    sendSecurityRequest();
    for (int o = 0; o < kOutputChannels; ++o) {
        sendRequest(CodeEnable, quint8(o));
        sendRequest(CodeGain, quint8(o));
    }
}
