/*
 * Shows and edits the processor's system settings: model, firmware versions, counters,
 * temperature, faults, labels, network addresses, device code and panel lock. The module clock
 * calls timeOut100ms on every fifth tick; each call polls all-mute, every tenth call asks for the
 * summary, and the remaining details follow only while the page is visible. receive sends each
 * report by frame type to a decoder, and most decoded values are checked against the description
 * first. Most values are cached, so widget text and signals change only when a value changes.
 */
#include "setup.h"

#include "logging.h"
#include "model/model.h"
#include "modules/moduleclock.h"
#include "protocol/devicetext.h"
#include "protocol/frame.h"
#include "protocol/payload.h"
#include "protocol/transport.h"
#include "setupmessages.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QTextCodec>

namespace {

using namespace setupmsg;

// The device code is six bytes, shown as three 16-bit numbers.
constexpr int kDeviceCodeSize = 6;
// The model and serial texts are cut to these lengths before they are shown.
constexpr int kModelChars = 19;
constexpr int kSerialChars = 27;

// Every poll is a system-class request with an empty payload.
void request(quint8 frameType, quint8 code)
{
    proto::sendFrame(proto::ClassSystem, frameType, code, proto::DirRequest, nullptr, 0);
}

const model::Block &settingsBlock()
{
    static const model::Block &described = *model::findBlock("settings");
    return described;
}

// A version of 2, 1 and 0 is shown as "V2.1.0".
QString versionText(const firmware &ver)
{
    return QString::asprintf("V%d.%d.%d", ver.major, ver.minor, ver.patch);
}

// An empty stored value never matches, so the first report always applies.
bool sameVersion(const std::optional<firmware> &stored, const firmware &ver)
{
    return stored && stored->major == ver.major && stored->minor == ver.minor &&
           stored->patch == ver.patch;
}

} // namespace

QSetup::QSetup(QWidget *parent) : QWidget(parent)
{
    // Latin-1 is used when the device codec is not available.
    m_codec = proto::deviceCodec();
    if (!m_codec)
        m_codec = QTextCodec::codecForName("ISO-8859-1");
    setObjectName(QStringLiteral("settingsWidget"));
    buildUi();
    // The second lambda returns the ticks left before the next fifth tick: m_clockTicks 7 gives 4
    // - 2 = 2. Without a link the page asks for no ticks.
    ModuleClock::instance().add(
        this,
        [this] {
            if (++m_clockTicks % 5 == 0)
                timeOut100ms();
        },
        [this] {
            // All-mute polls go nowhere without a processor.
            return proto::Transport::instance().isLinked() ? 4 - int(m_clockTicks % 5)
                                                           : ModuleClock::kIdle;
        });
}

// A channel out of range, or a label not yet reported, gives an empty string.
QString QSetup::inLabel(int channel) const
{
    return channel >= 0 && channel < kInputs ? m_inLabels[channel].value_or(QString()) : QString();
}

QString QSetup::outLabel(int channel) const
{
    return channel >= 0 && channel < kOutputs ? m_outLabels[channel].value_or(QString())
                                              : QString();
}

// Asks for both label sets and the summary.
void QSetup::requestDeviceInfo()
{
    request(kTypeLabels, kLabelsIn);
    request(kTypeLabels, kLabelsOut);
    // The summary at once: a processor just selected must not wait for the next poll.
    requestSummary();
}

void QSetup::requestSummary()
{
    for (quint8 code : {CodeModel, CodeArmVer, CodeDspVer, CodeLocation, CodeDescription,
                        CodeDspLoad, CodeNetwork})
        request(kTypeSettings, code);
}

// At m_ticks 20 the call polls all-mute and the summary, and then, only if visible, the serial,
// counters, faults, device code, panel lock and labels; at m_ticks 21 it polls all-mute alone.
void QSetup::timeOut100ms()
{
    ++m_ticks;
    request(kTypeSettings, CodeAllMute);
    if (m_ticks % 10 != 0)
        return;
    requestSummary();
    if (!isVisible())
        return;
    for (quint8 code : {CodeSerial, CodeRunTime, CodeTotalTime, CodeBootCount, CodeCpuTemp,
                        CodeChannelCfg, CodeFaults})
        request(kTypeSettings, code);
    request(kTypeDeviceCode, 1);
    request(kTypeSettings, CodePanelLock);
    request(kTypeLabels, kLabelsIn);
    request(kTypeLabels, kLabelsOut);
}

