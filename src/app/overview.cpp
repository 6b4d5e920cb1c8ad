/*
 * Builds the device overview panel: a row of input strips, a box of device facts, then a row of
 * output strips, each strip holding a mute button, a level meter and a gain-reduction meter, plus
 * a gate dot on inputs. Device reports reach it through the container's signals, which
 * connectOverview wires to the setters. The setters ignore out-of-range channels and leave widgets
 * alone when nothing changed. Mute clicks and Ctrl+M go back out two ways: as signals to the
 * container and as set frames built from the model's field references. Network state is kept in
 * m_netState so that a language change can show it again in the new language.
 */
#include "overview.h"

#include "model/model.h"
#include "pages/funcwidget.h"
#include "protocol/frame.h"
#include "protocol/ipv4.h"
#include "protocol/transport.h"
#include "widgets/language.h"
#include "widgets/qmeterwidget.h"
#include "widgets/readout.h"

#include <QAbstractSocket>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyleOption>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Top of the level meter scale. Its bottom is kFloor, or kDeepFloor after Ctrl+N.
constexpr int kMeterMax = 24;
// Top of the gain-reduction meter, which runs from 0 and is drawn reversed.
constexpr int kReductionMax = 35;
constexpr auto kVersionText = "V2.1.5";

// Indexed by the InfoRow values, so the order must match them. The first four entries fill the
// left column pair of the info grid and the last four fill the right pair. The strings are only
// marked here and are translated by tr() in setTitleTexts under the same "QOverView" context.
const char *const kInfoTitles[] = {
    QT_TRANSLATE_NOOP("QOverView", "Model :"),   QT_TRANSLATE_NOOP("QOverView", "IPAddr :"),
    QT_TRANSLATE_NOOP("QOverView", "ARM Ver :"), QT_TRANSLATE_NOOP("QOverView", "DSP Ver :"),
    QT_TRANSLATE_NOOP("QOverView", "Loca :"),    QT_TRANSLATE_NOOP("QOverView", "Desc :"),
    QT_TRANSLATE_NOOP("QOverView", "State :"),   QT_TRANSLATE_NOOP("QOverView", "DSP :"),
};

QFont arial(int points, QFont::Weight weight = QFont::Normal)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(points);
    font.setWeight(weight);
    return font;
}

// The meter starts at its minimum, so a meter that has had no report shows empty.
QMeterWidget *meter(int minimum, int maximum, bool reversed, QWidget *parent)
{
    auto *m = new QMeterWidget(parent);
    m->setFixedSize(18, 135);
    m->setRange(minimum, maximum);
    m->setReversed(reversed);
    m->setValue(minimum);
    return m;
}

// The readout is sized by the sample text "-100", so its width does not change as the readings
// change.
QLabel *meterValue(const QString &text, QWidget *parent)
{
    auto *label = new Readout(text, QStringLiteral("-100"), parent);
    label->setFont(arial(7));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The same state always yields the identical string, which lets setGateState compare the current
// sheet before replacing it.
QString gateStyle(bool open)
{
    return open ? QStringLiteral("border-radius:5px;padding:2px 4px;background-color:#00FF00")
                : QStringLiteral("border-radius:5px;padding:2px 4px;background-color:#707070");
}

} // namespace

// The strips are built before the info box and added to the layout in the order inputs, info,
// outputs. The titles are created empty and get their text from setTitleTexts at the end.
QOverView::QOverView(QWidget *parent) : QWidget(parent)
{
    for (int i = 0; i < kInputs; ++i)
        m_in[i] = buildStrip(true, i);
    for (int i = 0; i < kOutputs; ++i)
        m_out[i] = buildStrip(false, i);
    QWidget *info = buildInfoBox();
    setObjectName(QStringLiteral("overViewWidget"));

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(2, 2, 2, 2);
    for (const Strip &strip : m_in)
        layout->addWidget(strip.widget);
    layout->addWidget(info);
    for (const Strip &strip : m_out)
        layout->addWidget(strip.widget);

    // Ctrl+M goes through tr(), so a translation may change the key, while Ctrl+N is fixed. Both
    // fire anywhere in the window.
    auto *muteKey = new QShortcut(QKeySequence(tr("Ctrl+M")), this);
    muteKey->setContext(Qt::WindowShortcut);
    connect(muteKey, &QShortcut::activated, this, &QOverView::muteAccess);
    auto *floorKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+N")), this);
    floorKey->setContext(Qt::WindowShortcut);
    connect(floorKey, &QShortcut::activated, this, &QOverView::CtrlNClicked);

    for (const Strip &strip : m_in)
        connect(strip.mute, &QPushButton::clicked, this, &QOverView::inMuteClicked);
    for (const Strip &strip : m_out)
        connect(strip.mute, &QPushButton::clicked, this, &QOverView::outMuteClicked);
    connect(m_allMuteButton, &QPushButton::clicked, this, &QOverView::allMuteClicked);
    setTitleTexts();
}

