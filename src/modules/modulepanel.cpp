/*
 * Base of the module panels: it ties one processor block to the model, to a shared 20 ms clock and
 * to the change recorder. Incoming frames enter through takeReport, which notes reports in the
 * recorder and hands every frame to the panel's receive. Outgoing sets go through sendSet or
 * sendField to the recorder, tagged as deferred or discrete and carrying the current gesture.
 * Deferred sends are callbacks counted down by the clock tick, and each one that goes out starts
 * an edit hold. Copy and reset first read back any field the recorder does not know yet, then
 * record the affected channels as one group before sending.
 */
#include "modulepanel.h"

#include "moduleclock.h"
#include "pages/channelselect.h"
#include "protocol/transfer.h"
#include "protocol/transferjobs.h"
#include "protocol/transport.h"
#include "widgets/prompts.h"
#include "widgets/qmeterwidget.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>

QModulePanel::QModulePanel(quint8 moduleId, int channelCount, QWidget *parent)
    : QWidget(parent), m_moduleId(moduleId), m_block(model::blockOf(proto::ClassModule, moduleId)),
      m_channelCount(channelCount)
{
    Q_ASSERT(m_block);
    // Caches the message for every code the array can index; codes the block lacks hold whatever
    // findMessage returns for them.
    for (quint8 code = 0; code < m_messages.size(); ++code)
        m_messages[code] = m_block->findMessage(code);
    // The clock calls timeOut20ms on each tick and asks quietTicks how many ticks this panel can
    // skip.
    ModuleClock::instance().add(
        this, [this] { timeOut20ms(); }, [this] { return quietTicks(); });
    ChangeRecorder::instance().addBlock(this);
}

QModulePanel::~QModulePanel()
{
    // Removes the panel from the recorder and the clock, so neither calls it after destruction.
    ChangeRecorder::instance().removeBlock(this);
    ModuleClock::instance().remove(this);
}

void QModulePanel::takeReport(quint8 code, quint8 direction, quint16 length, const uchar *payload)
{
    // Only report frames reach the recorder, and none while an edit is held; receive still gets
    // every frame, whatever its direction.
    if (direction == proto::DirReport && !editHeld())
        ChangeRecorder::instance().noteReport(m_moduleId, code, payload, length);
    receive(code, direction, length, payload);
}

void QModulePanel::showRecorded(quint8 code, const QByteArray &setPayload)
{
    // A recorded set payload is replayed as a report through receive; the flag lets the panel's
    // code tell a replay from a live report.
    m_showingRecorded = true;
    receive(code, proto::DirReport, quint16(setPayload.size()),
            reinterpret_cast<const uchar *>(setPayload.constData()));
    m_showingRecorded = false;
}

void QModulePanel::flushDeferredSends()
{
    // Fires every deferred send; each one that is not pending does nothing.
    for (size_t id = 0; id < m_deferred.size(); ++id)
        fireDeferredSend(int(id));
}

void QModulePanel::sendSetPayload(quint8 moduleId, quint8 code, const QByteArray &payload,
                                  bool blockWide, ChangeRecorder::Origin origin, quint64 gesture)
{
    ChangeRecorder::instance().sendSet(moduleId, code, payload, blockWide, origin, gesture);
}

void QModulePanel::applyLockState(QWidget *background, const QList<QWidget *> &controls,
                                  uchar state)
{
    // Same lock rule as the mixer: above 1 hides the controls, and the background is enabled only
    // at 0. It is left as it was while hidden.
    const bool hidden = state > 1;
    if (!hidden && background)
        background->setEnabled(state == 0);
    for (QWidget *w : controls)
        w->setVisible(!hidden);
}

QValidator *QModulePanel::newGainValidator(QObject *parent)
{
    // Accepts whole or one-decimal gains from -70 to 12, for example "-69.5" or "11.5". "12.5" and
    // "-70.5" are rejected. The pattern is built once and shared by every validator.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^-(70|[1-6]?\d(\.\d{1})?)|^(12|(1[0-1]?|\d)(\.\d{1})?)$)"));
    return new QRegularExpressionValidator(pattern, parent);
}

void QModulePanel::linkLost()
{
    dropMeters(this);
}