void QSetup::receive(quint8 frameType, quint8 code, quint8 direction, quint16 length,
                     const uchar *payload)
{
    // Only reports are taken, and a nonzero length with a null payload is dropped.
    if (direction != proto::DirReport || (length > 0 && !payload))
        return;
    switch (frameType) {
    case kTypeSettings:
        // Network reports are decoded by hand; every other settings code goes through the
        // description.
        if (code == CodeNetwork)
            applyNetwork(length, payload);
        else
            applyType2(code, length, payload);
        break;
    case kTypeLabels:
        applyLabels(code, length, payload);
        break;
    case kTypeDeviceCode:
        // The device code is the maker's identity of the unit, not a setting: it stays out of
        // the description (this page and `dapctl info` show it).
        if (code == 1 && length >= kDeviceCodeSize) {
            const QByteArray bytes(reinterpret_cast<const char *>(payload), kDeviceCodeSize);
            if (m_deviceCode == bytes)
                break;
            m_deviceCode = bytes;
            m_codeValue->setText(QString::asprintf("%05d-%d-%05d", proto::getU16(payload),
                                                   proto::getU16(payload + 4),
                                                   proto::getU16(payload + 2)));
        }
        break;
    default:
        break;
    }
}

void QSetup::applyNetwork(quint16 length, const uchar *p)
{
    // The addresses stay out of the description: they are set only here and by `dapctl set-ip`,
    // each with its own checks against cutting the processor off.
    if (length < 12)
        return;
    applyIpaddr(proto::getU32(p));
    applyNetmask(proto::getU32(p + 4));
    applyGateway(proto::getU32(p + 8));
}

void QSetup::applyType2(quint8 code, quint16 length, const uchar *p)
{
    // The description takes a report holding at least its values (a text: one byte) and
    // reads a longer one too; codes it lacks (login, reset) are not this page's.
    const model::Message *message = settingsBlock().findMessage(code, kTypeSettings);
    if (!message)
        return;
    const auto report = model::Report::check(*message, p, length);
    if (!report)
        return;
    const auto &f = message->fields;
    // Reads field i as a number and truncates it to quint32.
    const auto whole = [&](int i) { return quint32(report->number(f[size_t(i)])); };
    switch (code) {
    case CodeModel: {
        // The model is stored and emitted on every report, not only on a change.
        const QString model = decode(report->text(f[0])).left(kModelChars);
        m_model = model;
        m_modelValue->setText(model);
        emit sigModel(model);
        break;
    }
    case CodeArmVer: {
        firmware ver{quint8(whole(0)), quint8(whole(1)), quint8(whole(2))};
        if (sameVersion(m_armVer, ver))
            return;
        m_armVer = ver;
        m_armValue->setText(versionText(ver));
        // The pointer refers to the local ver and is valid only while the signal is being
        // delivered.
        emit sigArmVer(&ver);
        break;
    }
    case CodeDspVer: {
        const firmware ver{quint8(whole(0)), quint8(whole(1)), quint8(whole(2))};
        if (sameVersion(m_dspVer, ver))
            return;
        m_dspVer = ver;
        m_dspValue->setText(versionText(ver));
        // The DSP version goes out as its formatted text, not as numbers.
        emit sigDspVer(m_dspValue->text());
        break;
    }
    case CodeSerial: {
        const QString serial = decode(report->text(f[0])).left(kSerialChars);
        if (m_serial == serial)
            return;
        m_serial = serial;
        m_snValue->setText(serial);
        break;
    }
    case CodeChannelCfg: {
        const quint16 cfg = quint16(whole(0));
        if (m_channelCfg == cfg)
            return;
        m_channelCfg = cfg;
        // The low byte is printed before the high byte, each as two digits: 0x0804 shows "0408".
        m_cfgValue->setText(QString::asprintf("%02d%02d", cfg & 0xFF, cfg >> 8));
        break;
    }
    case CodeRunTime:
    case CodeTotalTime: {
        // The run time and the total time share one path; code chooses the stored value and the
        // label that the shared text goes to.
        const quint32 seconds = whole(0);
        auto &stored = code == CodeRunTime ? m_runTime : m_totalTime;
        if (stored == seconds)
            return;
        stored = seconds;
        (code == CodeRunTime ? m_runValue : m_totalValue)->setText(proto::runTimeText(seconds));
        break;
    }
    case CodeBootCount: {
        const quint32 count = whole(0);
        if (m_bootCount == count)
            return;
        m_bootCount = count;
        m_bootValue->setText(QString::number(count));
        break;
    }
    case CodeCpuTemp: {
        const double temp = report->number(f[0]);
        // A temperature outside the field's limits is dropped, as is an unchanged one.
        if (!model::withinLimits(f[0], temp) || (m_cpuTemp && double(*m_cpuTemp) == temp))
            return;
        m_cpuTemp = float(temp);
        m_tempValue->setText(QString::asprintf("%0.1f", temp));
        break;
    }
    case CodeLocation:
        applyLocation(decode(report->text(f[0])));
        break;
    case CodeDescription:
        applyDescription(decode(report->text(f[0])));
        break;
    case CodeFaults:
        // Faults are rewritten on every report, with no check for a change.
        applyFaults(quint8(whole(0)));
        break;
    case CodeAllMute:
        // All-mute is emitted on every poll, whether or not it changed.
        emit sigAllMute(whole(0) != 0);
        break;
    case CodeDspLoad: {
        // Nothing is emitted unless both usage and peak lie within their field limits.
        const double usage = report->number(f[0]);
        const double peak = report->number(f[1]);
        if (model::withinLimits(f[0], usage) && model::withinLimits(f[1], peak))
            emit sigDspRes(float(usage), float(peak));
        break;
    }
    case CodePanelLock:
        applyPanelLock(whole(0) != 0);
        break;
    default:
        break;
    }
}

