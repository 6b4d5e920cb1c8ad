/*
 * Holds the processor's lock table in one flat array: a simple block has one state per channel,
 * and a filter block has kFilterRow states per channel, each at its block's offset. The page polls
 * the whole table every ten clock ticks while it is shown. Reports update the table and the lock
 * icons, mark entries fresh and emit a per-block signal for each changed entry; other pages read
 * states back through the lookups. Clicks send the next state only for entries reported since the
 * last connection change. Logging in sends the password and then an access request, and
 * m_verdictIn counts the access answers still due before the verdict.
 */
#include "security.h"

#include "model/model.h"
#include "modules/changerecorder.h"
#include "modules/moduleclock.h"
#include "protocol/transport.h"
#include "widgets/passwordcheck.h"
#include "widgets/qlock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace locktable;

namespace {

// Ten ticks of the module clock between two polls of the lock table.
constexpr int kPollTicks = 10;

// Resolved once on the first call and then reused; the result is dereferenced without a check, so
// the description must contain a "security" block.
const model::Block &securityBlock()
{
    static const model::Block &described = *model::findBlock("security");
    return described;
}

// The lock states and page access of one security item, as the description has them.
const model::Message *securityMessage(quint8 item)
{
    return securityBlock().findMessage(item);
}

} // namespace

// The second lambda tells the clock how soon this page needs its next tick: 0 while a login
// verdict is awaited, otherwise the ticks left until the next poll. For example, m_tick 13 gives
// 10 - 1 - 3 = 6.
QSecurity::QSecurity(QWidget *parent) : QWidget(parent)
{
    buildUi();
    ModuleClock::instance().add(
        this, [this] { timeOut20ms(); },
        [this] {
            if (m_verdictIn > 0)
                return 0;
            // The lock table is polled only while shown, and goes nowhere without a processor.
            if (!proto::Transport::instance().isLinked())
                return ModuleClock::kIdle;
            return isVisible() ? kPollTicks - 1 - int(m_tick % kPollTicks)
                               : ModuleClock::kMaxQuietTicks;
        });
    connect(&proto::Transport::instance(), &proto::Transport::connectionChanged, this,
            &QSecurity::connectionChanged);
}

// ---- lookups ---------------------------------------------------------------------------------

uchar QSecurity::filterLock(quint8 item, uchar channel, int entry) const
{
    // block(item) is dereferenced without a check, so only items that have a block may be passed.
    // A channel or entry out of range reads as 0; otherwise the index is the offset plus channel
    // times kFilterRow plus entry.
    const Block b = *block(item);
    if (channel >= b.channels || entry < 0 || entry >= kFilterRow)
        return 0;
    return m_table[size_t(b.offset + channel * kFilterRow + entry)];
}

uchar QSecurity::inFilterGraphLock(uchar channel) const
{
    return filterLock(kInFilterItem, channel, kGraph);
}
uchar QSecurity::inHPFilterLock(uchar channel) const
{
    return filterLock(kInFilterItem, channel, kHighPass);
}
uchar QSecurity::inLPFilterLock(uchar channel) const
{
    return filterLock(kInFilterItem, channel, kLowPass);
}
uchar QSecurity::inFilterBandLock(uchar channel, uchar band) const
{
    // Bands at or beyond kFilterBands read as 0 rather than spilling into the next channel's row.
    return band < kFilterBands ? filterLock(kInFilterItem, channel, kBand0 + band) : uchar(0);
}
uchar QSecurity::outFilterGraphLock(uchar channel) const
{
    return filterLock(kOutFilterItem, channel, kGraph);
}
uchar QSecurity::outHPFilterLock(uchar channel) const
{
    return filterLock(kOutFilterItem, channel, kHighPass);
}
uchar QSecurity::outLPFilterLock(uchar channel) const
{
    return filterLock(kOutFilterItem, channel, kLowPass);
}
uchar QSecurity::outFilterBandLock(uchar channel, uchar band) const
{
    return band < kFilterBands ? filterLock(kOutFilterItem, channel, kBand0 + band) : uchar(0);
}

// ---- sending -----------------------------------------------------------------------------------