// Returns pointers to widgets owned by s.widget, which is parented to this panel, so the Strip
// copy held in m_in or m_out owns nothing.
QOverView::Strip QOverView::buildStrip(bool input, int channel)
{
    Strip s;
    s.widget = new QWidget(this);
    s.widget->setObjectName(input ? QStringLiteral("inBgWidget") : QStringLiteral("outBgWidget"));
    s.widget->setAttribute(Qt::WA_StyledBackground);
    // Filled to its corners (the strip lies on the same colour), so the readings and meters
    // inside repaint it and nothing below.
    s.widget->setAutoFillBackground(true);

    // Channels count from 1 on screen: input channel 0 is labelled "I1".
    s.channel = new QLabel(QString::asprintf(input ? "I%d" : "O%d", channel + 1), s.widget);
    s.channel->setFont(arial(8, QFont::Bold));
    s.channel->setAlignment(Qt::AlignCenter);
    s.mute = new QPushButton(QStringLiteral("Mute"), s.widget);
    s.mute->setObjectName(QStringLiteral("muteButton"));
    s.mute->setCheckable(true);
    s.mute->setFixedSize(50, 25);
    s.mute->setFont(arial(8, QFont::Bold));
    s.comp = new QLabel(QStringLiteral("Comp"), s.widget);
    s.comp->setFont(arial(6));
    s.comp->setAlignment(Qt::AlignCenter);
    // The meter's minimum changes with Ctrl+N, so later code reads strip.level->minimum() rather
    // than kFloor.
    s.level = meter(kFloor, kMeterMax, false, s.widget);
    s.levelValue = meterValue(QString::number(kFloor), s.widget);
    s.reduction = meter(0, kReductionMax, true, s.widget);
    s.reductionValue = meterValue(QStringLiteral("0"), s.widget);

    auto *levelColumn = new QVBoxLayout;
    levelColumn->setSpacing(1);
    auto *levelHead = new QLabel(s.widget); // keeps both meters at the same height
    levelHead->setFont(arial(6));
    levelColumn->addWidget(levelHead);
    levelColumn->addWidget(s.level, 0, Qt::AlignHCenter);
    levelColumn->addWidget(s.levelValue, 0, Qt::AlignHCenter);
    auto *reductionColumn = new QVBoxLayout;
    reductionColumn->setSpacing(1);
    reductionColumn->addWidget(s.comp);
    reductionColumn->addWidget(s.reduction, 0, Qt::AlignHCenter);
    reductionColumn->addWidget(s.reductionValue, 0, Qt::AlignHCenter);
    auto *meters = new QHBoxLayout;
    meters->setSpacing(2);
    meters->addLayout(levelColumn);
    meters->addLayout(reductionColumn);

    auto *box = new QVBoxLayout(s.widget);
    box->setContentsMargins(3, 3, 3, 3);
    box->setSpacing(2);
    box->addWidget(s.channel);
    box->addWidget(s.mute, 0, Qt::AlignHCenter);
    box->addSpacing(10); // room for the gate dot below the mute button
    box->addLayout(meters);
    box->addStretch();

    // Only input strips get a gate. setGateState only indexes m_in.
    if (input) {
        // Outside the layout, at a fixed place next to the channel name.
        s.gate = new QPushButton(s.widget);
        // Disabled so that it only shows state and takes no clicks. raise() keeps it above the
        // siblings placed by the layout.
        s.gate->setEnabled(false);
        s.gate->setFixedSize(10, 10);
        s.gate->move(11, 52);
        s.gate->setStyleSheet(gateStyle(false));
        s.gate->raise();
    }
    return s;
}

