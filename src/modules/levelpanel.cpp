/*
 * Implements the level panels, an input one (module 1) and an output one (module 9), each with one
 * strip per channel showing a meter and readout, a gain fader and text field, mute and invert
 * buttons and a group combo. m_mirror holds one LevelChannel per channel, seeded from the block's
 * factory values, and m_readings holds the last raw meter reading of each channel. Setters compare
 * with the mirror and move widgets without signalling. User actions apply through linked() to
 * every channel sharing a non-zero group, then send one value for the channel acted on. Meter
 * reports are taken at any time; during a drag, input panels drop every other report and output
 * panels drop only gain reports.
 */
#include "levelpanel.h"

#include "widgets/language.h"
#include "widgets/qfader.h"
#include "widgets/qmeterwidget.h"
#include "widgets/readout.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The panel knows no generation; the level block's limits are the same in both.
constexpr int kGeneration = 1;

// "-42dBu"; built without QString::arg, as it is ten times a second per channel.
QString meterText(int dBu)
{
    return QString::number(dBu) + QLatin1String("dBu");
}

// The lowest reading a strip shows; lower readings show as this.
int meterFloor(const model::Field &meter)
{
    return int(meter.limits.min);
}
} // namespace

// Copies each field's factory value, in the order mute, invert, gain, group, meter. All five
// messages must have been found.
LevelChannel QLevelPanel::factoryChannel(const Messages &m)
{
    Q_ASSERT(m.meter && m.mute && m.gain && m.invert && m.group);
    return {quint8(fieldOf(m.mute).factory), quint8(fieldOf(m.invert).factory),
            float(fieldOf(m.gain).factory), quint8(fieldOf(m.group).factory),
            qint8(fieldOf(m.meter).factory)};
}