void QSecurity::sendSecurity(quint8 item, quint8 direction, const QByteArray &payload) const
{
    // Every security message is a system-class frame of kFrameType, with the item as its code.
    proto::sendFrame(proto::ClassSystem, kFrameType, item, direction, payload.constData(),
                     quint16(payload.size()));
}

// Counts the access requests still awaiting an answer, so that receive can tell which answer
// carries a login verdict.
void QSecurity::sendAccessRequest()
{
    sendSecurity(kAccessItem, proto::DirRequest, {});
    ++m_accessRequests;
}

// Clears the counters first, then asks for access, then asks for every block. A simple block takes
// one request with an empty payload; a filter block takes one request per channel, each carrying
// that channel's byte.
void QSecurity::requestLockTable()
{
    // Earlier requests may never be answered (they went out before the login).
    m_accessRequests = 0;
    m_verdictIn = 0;
    sendAccessRequest();
    for (const Block &b : kBlocks) {
        if (!b.isFilter()) {
            sendSecurity(b.item, proto::DirRequest, {});
            continue;
        }
        for (int ch = 0; ch < b.channels; ++ch)
            sendSecurity(b.item, proto::DirRequest, QByteArray(1, char(ch)));
    }
}

void QSecurity::timeOut20ms()
{
    // The verdict timeout is checked only when m_tick reaches a multiple of 100, so the wait ends
    // at the next such tick.
    ++m_tick;
    if (m_verdictIn > 0 && m_tick % 100 == 0) {
        // No verdict within two seconds: the answers are lost; stop waiting for them.
        m_verdictIn = 0;
        m_accessRequests = 0;
    }
    // A poll goes out only on every tenth tick, and only while the page is visible.
    if (m_tick % kPollTicks != 0 || !isVisible())
        return;
    requestLockTable();
}

// Empty input is ignored. The field is cleared before the check, so a refused password is not left
// in it either.
void QSecurity::pwdEditingFinished()
{
    const QString text = m_pwdEdit->text();
    if (text.isEmpty())
        return;
    m_pwdEdit->clear();
    if (!passwordcheck::fitsProcessor(text)) {
        showMessage(passwordcheck::refusalMessage());
        return;
    }
    showMessage({});
    // m_verdictIn counts this request together with any earlier ones still pending, since they
    // answer first. With two pending it becomes 3, and the third "no access" answer shows "Wrong
    // password!".
    sendSecurity(kAccessItem, proto::DirSet, passwordcheck::bytes(text));
    // The answer to this request tells whether the processor took the password.
    sendAccessRequest();
    m_verdictIn = m_accessRequests;
}

void QSecurity::quitClicked()
{
    // Stops waiting for a verdict; the change of access shows when a later access report arrives.
    m_verdictIn = 0;
    sendSecurity(kAccessItem, proto::DirSet, kQuitCode);
}

// Nothing is sent until this entry has been reported since the last connection change, because the
// new state is computed from the stored one.
void QSecurity::simpleClicked(quint8 item, uchar channel)
{
    const Block b = *block(item);
    if (channel >= b.channels)
        return;
    const int offset = b.offset + channel;
    if (!m_fresh[size_t(offset)])
        return;
    // The payload is built from the message's first field for this channel, set to the stored
    // state moved on by nextState.
    const model::Message &m = *securityMessage(item);
    const model::FieldRef ref{&securityBlock(), &m, &m.fields.front(), channel, 0};
    sendSecurity(item, proto::DirSet, model::setPayload(ref, nextState(m_table[size_t(offset)])));
    ChangeRecorder::instance().notUndoable(tr("a security lock"));
}