void QModulePanel::dropMeters(QWidget *root)
{
    // Puts every meter under root back to its minimum, so stale levels are not shown after the
    // link drops.
    const auto meters = root->findChildren<QMeterWidget *>();
    for (QMeterWidget *meter : meters)
        meter->setValue(meter->minimum());
}

int QModulePanel::quietTicks() const
{
    // Zero keeps the clock ticking every 20 ms while a hold or deferred send needs counting down.
    if (m_editHold.isSet() || anyDeferredPending())
        return 0;
    // Polls go nowhere without a processor; the clock is woken when one connects.
    if (!proto::Transport::instance().isLinked())
        return ModuleClock::kIdle;
    const int period = pollPeriod();
    if (period <= 0)
        return ModuleClock::kMaxQuietTicks;
    // Counts the ticks left before m_tick reaches the next multiple of the period. Example: period
    // 10 and m_tick 23 give 10 - 1 - 3 = 6, which covers ticks 24 to 29 before poll tick 30.
    return period - 1 - int(m_tick % quint32(period));
}

void QModulePanel::timeOut20ms()
{
    ++m_tick;
    poll(m_tick);
    for (Deferred &d : m_deferred) {
        // A deferred send whose delay has run out goes out now and starts the post-send hold.
        if (d.state.tick()) {
            runDeferred(d);
            m_editHold.holdFor(kHoldAfterSendTicks + 1); // this tick's own count comes next
        }
    }
    m_editHold.tick();
    // The drag is over once its hold has ended: the next movement starts another entry.
    if (m_gestureOpen && !m_editHold.isSet() && !anyDeferredPending())
        m_gestureOpen = false;
}

void QModulePanel::runDeferred(Deferred &d)
{
    // While the flag is set, sendSet and sendField tag their sets as Deferred instead of Discrete.
    m_inDeferredSend = true;
    d.send();
    m_inDeferredSend = false;
}

void QModulePanel::sendRequest(quint8 code) const
{
    // The three request forms differ only in payload: none, the channel, or the channel and an
    // index.
    proto::sendFrame(proto::ClassModule, m_moduleId, code, proto::DirRequest, nullptr, 0);
}

void QModulePanel::sendRequest(quint8 code, quint8 channel) const
{
    proto::sendFrame(proto::ClassModule, m_moduleId, code, proto::DirRequest, &channel, 1);
}

void QModulePanel::sendRequest(quint8 code, quint8 channel, quint8 index) const
{
    const quint8 payload[2] = {channel, index};
    proto::sendFrame(proto::ClassModule, m_moduleId, code, proto::DirRequest, payload, 2);
}

void QModulePanel::sendSecurityRequest() const
{
    // Lock states are asked of the system class, with securityItem as the code, not of this
    // module.
    proto::sendFrame(proto::ClassSystem, kSecurityFrameType, securityItem(), proto::DirRequest,
                     nullptr, 0);
}

void QModulePanel::sendSecurityRequest(quint8 channel) const
{
    proto::sendFrame(proto::ClassSystem, kSecurityFrameType, securityItem(), proto::DirRequest,
                     &channel, 1);
}

void QModulePanel::sendSet(quint8 code, quint8 channel, const void *value, quint16 length) const
{
    // The payload is the channel byte followed by the value bytes. Example: channel 2 with two
    // mask bytes gives three bytes.
    QByteArray payload(1, char(channel));
    if (length > 0)
        payload.append(static_cast<const char *>(value), length);
    sendSetPayload(m_moduleId, code, payload, false,
                   m_inDeferredSend ? ChangeRecorder::Origin::Deferred
                                    : ChangeRecorder::Origin::Discrete,
                   m_gesture);
}

std::optional<model::Report> QModulePanel::modelReport(quint8 code, quint8 direction,
                                                       quint16 length, const uchar *payload) const
{
    const model::Message *message = reportMessage(code);
    // Anything that is not a report, or a code without a message, gives no report; otherwise
    // Report::check decides from the payload and length.
    if (direction != proto::DirReport || !message)
        return std::nullopt;
    return model::Report::check(*message, payload, length);
}

const model::Message *QModulePanel::slowMessage(quint8 code) const
{
    // Asks the block on each call instead of using the cached table.
    return m_block->findMessage(code);
}