// m_mirror is built from m_messages, so m_messages must be declared before it for this initialiser
// order to hold.
QLevelPanel::QLevelPanel(quint8 moduleId, int channelCount, QWidget *parent)
    : QModulePanel(moduleId, channelCount, parent), m_messages{block().findMessage(CodeMeter),
                                                               block().findMessage(CodeMute),
                                                               block().findMessage(CodeGain),
                                                               block().findMessage(CodeInvert),
                                                               block().findMessage(CodeGroup)},
      m_mirror(channelCount, factoryChannel(m_messages))
{
    Q_ASSERT(meterFloor(fieldOf(m_messages.meter)) == kMeterFloor);
    // Readings start at the factory meter value, so a first report equal to it is not shown again.
    m_readings.fill(m_mirror.factory().meter);
    setObjectName(isInputSide() ? QStringLiteral("inLevelWidget")
                                : QStringLiteral("outLevelWidget"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(2);
    for (int ch = 0; ch < channelCount; ++ch) {
        buildStrip(ch);
        row->addWidget(m_strips[size_t(ch)].background);
        // One deferred gain send per channel, restarted by that channel's fader.
        m_gainSend[size_t(ch)] = addDeferredSend([this, ch] { sendGain(ch); });
    }
    // Input panels end the row with a filler that uses the strip background's style name.
    if (isInputSide()) {
        auto *filler = new QWidget(this);
        filler->setObjectName(QStringLiteral("inLevelCtrlBgWidget"));
        row->addWidget(filler);
    }
    retranslate();
}

void QLevelPanel::buildStrip(int ch)
{
    Strip &s = m_strips[size_t(ch)];
    const bool in = isInputSide();
    s.background = new QWidget(this);
    s.background->setObjectName(in ? QStringLiteral("inLevelCtrlBgWidget")
                                   : QStringLiteral("outLevelCtrlBgWidget"));
    if (in)
        s.background->setFixedWidth(140);

    auto label = [&s](const QString &text) {
        auto *l = new QLabel(text, s.background);
        l->setObjectName(QStringLiteral("titleLabel"));
        return l;
    };
    // Numbered title, for example "I1" or "O1"; setChannelName falls back to the same text.
    s.title = label(QString::asprintf(in ? "I%d" : "O%d", ch + 1));
    s.title->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    s.title->setAlignment(Qt::AlignCenter);
    s.groupLabel = label(QString());
    s.groupLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    s.group = new QComboBox(s.background);
    // Index 0 ("-") means no group, and index k is group k. The combo index therefore equals the
    // group number, which setGroup and groupChanged rely on.
    s.group->addItem(QStringLiteral("-"));
    for (int k = 1; k <= groupCount(); ++k)
        s.group->addItem(QString::number(k));

    const model::Field &meter = fieldOf(m_messages.meter);
    s.level = new Readout(meterText(m_mirror[ch].meter), QStringLiteral("-100dBu"), s.background);
    s.level->setObjectName(QStringLiteral("titleLabel"));
    s.level->setAlignment(Qt::AlignCenter);
    s.meter = new QMeterWidget(s.background);
    s.meter->setSegmentCount(45);
    s.meter->setFixedSize(24, 220);
    // The meter spans the meter field's floor to its maximum.
    s.meter->setRange(meterFloor(meter), int(meter.limits.max));
    s.meter->setValue(m_mirror[ch].meter);

    s.gainLabel = label(QString());
    s.gainLabel->setAlignment(Qt::AlignCenter);
    s.gainEdit = new QLineEdit(gainText(m_mirror[ch].gain), s.background);
    s.gainEdit->setFixedWidth(36);
    s.gainEdit->setAlignment(Qt::AlignCenter);
    s.gainEdit->setValidator(newGainValidator(s.gainEdit));
    s.fader = new QFader(s.background);
    s.fader->setFixedSize(55, 230);
    const model::Field &gain = fieldOf(m_messages.gain);
    // The fader takes its range and step from the gain field limits and shows one decimal.
    s.fader->setRange(float(gain.limits.min), float(gain.limits.max));
    s.fader->setDecimals(1);
    s.fader->setStep(float(gain.limits.step));
    s.fader->setValue(m_mirror[ch].gain);

    auto button = [&s](const char *name) {
        auto *b = new QPushButton(s.background);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        b->setFixedSize(50, 25);
        return b;
    };
    s.mute = button("muteButton");
    s.invert = button("normalButton");

    auto *strip = new QVBoxLayout(s.background);
    strip->setContentsMargins(2, 2, 2, 2);
    strip->addWidget(s.title);
    auto *groupRow = new QHBoxLayout;
    groupRow->setSpacing(8);
    groupRow->addWidget(s.groupLabel);
    groupRow->addWidget(s.group);
    strip->addLayout(groupRow);
    auto *meterColumn = new QVBoxLayout;
    meterColumn->setSpacing(2);
    meterColumn->addWidget(s.level, 0, Qt::AlignHCenter);
    meterColumn->addWidget(s.meter, 0, Qt::AlignHCenter);
    auto *gainColumn = new QVBoxLayout;
    gainColumn->addWidget(s.gainLabel, 0, Qt::AlignHCenter);
    gainColumn->addWidget(s.gainEdit, 0, Qt::AlignHCenter);
    gainColumn->addWidget(s.fader, 0, Qt::AlignHCenter);
    // On inputs the meter and gain columns sit side by side with both buttons below them; on
    // outputs mute goes under the meter and invert under the gain.
    if (in) {
        auto *columns = new QHBoxLayout;
        columns->addLayout(meterColumn);
        columns->addLayout(gainColumn);
        strip->addLayout(columns);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(s.mute);
        buttons->addWidget(s.invert);
        strip->addLayout(buttons);
    } else {
        meterColumn->addStretch();
        meterColumn->addWidget(s.mute, 0, Qt::AlignHCenter);
        gainColumn->addWidget(s.invert, 0, Qt::AlignHCenter);
        auto *columns = new QHBoxLayout;
        columns->addLayout(meterColumn);
        columns->addLayout(gainColumn);
        strip->addLayout(columns);
    }

    const auto c = uchar(ch);
    connect(s.gainEdit, &QLineEdit::editingFinished, this, [this, c] { gainEditingFinished(c); });
    connect(s.fader, &QFader::valueChanged, this, [this, c](float v) { gainFaderChanged(c, v); });
    connect(s.mute, &QPushButton::clicked, this, [this, c](bool on) { muteClicked(c, on); });
    connect(s.invert, &QPushButton::clicked, this, [this, c](bool on) { invertClicked(c, on); });
    connect(s.group, &QComboBox::currentIndexChanged, this,
            [this, c](int index) { groupChanged(c, index); });
}

int QLevelPanel::groupCount() const
{
    // The group field's maximum is the number of groups; for example, a maximum of 4 gives the
    // items "-", 1, 2, 3, 4.
    return int(fieldOf(m_messages.group).limits.max);
}

void QLevelPanel::retranslate()
{
    const QString family = currentLanguageFont();
    // The current language's font at 8 points, or Arial when it has none; the title keeps its bold
    // 9-point Arial.
    const QFont font(family.isEmpty() ? QStringLiteral("Arial") : family, 8);
    for (int ch = 0; ch < channelCount(); ++ch) {
        Strip &s = m_strips[size_t(ch)];
        s.groupLabel->setText(tr("Group"));
        s.gainLabel->setText(tr("Gain(dBu)"));
        s.mute->setText(tr("Mute"));
        s.invert->setText(tr("Invert"));
        for (QWidget *w : {static_cast<QWidget *>(s.groupLabel), static_cast<QWidget *>(s.level),
                           static_cast<QWidget *>(s.gainLabel), static_cast<QWidget *>(s.gainEdit),
                           static_cast<QWidget *>(s.group), static_cast<QWidget *>(s.mute),
                           static_cast<QWidget *>(s.invert)})
            w->setFont(font);
    }
}

void QLevelPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QModulePanel::changeEvent(event);
}

void QLevelPanel::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void QLevelPanel::setChannelName(uchar channel, const QString &name)
{
    // A processor without a name for the channel keeps the numbered title.
    if (hasChannel(channel)) {
        m_strips[channel].title->setText(
            name.isEmpty() ? QString::asprintf(isInputSide() ? "I%d" : "O%d", channel + 1) : name);
    }
}

void QLevelPanel::setMute(uchar channel, bool mute)
{
    // Goes through setMuteValue, so sigMute is emitted only when the mirror changes.
    setMuteValue(channel, mute);
}

// ---- setters: compare with the mirror, move widgets without signalling ----

void QLevelPanel::setMuteValue(int ch, bool mute)
{
    // An unchanged mute returns before emitting, so a repeated report does not emit sigMute again.
    if (!hasChannel(ch) || m_mirror[ch].mute == quint8(mute))
        return;
    m_mirror[ch].mute = mute ? 1 : 0;
    QPushButton *b = m_strips[size_t(ch)].mute;
    if (b->isChecked() != mute)
        quietly(b, [&] { b->setChecked(mute); });
    emit sigMute(uchar(ch), mute);
}

void QLevelPanel::setInvert(int ch, bool invert)
{
    if (!hasChannel(ch))
        return;
    // The mirror is always written; the button moves only when it differs.
    m_mirror[ch].invert = invert ? 1 : 0;
    QPushButton *b = m_strips[size_t(ch)].invert;
    if (b->isChecked() != invert)
        quietly(b, [&] { b->setChecked(invert); });
}

void QLevelPanel::setGain(int ch, float gain)
{
    if (!hasChannel(ch) || m_mirror[ch].gain == gain)
        return;
    m_mirror[ch].gain = gain;
    QFader *f = m_strips[size_t(ch)].fader;
    // The mirror keeps the gain as given, while the fader gets the shown value.
    const auto shown = float(model::shownNumber(fieldOf(m_messages.gain), double(gain)));
    quietly(f, [&] { f->setValue(shown); });
    showGainText(ch);
}

QString QLevelPanel::gainText(float gain) const
{
    // One-decimal text of the shown gain.
    return QString::asprintf("%0.1f", model::shownNumber(fieldOf(m_messages.gain), double(gain)));
}

void QLevelPanel::showGainText(int ch)
{
    QLineEdit *e = m_strips[size_t(ch)].gainEdit;
    // The text is set every time, without comparing it with what the field holds.
    quietly(e, [&] { e->setText(gainText(m_mirror[ch].gain)); });
}

void QLevelPanel::setGroup(int ch, quint8 group)
{
    // A group beyond groupCount is refused, because it would index past the combo's items.
    if (!hasChannel(ch) || group > groupCount())
        return;
    m_mirror[ch].group = group;
    QComboBox *c = m_strips[size_t(ch)].group;
    quietly(c, [&] { c->setCurrentIndex(group); });
}

void QLevelPanel::setMeter(int ch, qint8 value)
{
    // A muted channel reports the same reading below the floor ten times a second: only a
    // new reading goes on to the strip and the overview.
    if (!hasChannel(ch) || m_readings[size_t(ch)] == value)
        return;
    m_readings[size_t(ch)] = value;
    // A reading below the floor shows as the floor, while m_readings and sigMeter keep the raw
    // reading.
    const auto shown = qint8(std::max<int>(value, meterFloor(fieldOf(m_messages.meter))));
    if (shown != m_mirror[ch].meter) {
        m_mirror[ch].meter = shown;
        // A hidden panel only marks its meters stale; showEvent paints them all once the panel is
        // shown.
        if (isShown())
            showMeter(ch);
        else
            m_metersStale = true;
    }
    emit sigMeter(uchar(ch), value);
}

void QLevelPanel::showMeter(int ch)
{
    Strip &s = m_strips[size_t(ch)];
    s.level->setText(meterText(m_mirror[ch].meter));
    s.meter->setValue(m_mirror[ch].meter);
}

void QLevelPanel::showEvent(QShowEvent *event)
{
    QModulePanel::showEvent(event);
    // Only meters that changed while the panel was hidden cause a repaint here.
    if (!m_metersStale)
        return;
    m_metersStale = false;
    for (int ch = 0; ch < channelCount(); ++ch)
        showMeter(ch);
}

void QLevelPanel::linkLost()
{
    // Drives every meter to the floor through setMeter, so strips and sigMeter both show the lost
    // link.
    const auto floor = qint8(meterFloor(fieldOf(m_messages.meter)));
    for (int ch = 0; ch < channelCount(); ++ch)
        setMeter(ch, floor);
    QModulePanel::linkLost();
}

template <typename Fn> void QLevelPanel::linked(int channel, Fn &&fn)
{
    // Group 0 affects only the given channel; otherwise every channel in the same group is
    // affected, the given one included.
    const quint8 group = m_mirror[channel].group;
    if (group == 0) {
        fn(channel);
        return;
    }
    for (int ch = 0; ch < channelCount(); ++ch) {
        if (m_mirror[ch].group == group)
            fn(ch);
    }
}

// ---- user actions ----

void QLevelPanel::muteClicked(uchar channel, bool isChecked)
{
    if (!hasChannel(channel))
        return;
    // Every linked channel's mirror and button follow, but only the clicked channel's value is
    // sent.
    linked(channel, [&](int ch) { setMuteValue(ch, isChecked); });
    sendValue(m_messages.mute, channel, isChecked ? 1 : 0);
}

void QLevelPanel::invertClicked(uchar channel, bool isChecked)
{
    if (!hasChannel(channel))
        return;
    linked(channel, [&](int ch) { setInvert(ch, isChecked); });
    sendValue(m_messages.invert, channel, isChecked ? 1 : 0);
}

void QLevelPanel::groupChanged(uchar channel, int index)
{
    // An index refused by checkValue leaves the mirror and sends nothing; the combo already shows
    // the new index, so no widget is moved.
    if (!hasChannel(channel) ||
        !model::checkValue(refOf(m_messages.group, channel), index, kGeneration))
        return;
    m_mirror[channel].group = quint8(index);
    sendValue(m_messages.group, channel, index);
}

void QLevelPanel::gainEditingFinished(uchar channel)
{
    if (!hasChannel(channel))
        return;
    const QString text = m_strips[channel].gainEdit->text();
    // A field still showing the held gain keeps it as reported: Return on "-12.3" for a
    // reported -12.34 sends -12.34, and a reported gain beyond the fader is not cut to it.
    double gain = double(m_mirror[channel].gain);
    if (text != gainText(m_mirror[channel].gain)) {
        // Typed: goes out as typed, clamped to the limits. What is no number ("nan", words)
        // is refused: the held gain shows again and nothing goes out.
        const std::optional<double> typed = typedNumber(text);
        if (!typed) {
            showGainText(channel);
            return;
        }
        const model::Limits limits =
            model::limitsOf(fieldOf(m_messages.gain), channel, kGeneration);
        gain = std::clamp(*typed, limits.min, limits.max);
    }
    // A gain refused by checkValue leaves the mirror unchanged; the text field then shows, and
    // sendGain sends, the held gain.
    if (model::checkValue(refOf(m_messages.gain, channel), gain, kGeneration))
        linked(channel, [&](int ch) { setGain(ch, float(gain)); });
    showGainText(channel);
    sendGain(channel);
}

void QLevelPanel::gainFaderChanged(uchar channel, float fval)
{
    if (!hasChannel(channel))
        return;
    // Holding edits makes receive drop reports while the fader is dragged; only this channel's
    // deferred send is restarted.
    linked(channel, [&](int ch) { setGain(ch, fval); });
    holdEdits();
    restartDeferredSend(m_gainSend[channel]);
}

// Finds the channel whose strip member, named by the pointer-to-member, emitted the signal.
// Returns -1 when there is no sender or none matches.
template <typename W> int QLevelPanel::senderChannel(W *Strip::*widget) const
{
    const QObject *from = sender();
    for (int ch = 0; from && ch < channelCount(); ++ch) {
        if (m_strips[size_t(ch)].*widget == from)
            return ch;
    }
    return -1;
}

// Each sender-based slot maps its widget to a channel and does nothing when none matches.
void QLevelPanel::gainEditingFinished()
{
    if (const int ch = senderChannel(&Strip::gainEdit); ch >= 0)
        gainEditingFinished(uchar(ch));
}

void QLevelPanel::gainFaderChanged(float fval)
{
    if (const int ch = senderChannel(&Strip::fader); ch >= 0)
        gainFaderChanged(uchar(ch), fval);
}

void QLevelPanel::muteClicked(bool isChecked)
{
    if (const int ch = senderChannel(&Strip::mute); ch >= 0)
        muteClicked(uchar(ch), isChecked);
}

void QLevelPanel::invertClicked(bool isChecked)
{
    if (const int ch = senderChannel(&Strip::invert); ch >= 0)
        invertClicked(uchar(ch), isChecked);
}

void QLevelPanel::groupChanged(int index)
{
    if (const int ch = senderChannel(&Strip::group); ch >= 0)
        groupChanged(uchar(ch), index);
}

void QLevelPanel::setSecurityState(uchar channel, uchar state)
{
    if (!hasChannel(channel))
        return;
    const Strip &s = m_strips[channel];
    // The lock state covers the strip background and all ten of its controls.
    applyLockState(s.background,
                   {s.meter, s.level, s.fader, s.title, s.gainLabel, s.groupLabel, s.group, s.mute,
                    s.invert, s.gainEdit},
                   state);
}

// ---- reports and polling ----

void QLevelPanel::receive(quint8 code, quint8 direction, quint16 length, const uchar *payload)
{
    if (code == CodeMeter) {
        // The usual answer to a poll of a quiet room repeats the readings held, which were
        // checked when they came.
        const QByteArrayView held(reinterpret_cast<const char *>(m_readings.data()),
                                  channelCount());
        if (repeats(*m_messages.meter, direction, length, payload, held))
            return;
        if (const auto report = modelReport(code, direction, length, payload)) {
            const model::Field &meter = fieldOf(m_messages.meter);
            for (int ch = 0; ch < channelCount(); ++ch)
                setMeter(ch, qint8(report->number(meter, ch)));
        }
        return;
    }
    // Inputs hold every other report during a drag, outputs only the gain.
    if (editHeld() && (isInputSide() || code == CodeGain))
        return;
    // Taken whole or not at all (length, channel, a finite number); kept as reported.
    const std::optional<model::Report> report = modelReport(code, direction, length, payload);
    if (!report)
        return;
    const int ch = report->channel();
    const model::Field &field = report->message().fields.front();
    // Each of these reports carries one channel and its first field's value.
    const double value = report->number(field);
    switch (code) {
    case CodeMute:
        setMuteValue(ch, reportFlag(uchar(value)));
        break;
    case CodeGain:
        setGain(ch, float(value));
        break;
    case CodeInvert:
        setInvert(ch, reportFlag(uchar(value)));
        break;
    case CodeGroup:
        // A group the combo does not list would link channels the panel cannot show.
        if (model::shownNumber(field, value) == value)
            setGroup(ch, quint8(value));
        break;
    case CodeCail:
        emit sigCail(uchar(ch), float(value)); // passed on as reported
        break;
    default:
        break;
    }
}

void QLevelPanel::sendValue(const model::Message *message, int channel, double value) const
{
    const model::FieldRef ref = refOf(message, channel);
    // A value that checkValue refuses is dropped without any notice.
    if (model::checkValue(ref, value, kGeneration))
        sendField(ref, value);
}

void QLevelPanel::sendGain(int ch) const
{
    // Sends the mirror's gain, which for a linked group is the one value all members took.
    sendValue(m_messages.gain, ch, double(m_mirror[ch].gain));
}

// Meters and mutes are polled every fifth tick even while hidden; gain, invert, group and security
// are polled every tenth tick, and only while shown.
void QLevelPanel::poll(quint32)
{
    if (every(5)) {
        sendRequest(CodeMeter);
        for (int ch = 0; ch < channelCount(); ++ch)
            sendRequest(CodeMute, quint8(ch));
    }
    if (every(10) && isShown()) {
        sendSecurityRequest();
        for (int ch = 0; ch < channelCount(); ++ch) {
            sendRequest(CodeGain, quint8(ch));
            sendRequest(CodeInvert, quint8(ch));
            sendRequest(CodeGroup, quint8(ch));
        }
    }
}

QInLevel::QInLevel(QWidget *parent) : QLevelPanel(1, kInputChannels, parent) {}

QOutLevel::QOutLevel(QWidget *parent) : QLevelPanel(9, kOutputChannels, parent) {}