void QSetup::applyLabels(quint8 code, quint16 length, const uchar *payload)
{
    // kLabelsOut fills the output labels, and any other labels code fills the inputs.
    const model::Message *message = settingsBlock().findMessage(code, kTypeLabels);
    const auto report = message ? model::Report::check(*message, payload, length) : std::nullopt;
    if (!report)
        return;
    const model::Field &label = message->fields.front();
    // The apply functions index their arrays without a bound check, so the description's label
    // channel count must not exceed kInputs or kOutputs.
    for (int i = 0; i < label.channels; ++i) {
        const QString text = decode(report->text(label, i));
        if (code == kLabelsOut)
            applyOutLabel(i, text);
        else
            applyInLabel(i, text);
    }
}

void QSetup::applyInLabel(int channel, const QString &label)
{
    if (m_inLabels[channel] == label)
        return;
    m_inLabels[channel] = label;
    m_inEdits[channel]->setText(label);
    emit sigInLabelChanged(uchar(channel), label);
}

void QSetup::applyOutLabel(int channel, const QString &label)
{
    if (m_outLabels[channel] == label)
        return;
    m_outLabels[channel] = label;
    m_outEdits[channel]->setText(label);
    emit sigOutLabelChanged(uchar(channel), label);
}

void QSetup::applyLocation(const QString &text)
{
    if (m_location == text)
        return;
    m_location = text;
    m_locationEdit->setText(text);
    emit sigLocation(text);
}

void QSetup::applyDescription(const QString &text)
{
    if (m_description == text)
        return;
    m_description = text;
    m_descriptionEdit->setText(text);
    emit sigDescription(text);
}

void QSetup::applyIpaddr(quint32 address)
{
    if (m_ipaddr == address)
        return;
    m_ipaddr = address;
    m_ipEdit->setText(proto::ipv4::format(address));
    emit sigIpaddr(address);
}

void QSetup::applyNetmask(quint32 mask)
{
    if (m_netmask == mask)
        return;
    m_netmask = mask;
    m_maskEdit->setText(proto::ipv4::format(mask));
}

void QSetup::applyGateway(quint32 gateway)
{
    if (m_gateway == gateway)
        return;
    m_gateway = gateway;
    m_gatewayEdit->setText(proto::ipv4::format(gateway));
}

// Row i reads bit kBitOf[i]: bits 0x08 mark only the second row (bit 3) as ERROR, in red.
void QSetup::applyFaults(quint8 bits)
{
    m_faults = bits;
    static constexpr int kBitOf[4] = {0, 3, 1, 2}; // DSP, DAC, Flash, Temp
    for (int i = 0; i < 4; ++i) {
        const bool fault = bits & (1u << kBitOf[i]);
        m_faultValues[i]->setText(fault ? tr("ERROR") : tr("Normal"));
        m_faultValues[i]->setStyleSheet(fault ? QStringLiteral("color: rgb(204, 0, 0);")
                                              : QString());
    }
}

void QSetup::applyPanelLock(bool locked)
{
    // The blocker keeps the box from emitting its change signals while a report sets it.
    if (locked == m_panelLock)
        return;
    m_panelLock = locked;
    const QSignalBlocker blocker(m_panelLockBox);
    m_panelLockBox->setCurrentIndex(locked ? 1 : 0);
}

void QSetup::changeEvent(QEvent *event)
{
    // Visible texts are rebuilt when the application language changes.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// Drawing PE_Widget lets a style sheet paint the background of this plain QWidget subclass.
void QSetup::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