void QModulePanel::sendField(const model::FieldRef &ref, double value, QByteArrayView stored) const
{
    const QByteArray payload = model::setPayload(ref, value, stored);
    // An empty payload from setPayload means nothing is sent and nothing is recorded.
    if (payload.isEmpty())
        return;
    sendSetPayload(m_moduleId, ref.setCode(), payload, ref.field->isBlockWide(),
                   m_inDeferredSend ? ChangeRecorder::Origin::Deferred
                                    : ChangeRecorder::Origin::Discrete,
                   m_gesture);
}

void QModulePanel::sendSetChannel(quint8 code, quint8 channel) const
{
    sendSet(code, channel, nullptr, 0);
}

int QModulePanel::addDeferredSend(std::function<void()> send, quint8 delay)
{
    // Ids are positions in m_deferred. Entries are only appended, so an id stays valid for the
    // panel's life.
    DeferredSend state;
    state.delay = delay;
    m_deferred.push_back({state, std::move(send)});
    return int(m_deferred.size()) - 1;
}

void QModulePanel::restartDeferredSend(int id)
{
    // The first restart after the previous drag ended opens a new gesture, so every deferred set
    // of one drag shares one gesture id.
    if (!m_gestureOpen) {
        m_gesture = ChangeRecorder::instance().newGesture();
        m_gestureOpen = true;
    }
    m_deferred[size_t(id)].state.restart();
}

void QModulePanel::fireDeferredSend(int id)
{
    Deferred &d = m_deferred[size_t(id)];
    // Does nothing unless a send is waiting, so callers may fire every id without checking.
    if (!d.state.pending)
        return;
    d.state.pending = 0;
    d.state.age = 0;
    runDeferred(d);
    // No extra tick is added here, unlike in timeOut20ms, because no tick count follows in this
    // call.
    m_editHold.holdFor(kHoldAfterSendTicks);
}

bool QModulePanel::anyDeferredPending() const
{
    return std::any_of(m_deferred.begin(), m_deferred.end(),
                       [](const Deferred &d) { return d.state.pending != 0; });
}

void QModulePanel::holdEdits()
{
    m_editHold.set();
}

bool QModulePanel::runCopyTo(QChannelSelect &chooser, uchar channel, quint8 copyCode,
                             const std::function<void(quint8)> &copyOwn,
                             const std::function<void(quint8)> &passToSibling)
{
    // The chooser numbers inputs first and outputs after them, so an output channel is offset by
    // kInputChannels.
    const int source = isInputSide() ? channel : channel + kInputChannels;
    if (!chooser.selectChannels(source))
        return false;
    const quint8 inMask = chooser.inputMask();
    const quint8 outMask = chooser.outputMask();
    const quint8 ownMask = isInputSide() ? inMask : outMask;
    const quint8 otherMask = isInputSide() ? outMask : inMask;
    // The sibling block of the other side is six module ids away: up from an input block, down
    // from an output block.
    const auto sibling = quint8(isInputSide() ? m_moduleId + 6 : m_moduleId - 6);
    auto copy = [this, channel, copyCode, copyOwn, passToSibling, inMask, outMask, ownMask,
                 otherMask, sibling] {
        QStringList targets;
        for (int ch = 0; ch < kOutputChannels; ++ch) {
            if (inMask & (1u << ch))
                targets.append(QStringLiteral("I%1").arg(ch + 1));
        }
        for (int ch = 0; ch < kOutputChannels; ++ch) {
            if (outMask & (1u << ch))
                targets.append(QStringLiteral("O%1").arg(ch + 1));
        }
        // The copy runs only after readFirst has what it needs. Its steps are naming the group,
        // recording the target channels of both blocks, the panel's own copies, and finally one
        // copy set carrying the input and output masks.
        const setfields::Key from{m_moduleId, 0, 1, {channel, 0}};
        const ChangeRecorder::Group group(tr("%1 %2 copied to %3")
                                              .arg(setfields::blockName(m_moduleId),
                                                   setfields::channelText(from),
                                                   targets.join(QLatin1Char(' '))));
        groupChannels(m_moduleId, ownMask, channel, m_moduleId);
        groupChannels(sibling, otherMask, channel, m_moduleId);
        if (copyOwn)
            copyOwn(ownMask);
        // The sibling is involved only when some channel of the other side is chosen.
        if (otherMask != 0 && passToSibling)
            passToSibling(otherMask);
        const quint8 masks[2] = {inMask, outMask};
        sendSet(copyCode, channel, masks, 2);
    };
    // The read covers the chosen channels and the source channel itself, whose values
    // groupChannels uses as the after state. True only means the chooser was accepted, not that
    // the copy ran.
    readFirst({{m_moduleId, quint8(ownMask | (1u << channel))}, {sibling, otherMask}},
              std::move(copy));
    return true;
}