// A grid with four rows and two title/value column pairs, followed by a bottom row that spans all
// four columns.
QWidget *QOverView::buildInfoBox()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("devInfoBgWidget"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setAutoFillBackground(true);
    box->setFixedWidth(335);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(4, 8, 4, 8);
    for (int i = 0; i < kInfoRows; ++i) {
        m_titles[i] = new QLabel(box);
        m_titles[i]->setObjectName(QStringLiteral("titleLabel"));
        m_titles[i]->setFont(arial(9));
        // The load changes every second: sized for its widest text, a new one lays out nothing.
        m_values[i] = i == DspLoad ? new Readout(QString(), QStringLiteral("100.0%-100.0%"), box)
                                   : new QLabel(box);
        m_values[i]->setFont(arial(9));
        // For example, i = 5 (Desc) lands in row 1 of the right pair: its title goes in column 2
        // and its value in column 3.
        const int row = i % 4;
        const int column = i < 4 ? 0 : 2;
        grid->addWidget(m_titles[i], row, column);
        grid->addWidget(m_values[i], row, column + 1);
    }
    // Keeps the fixed-width load readout at the left of its cell, in line with the other values.
    grid->setAlignment(m_values[DspLoad], Qt::AlignLeft | Qt::AlignVCenter);
    // Only the value columns stretch, so the titles keep their natural width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    m_spacer = new QLabel(box);
    m_spacer->setFont(arial(9));
    m_allMuteButton = new QPushButton(QStringLiteral("Mute"), box);
    m_allMuteButton->setObjectName(QStringLiteral("muteButton"));
    m_allMuteButton->setCheckable(true);
    m_allMuteButton->setFixedWidth(55);
    m_allMuteButton->setFont(arial(9));
    m_versionLabel = new QLabel(QString::fromLatin1(kVersionText), box);
    m_versionLabel->setFont(arial(9));
    m_versionLabel->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    auto *bottom = new QHBoxLayout;
    // The spacer and the version label stretch equally, which keeps the mute button centred.
    bottom->addWidget(m_spacer, 1);
    bottom->addWidget(m_allMuteButton);
    bottom->addWidget(m_versionLabel, 1);
    grid->addLayout(bottom, 4, 0, 1, 4);
    return box;
}

// Runs at construction and again after every language change.
void QOverView::setTitleTexts()
{
    for (int i = 0; i < kInfoRows; ++i)
        m_titles[i]->setText(tr(kInfoTitles[i]));
}

// setChecked emits toggled but not clicked, so a state pushed by a device report does not send a
// frame back.
void QOverView::setAllMute(bool mute)
{
    if (mute == m_allMute)
        return;
    m_allMute = mute;
    m_allMuteButton->setChecked(mute);
}

// The channel is unsigned, so one upper-bound check covers every bad index. The same holds in the
// other per-channel setters.
void QOverView::setInMute(uchar ucChannel, bool mute)
{
    if (ucChannel < kInputs && m_in[ucChannel].mute->isChecked() != mute)
        m_in[ucChannel].mute->setChecked(mute);
}

void QOverView::setOutMute(uchar ucChannel, bool mute)
{
    if (ucChannel < kOutputs && m_out[ucChannel].mute->isChecked() != mute)
        m_out[ucChannel].mute->setChecked(mute);
}

void QOverView::setGateState(uchar channel, bool open)
{
    // A new style sheet re-polishes the button; reports repeat the same state.
    if (channel < kInputs && m_in[channel].gate->styleSheet() != gateStyle(open))
        m_in[channel].gate->setStyleSheet(gateStyle(open));
}

// Clamps readings below the meter's current minimum. For example, with a minimum of -60, a report
// of -80 shows -60 both as text and on the meter.
void QOverView::setLevel(Strip &strip, int value)
{
    value = qMax(value, strip.level->minimum());
    strip.levelValue->setText(QString::number(value));
    strip.level->setValue(value);
}

// Not clamped; the meter itself handles its 0 to kReductionMax range.
void QOverView::setReduction(Strip &strip, int value)
{
    strip.reductionValue->setText(QString::number(value));
    strip.reduction->setValue(value);
}

// The State value stays enabled so the connection status remains readable while the link is down.
// Going live returns early and leaves the meters as they are until new reports arrive. Losing the
// link drops every meter to its minimum and closes every gate.
void QOverView::setLinkLive(bool live)
{
    for (int i = 0; i < kInfoRows; ++i) {
        if (i != State)
            m_values[size_t(i)]->setEnabled(live);
    }
    if (live)
        return;
    auto drop = [](Strip &strip) {
        setLevel(strip, strip.level->minimum());
        setReduction(strip, strip.reduction->minimum());
    };
    std::for_each(m_in.begin(), m_in.end(), drop);
    std::for_each(m_out.begin(), m_out.end(), drop);
    for (int ch = 0; ch < kInputs; ++ch)
        setGateState(uchar(ch), false);
}