void QSecurity::filterClicked(quint8 item, uchar channel, int entry)
{
    const Block b = *block(item);
    if (channel >= b.channels || entry < 0 || entry >= kFilterRow)
        return;
    // Only the row's first entry is checked for freshness; receive marks a whole filter row fresh
    // at once.
    const int row = b.offset + channel * kFilterRow;
    if (!m_fresh[size_t(row)])
        return;
    // The row goes out whole: the states as reported, with the clicked one moved on.
    std::array<uchar, 1 + kFilterRow> stored{};
    stored[0] = channel;
    std::copy_n(m_table.begin() + row, kFilterRow, stored.begin() + 1);
    const model::Message &m = *securityMessage(item);
    const model::FieldRef ref{&securityBlock(), &m, &m.fields[size_t(entry)], channel, 0};
    sendSecurity(item, proto::DirSet,
                 model::setPayload(ref, nextState(m_table[size_t(row + entry)]),
                                   QByteArrayView(stored.data(), qsizetype(stored.size()))));
    ChangeRecorder::instance().notUndoable(tr("a security lock"));
}

void QSecurity::inlevelClicked(uchar channel)
{
    // The number passed is the block's item code; emitSimple uses the same codes to choose a
    // signal.
    simpleClicked(3, channel);
}
void QSecurity::gateClicked(uchar channel)
{
    simpleClicked(4, channel);
}
void QSecurity::feedbackClicked(uchar channel)
{
    simpleClicked(5, channel);
}
void QSecurity::inGraphClicked(uchar channel)
{
    filterClicked(kInFilterItem, channel, kGraph);
}
void QSecurity::inHPFilterClicked(uchar channel)
{
    filterClicked(kInFilterItem, channel, kHighPass);
}
void QSecurity::inLPFilterClicked(uchar channel)
{
    filterClicked(kInFilterItem, channel, kLowPass);
}
void QSecurity::inFilterBandClicked(uchar channel, uchar band)
{
    if (band < kFilterBands)
        filterClicked(kInFilterItem, channel, kBand0 + band);
}
void QSecurity::inLimiterClicked(uchar channel)
{
    simpleClicked(7, channel);
}
void QSecurity::inDelayClicked(uchar channel)
{
    simpleClicked(8, channel);
}
void QSecurity::mtxmixClicked(uchar channel)
{
    simpleClicked(9, channel);
}
void QSecurity::signalClicked(uchar channel)
{
    simpleClicked(10, channel);
}
void QSecurity::outlevelClicked(uchar channel)
{
    simpleClicked(11, channel);
}
void QSecurity::outGraphClicked(uchar channel)
{
    filterClicked(kOutFilterItem, channel, kGraph);
}
void QSecurity::outHPFilterClicked(uchar channel)
{
    filterClicked(kOutFilterItem, channel, kHighPass);
}
void QSecurity::outLPFilterClicked(uchar channel)
{
    filterClicked(kOutFilterItem, channel, kLowPass);
}
void QSecurity::outFilterBandClicked(uchar channel, uchar band)
{
    if (band < kFilterBands)
        filterClicked(kOutFilterItem, channel, kBand0 + band);
}
void QSecurity::outLimiterClicked(uchar channel)
{
    simpleClicked(13, channel);
}
void QSecurity::outDelayClicked(uchar channel)
{
    simpleClicked(14, channel);
}

// ---- reports -----------------------------------------------------------------------------------