bool QModulePanel::runReset(uchar channel, quint8 resetCode, const std::function<void()> &restore)
{
    // After confirmation the channel is recorded with no after values, restore lets the panel
    // reset its own view, and one reset set with no value follows.
    QMessageBox box(QMessageBox::Warning, tr("warning"), tr("Clear all setting?"),
                    QMessageBox::NoButton, this);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancle"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    if (box.clickedButton() != ok)
        return false;
    auto reset = [this, channel, resetCode, restore] {
        const setfields::Key at{m_moduleId, 0, 1, {channel, 0}};
        const ChangeRecorder::Group group(
            tr("%1 %2 reset").arg(setfields::blockName(m_moduleId), setfields::channelText(at)));
        groupChannels(m_moduleId, quint8(1u << channel), -1, m_moduleId);
        if (restore)
            restore();
        sendSetChannel(resetCode, channel);
    };
    readFirst({{m_moduleId, quint8(1u << channel)}}, std::move(reset));
    return true;
}

void QModulePanel::groupChannels(quint8 module, quint8 mask, int source, quint8 sourceModule)
{
    ChangeRecorder &recorder = ChangeRecorder::instance();
    for (int ch = 0; ch < kOutputChannels; ++ch) {
        // Skips channels outside the mask and the source channel in its own block, which the copy
        // does not change.
        if (!(mask & (1u << ch)) || (ch == source && module == sourceModule))
            continue;
        for (const setfields::Key &key : setfields::channelFields(module, ch)) {
            QByteArray after;
            // With a source, each field's after value is what the recorder knows for the same
            // field on the source channel. A negative source leaves it empty.
            if (source >= 0) {
                setfields::Key from = key.withChannel(quint8(source));
                from.module = sourceModule;
                after = recorder.known(from);
            }
            recorder.groupChanges(key, after);
        }
    }
}

void QModulePanel::readFirst(const QList<QPair<quint8, quint8>> &moduleMasks,
                             std::function<void()> action)
{
    ChangeRecorder &recorder = ChangeRecorder::instance();
    QList<proto::TransferMessage> requests;
    for (const auto &[module, mask] : moduleMasks) {
        for (int ch = 0; ch < kOutputChannels; ++ch) {
            if (!(mask & (1u << ch)))
                continue;
            for (const setfields::Key &key : setfields::channelFields(module, ch)) {
                // Only fields the recorder has no value for are read from the processor.
                if (recorder.known(key).isEmpty()) {
                    requests.append({proto::ClassModule, module, key.code, proto::DirRequest,
                                     setfields::requestPayload(key)});
                }
            }
        }
    }
    // With nothing to read, or nothing being recorded, the action runs at once.
    if (requests.isEmpty() || !recorder.isRecording()) {
        action();
        return;
    }
    // Undo restores these channels: what the panels never polled is read before it changes.
    QPointer<QModulePanel> self(this);
    const bool started = proto::Transfer::instance().start(
        std::make_unique<proto::ReadBack>(requests), tr("Reading the processor..."),
        [self, action](proto::TransferError error, const QByteArray &) {
            if (!self || error == proto::TransferError::Cancelled)
                return;
            if (error == proto::TransferError::None) {
                action();
                return;
            }
            prompts::notify(self, QMessageBox::Warning, tr("warning"),
                            tr("The processor did not report the values this would change; "
                               "nothing was changed."));
        });
    // If the transfer cannot start, the action is dropped and the user is told why.
    if (!started) {
        prompts::notify(this, QMessageBox::Warning, tr("warning"),
                        tr("Another transfer is running; nothing was changed."));
    }
}