void QOverView::setInMeter(uchar channel, int value)
{
    if (channel < kInputs)
        setLevel(m_in[channel], value);
}

void QOverView::setInCompMeter(uchar channel, int value)
{
    if (channel < kInputs)
        setReduction(m_in[channel], value);
}

void QOverView::setOutMeter(uchar channel, int value)
{
    if (channel < kOutputs)
        setLevel(m_out[channel], value);
}

void QOverView::setOutCompMeter(uchar channel, int value)
{
    if (channel < kOutputs)
        setReduction(m_out[channel], value);
}

void QOverView::setModel(QString model)
{
    m_values[Model]->setText(model);
}

void QOverView::setIPAddrState(uint ipaddr)
{
    m_values[IpAddr]->setText(proto::ipv4::format(ipaddr));
}

// For example, usage 12.34 and peak 56.78 give "12.3%-56.8%".
void QOverView::setDspRes(float usage, float peak)
{
    m_values[DspLoad]->setText(
        QString::asprintf("%0.1f%c-%0.1f%c", double(usage), '%', double(peak), '%'));
}

void QOverView::setArmVer(QString ver)
{
    m_values[ArmVer]->setText(ver);
}
void QOverView::setDspVer(QString ver)
{
    m_values[DspVer]->setText(ver);
}
void QOverView::setLocation(QString location)
{
    m_values[Location]->setText(location);
}
void QOverView::setDescription(QString description)
{
    m_values[Description]->setText(description);
}

// Each strip switches between kFloor and kDeepFloor according to its own current minimum. The
// value is set to the new floor and the readout shows it, so the meter appears empty until the
// next report.
void QOverView::CtrlNClicked()
{
    auto toggle = [](Strip &strip) {
        const int floor = strip.level->minimum() == kFloor ? kDeepFloor : kFloor;
        strip.level->setMinimum(floor);
        strip.level->setValue(floor);
        strip.level->update();
        strip.levelValue->setText(QString::number(floor));
    };
    for (Strip &strip : m_in)
        toggle(strip);
    for (Strip &strip : m_out)
        toggle(strip);
}

// The frame class, type and set code all come from the "settings"/"all-mute" field, and the value
// is encoded as 1.0 or 0.0 by the model.
void QOverView::sendAllMute()
{
    const model::FieldRef allMute = model::fieldRef("settings", "all-mute");
    const QByteArray payload = model::setPayload(allMute, m_allMute ? 1.0 : 0.0);
    proto::sendFrame(allMute.frameClass(), allMute.frameType(), allMute.setCode(), proto::DirSet,
                     payload.constData(), quint16(payload.size()));
}

// Flips the stored state and the button together, then sends.
void QOverView::muteAccess()
{
    setAllMute(!m_allMute);
    sendAllMute();
}

// The button has already toggled itself, so setAllMute only brings m_allMute into line with it.
void QOverView::allMuteClicked(bool isChecked)
{
    setAllMute(isChecked);
    sendAllMute();
}

// One slot serves every input button. The channel is found by matching sender() against each
// strip's button.
void QOverView::inMuteClicked(bool isChecked)
{
    for (int i = 0; i < kInputs; ++i)
        if (m_in[i].mute == sender())
            sendMute(true, i, isChecked);
}

void QOverView::outMuteClicked(bool isChecked)
{
    for (int i = 0; i < kOutputs; ++i)
        if (m_out[i].mute == sender())
            sendMute(false, i, isChecked);
}

// The container is told first, through the signal that connectOverview routes to FuncWidget. The
// first payload byte is passed on its own and the rest as data, so a payload of one byte or none
// sends nothing.
void QOverView::sendMute(bool input, int channel, bool isChecked)
{
    if (input)
        emit inMuteChanged(uchar(channel), isChecked);
    else
        emit outMuteChanged(uchar(channel), isChecked);
    const model::FieldRef mute = model::fieldRef(input ? "in-level" : "out-level", "mute", channel);
    const QByteArray payload = model::setPayload(mute, isChecked ? 1.0 : 0.0);
    if (payload.size() > 1)
        proto::sendSetMessage(mute.frameType(), mute.setCode(), quint8(payload[0]),
                              payload.constData() + 1, quint16(payload.size() - 1));
}