void QSecurity::receive(quint8 code, quint8 direction, quint16 length, const uchar *payload)
{
    // Only reports are handled; an unknown code, or a payload that fails the description's check,
    // is dropped.
    if (direction != proto::DirReport)
        return;
    const model::Message *m = securityMessage(code);
    const auto report = m ? model::Report::check(*m, payload, length) : std::nullopt;
    if (!report)
        return;
    if (code == kAccessItem) {
        // A nonzero first field means the processor grants access.
        const bool access = report->number(m->fields.front()) != 0;
        if (m_accessRequests > 0)
            --m_accessRequests;
        // A grant ends the wait and clears the message. A refusal counts the verdict down, and
        // only the answer that brings it to 0 shows the wrong-password message.
        if (access) {
            m_verdictIn = 0;
            showMessage({});
        } else if (m_verdictIn > 0 && --m_verdictIn == 0) {
            showMessage(tr("Wrong password!"));
        }
        // The page's widgets change only when access actually flips.
        if (access != m_access)
            applyAccess(access);
        return;
    }
    // A code that has a message but no block in the lock table is ignored.
    const auto b = block(code);
    if (!b)
        return;
    // States beyond hidden are kept as reported; the icons and panels read them as hidden.
    if (!b->isFilter()) {
        const model::Field &state = m->fields.front();
        // One report holds every channel of a simple block. Each entry is marked fresh even when
        // it is unchanged, but only changed entries update an icon and emit a signal.
        for (int ch = 0; ch < b->channels; ++ch) {
            const int offset = b->offset + ch;
            const auto reported = uchar(report->number(state, ch));
            m_fresh.set(size_t(offset));
            if (reported == m_table[size_t(offset)])
                continue;
            applyEntry(offset, reported);
            emitSimple(b->item, uchar(ch), reported);
        }
        return;
    }
    // A filter report covers one channel, named in its first byte, and its fields are that row's
    // entries in order.
    const auto ch = uchar(report->channel());
    const int row = b->offset + ch * kFilterRow;
    for (int k = 0; k < kFilterRow; ++k) {
        const auto reported = uchar(report->number(m->fields[size_t(k)]));
        m_fresh.set(size_t(row + k));
        if (reported == m_table[size_t(row + k)])
            continue;
        applyEntry(row + k, reported);
        emitFilter(b->item, ch, k);
    }
}

// Entries without a lock icon keep only the stored state.
void QSecurity::applyEntry(int offset, uchar state)
{
    m_table[size_t(offset)] = state;
    if (QLock *icon = m_icons[size_t(offset)])
        icon->setState(state);
}

// Item codes missing from this switch emit nothing.
void QSecurity::emitSimple(quint8 item, uchar channel, uchar state)
{
    switch (item) {
    case 3:
        emit inlevelLockChanged(channel, state);
        break;
    case 4:
        emit gateLockChanged(channel, state);
        break;
    case 5:
        emit feedbackLockChanged(channel, state);
        break;
    case 7:
        emit inlimiterLockChanged(channel, state);
        break;
    case 8:
        emit indelayLockChanged(channel, state);
        break;
    case 9:
        emit mtxmixLockChanged(channel, state);
        break;
    case 10:
        emit signalLockChanged(channel, state);
        break;
    case 11:
        emit outlevelLockChanged(channel, state);
        break;
    case 13:
        emit outlimiterLockChanged(channel, state);
        break;
    case 14:
        emit outdelayLockChanged(channel, state);
        break;
    default:
        break;
    }
}

void QSecurity::emitFilter(quint8 item, uchar channel, int entry)
{
    // Filter signals carry only the channel, and for bands also the band; listeners read the new
    // state back through the lookup methods.
    const bool in = item == kInFilterItem;
    switch (entry) {
    case kGraph:
        in ? emit inFilterGraphLockChanged(channel) : emit outFilterGraphLockChanged(channel);
        break;
    case kHighPass:
        in ? emit inHPFilterLockChanged(channel) : emit outHPFilterLockChanged(channel);
        break;
    case kLowPass:
        in ? emit inLPFilterLockChanged(channel) : emit outLPFilterLockChanged(channel);
        break;
    // Every entry from kBand0 onward is a band, so entry kBand0 + 3 emits band 3.
    default: {
        const auto band = uchar(entry - kBand0);
        in ? emit inFilterBandLockChanged(channel, band)
           : emit outFilterBandLockChanged(channel, band);
        break;
    }
    }
}

// Logged in, the quit button shows, the page lock shows state 0 and the password field is
// disabled; logged out, all three are reversed.
void QSecurity::applyAccess(bool access)
{
    m_access = access;
    m_quitButton->setVisible(access);
    m_pageLock->setState(access ? 0 : 1);
    m_pwdEdit->setEnabled(!access);
}

// A new connection invalidates every stored state, all pending answers and the login, so all of
// them are reset before anything new is asked.
void QSecurity::connectionChanged()
{
    m_fresh.reset();
    m_accessRequests = 0;
    m_verdictIn = 0;
    showMessage({});
    if (m_access)
        applyAccess(false);
    // A processor that is already logged in sends no login report to wait for.
    const QAbstractSocket *socket = proto::Transport::instance().currentSocket();
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        requestLockTable();
}