// Every fact is cleared except State, which keeps its own text.
void QOverView::clearDeviceFacts()
{
    for (InfoRow row : {Model, IpAddr, ArmVer, DspVer, Location, Description, DspLoad})
        m_values[row]->clear();
}

// Stored so that retranslateUi can show the state again.
void QOverView::setNetState(int state)
{
    m_netState = state;
    showNetState();
}

// Connecting and closing both show as Unconnected. kReconnecting sits outside the socket states,
// and any other value leaves the label as it was.
void QOverView::showNetState()
{
    QLabel *label = m_values[State];
    switch (m_netState) {
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::ConnectingState:
    case QAbstractSocket::ClosingState:
        label->setText(tr("Unconnected"));
        label->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
        break;
    case QAbstractSocket::ConnectedState:
        label->setText(tr("Connected"));
        label->setStyleSheet(QStringLiteral("color: rgb(0,0,0);"));
        break;
    case kReconnecting:
        label->setText(tr("Reconnecting"));
        label->setStyleSheet(QStringLiteral("color: rgb(255,0,0);"));
        break;
    default:
        break;
    }
}

// The info box and the mute buttons take the language's font at 9 points. Channel names, the Comp
// label and the meter readouts keep Arial.
void QOverView::retranslateUi()
{
    QFont font(currentLanguageFont());
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    for (int i = 0; i < kInfoRows; ++i) {
        m_titles[i]->setFont(font);
        m_values[i]->setFont(font);
    }
    m_spacer->setFont(font);
    m_versionLabel->setFont(font);
    m_allMuteButton->setFont(font);
    m_allMuteButton->setText(tr("Mute"));
    for (Strip &strip : m_in) {
        strip.mute->setFont(font);
        strip.mute->setText(tr("Mute"));
    }
    for (Strip &strip : m_out) {
        strip.mute->setFont(font);
        strip.mute->setText(tr("Mute"));
    }
    setTitleTexts();
    showNetState();
}

// Every tool-tip event is consumed here, so QWidget's own tool-tip handling never runs for this
// panel. Any label under the cursor, including titles and meter readouts, shows its full text; any
// other spot hides the tip.
bool QOverView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // Long model, location or description texts are read from the tool tip.
        auto *help = static_cast<QHelpEvent *>(event);
        if (auto *label = qobject_cast<QLabel *>(childAt(help->pos()))) {
            QToolTip::showText(help->globalPos(), label->text(), label);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void QOverView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// Paints the style-sheet background set for "overViewWidget", which a plain QWidget subclass does
// not draw otherwise.
void QOverView::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// Fifteen report signals flow from the container into the setters, and the two mute signals flow
// back.
void connectOverview(FuncWidget *container, QOverView *overview)
{
    using F = FuncWidget;
    using O = QOverView;
    QObject::connect(container, &F::sigInMeter, overview, &O::setInMeter);
    QObject::connect(container, &F::sigInMute, overview, &O::setInMute);
    QObject::connect(container, &F::sigGateOpen, overview, &O::setGateState);
    QObject::connect(container, &F::sigInLimiterMeter, overview, &O::setInCompMeter);
    QObject::connect(container, &F::sigOutMeter, overview, &O::setOutMeter);
    QObject::connect(container, &F::sigOutMute, overview, &O::setOutMute);
    QObject::connect(container, &F::sigOutLimiterMeter, overview, &O::setOutCompMeter);
    QObject::connect(container, &F::sigModel, overview, &O::setModel);
    QObject::connect(container, &F::sigArmVer, overview, &O::setArmVer);
    QObject::connect(container, &F::sigDspVer, overview, &O::setDspVer);
    QObject::connect(container, &F::sigLocation, overview, &O::setLocation);
    QObject::connect(container, &F::sigDescription, overview, &O::setDescription);
    QObject::connect(container, &F::sigIpaddr, overview, &O::setIPAddrState);
    QObject::connect(container, &F::sigAllMute, overview, &O::setAllMute);
    QObject::connect(container, &F::sigDspRes, overview, &O::setDspRes);
    QObject::connect(overview, &O::inMuteChanged, container, &F::setInMute);
    QObject::connect(overview, &O::outMuteChanged, container, &F::setOutMute);
}
