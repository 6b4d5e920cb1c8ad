/*
 * Keeps, for each processor by machine id, the last known bytes of every set field and lists of
 * undo and redo entries. Outgoing sets pass through sendSet, which records them before sending,
 * while noteReport keeps the known values current from the processor's reports. Sets are grouped
 * into entries by gesture: an open begin/end group, a drag's own gesture, or one event-loop turn
 * for discrete edits. Undo and redo resend an entry's stored bytes only while the known values
 * still match what it expects, and show them on the registered block of the module. Blocks are
 * flushed before a processor switch and before any replay, so a pending drag lands in the right
 * history.
 */
#include "changerecorder.h"

#include "protocol/frame.h"
#include "protocol/transport.h"

#include <QDateTime>

using setfields::Key;

namespace {

// The key a log row of an action (copy, reset) carries: module, code and channel.
Key actionKey(quint8 module, quint8 code, const QByteArray &payload)
{
    // The key of an action carries its first payload byte as its only address byte, so a payload
    // starting with 3 gives address 3 and length 1; an empty payload gives length 0.
    Key key;
    key.module = module;
    key.code = code;
    key.length = payload.isEmpty() ? 0 : 1;
    key.address[0] = payload.isEmpty() ? 0 : quint8(payload[0]);
    return key;
}

} // namespace

ChangeRecorder &ChangeRecorder::instance()
{
    static ChangeRecorder recorder;
    return recorder;
}

void ChangeRecorder::setProcessor(quint32 machineId, const QString &model, quint32 address)
{
    // Entering a new processor clears the cached history pointer so the next lookup uses the new
    // machine id, and closes the turn so the next discrete edit starts a new entry.
    flushBlocks(); // a drag still pending belongs to the processor it was made on
    m_machineId = machineId;
    m_current = nullptr;
    m_model = model;
    m_address = address;
    m_hasProcessor = true;
    m_turnOpen = false;
    emit historyChanged();
}

void ChangeRecorder::clearProcessor()
{
    flushBlocks();
    m_hasProcessor = false;
    m_machineId = 0;
    m_current = nullptr;
    m_turnOpen = false;
    emit historyChanged();
}

bool ChangeRecorder::isRecording() const
{
    // Sets are recorded only when they can really go out: a processor is known and the transport
    // can send.
    return m_hasProcessor && proto::Transport::instance().canSend();
}

void ChangeRecorder::addBlock(RecordedBlock *block)
{
    m_blocks.insert(block->moduleId(), block);
}

void ChangeRecorder::removeBlock(RecordedBlock *block)
{
    const auto it = m_blocks.constFind(block->moduleId());
    // An entry is removed only while it still names this block, so a block that took over the
    // module id later stays registered.
    if (it != m_blocks.cend() && it.value() == block)
        m_blocks.erase(it);
}

void ChangeRecorder::sendSet(quint8 module, quint8 code, const QByteArray &payload, bool blockWide,
                             Origin origin, quint64 gesture)
{
    // Recording comes before sending. A non-block-wide set sends its first byte as the channel and
    // the rest as the value; an empty one is recorded but never sent.
    recordSet(module, code, payload, origin, gesture);
    if (blockWide) {
        proto::sendFrame(proto::ClassModule, module, code, proto::DirSet, payload.constData(),
                         quint16(payload.size()));
    } else if (!payload.isEmpty()) {
        proto::sendSetMessage(module, code, quint8(payload[0]), payload.constData() + 1,
                              quint16(payload.size() - 1));
    }
}

// Unlike current(), this never creates a history, so the read-only queries below see nullptr for a
// processor with no history yet.
const ChangeRecorder::History *ChangeRecorder::currentOrNull() const
{
    if (m_current)
        return m_current;
    const auto it = m_histories.find(m_machineId);
    return it == m_histories.end() ? nullptr : &it->second;
}

QByteArray ChangeRecorder::known(const Key &key) const
{
    const History *h = currentOrNull();
    return h ? h->known.value(key) : QByteArray();
}

void ChangeRecorder::openTurn()
{
    // The turn stays open until the event loop runs the queued call, so every discrete set made in
    // one pass joins one entry; m_turnPosted keeps just one call queued at a time.
    m_turnOpen = true;
    if (m_turnPosted)
        return;
    m_turnPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_turnOpen = false;
            m_turnPosted = false;
        },
        Qt::QueuedConnection);
}

void ChangeRecorder::emitRow(const Key &key, const QByteArray &before, const QByteArray &after,
                             bool undo)
{
    // Without a sink no row is built; each row is stamped with the time and the current processor.
    if (!m_rowSink)
        return;
    ChangeRow row;
    row.msecs = QDateTime::currentMSecsSinceEpoch();
    row.machineId = m_machineId;
    row.model = m_model;
    row.address = m_address;
    row.key = key;
    row.before = before;
    row.after = after;
    row.undo = undo;
    m_rowSink(std::move(row));
}

void ChangeRecorder::push(UndoEntry &&entry)
{
    History &h = current();
    h.undo.append(std::move(entry));
    // The list keeps at most kMaxEntries, dropping the oldest; any new entry makes redo impossible
    // and clears the ended-history reason.
    if (h.undo.size() > kMaxEntries)
        h.undo.removeFirst();
    h.redo.clear();
    h.notUndoable.clear();
}

void ChangeRecorder::addChange(UndoEntry &entry, const Key &key, const QByteArray &before,
                               const QByteArray &after)
{
    // A key already in the entry keeps its first before and takes the newest after, so a drag from
    // 1 through 2 to 3 leaves one change from 1 to 3.
    for (UndoEntry::Change &c : entry.changes) {
        if (c.key == key) {
            c.after = after; // the gesture's first "before" stays
            return;
        }
    }
    entry.changes.append({key, before, after});
}

void ChangeRecorder::recordSet(quint8 module, quint8 code, const QByteArray &payload, Origin origin,
                               quint64 gesture)
{
    // A set that goes nowhere changed nothing.
    if (!isRecording())
        return;
    History &h = current();
    const QList<setfields::Field> fields = setfields::ofSet(module, code, payload);
    // Replayed sets are logged as undo rows and update the known values but never make an entry of
    // their own.
    if (origin == Origin::Replay) {
        for (const setfields::Field &f : fields) {
            emitRow(f.key, h.known.value(f.key), f.value, true);
            h.known.insert(f.key, f.value);
        }
        if (fields.isEmpty())
            emitRow(actionKey(module, code, payload), {}, payload.mid(1), true);
        return;
    }

    // The entry this set joins: the open group, the drag's own entry, or this turn's.
    UndoEntry *entry = nullptr;
    // An open group takes all sets, whatever their origin; a discrete set takes the turn's
    // gesture; any other set keeps the gesture its caller passed.
    if (m_groupDepth > 0) {
        gesture = m_groupGesture;
    } else if (origin == Origin::Discrete) {
        if (!m_turnOpen)
            m_turnGesture = newGesture();
        openTurn();
        gesture = m_turnGesture;
    }
    // Gesture 0 never joins an earlier entry, and neither does any gesture that differs from the
    // last entry's.
    if (!h.undo.isEmpty() && h.undo.last().gesture == gesture && gesture != 0)
        entry = &h.undo.last();

    if (fields.isEmpty()) {
        // An action (copy, reset): logged, and kept for redo when it belongs to a group.
        emitRow(actionKey(module, code, payload), {}, payload.mid(1), false);
        // Without an entry to join, the action is only logged and cannot be redone.
        if (entry)
            entry->actions.append({module, code, payload});
        return;
    }
    for (const setfields::Field &f : fields) {
        const QByteArray before = h.known.value(f.key);
        emitRow(f.key, before, f.value, false);
        h.known.insert(f.key, f.value);
        // A set that leaves a value unchanged makes no entry; the first real change pushes a fresh
        // one, which later fields of the same set then join.
        if (!entry) {
            if (before == f.value)
                continue; // nothing changed: no entry of its own
            UndoEntry fresh;
            fresh.gesture = gesture;
            push(std::move(fresh));
            entry = &h.undo.last();
        }
        addChange(*entry, f.key, before, f.value);
    }
    emit historyChanged();
}

void ChangeRecorder::noteReport(quint8 module, quint8 code, const uchar *payload, quint16 length)
{
    // Reports only refresh the known values; they log nothing and never touch undo or redo.
    if (!m_hasProcessor)
        return;
    History *h = nullptr;
    // Polls repeat the same values many times a second: a known value is only compared.
    setfields::forEachReportField(module, code, payload, length,
                                  [this, &h](const Key &key, QByteArrayView value) {
                                      // The history is looked up only on the first field, so a
                                      // report without fields does not create one.
                                      if (!h)
                                          h = &current();
                                      const auto it = h->known.find(key);
                                      if (it == h->known.end())
                                          h->known.insert(key, value.toByteArray());
                                      else if (QByteArrayView(*it) != value)
                                          *it = value.toByteArray();
                                  });
}

void ChangeRecorder::beginGroup(const QString &label)
{
    // Groups nest by count; only the outermost begin makes a gesture and a placeholder entry.
    if (m_groupDepth++ > 0)
        return;
    m_groupGesture = newGesture();
    UndoEntry entry;
    entry.gesture = m_groupGesture;
    entry.label = label;
    // Appended directly rather than through push, so the redo list and the entry limit are left
    // alone until the group ends.
    current().undo.append(std::move(entry)); // pushed for real when it holds a change
}

void ChangeRecorder::endGroup()
{
    // An end with no open group is ignored, and inner ends only lower the depth.
    if (m_groupDepth == 0 || --m_groupDepth > 0)
        return;
    History &h = current();
    if (h.undo.isEmpty() || h.undo.last().gesture != m_groupGesture)
        return;
    UndoEntry entry = h.undo.takeLast();
    // A group that made no change, even one holding only actions, disappears; one that did is
    // pushed, which clears redo and applies the limit.
    if (!entry.changes.isEmpty())
        push(std::move(entry));
    m_groupGesture = 0;
    emit historyChanged();
}

void ChangeRecorder::groupChanges(const Key &key, const QByteArray &after)
{
    if (!isRecording())
        return;
    History &h = current();
    if (m_groupDepth == 0 || h.undo.isEmpty() || h.undo.last().gesture != m_groupGesture)
        return;
    // The before comes from the known value at this moment, and an empty after marks the value as
    // unknown.
    addChange(h.undo.last(), key, h.known.value(key), after);
    if (after.isEmpty())
        h.known.remove(key); // the processor's next report says what it is now
    else
        h.known.insert(key, after);
}

void ChangeRecorder::notUndoable(const QString &what)
{
    if (!m_hasProcessor)
        return;
    flushBlocks();
    // Ending the current processor's history flushes pending drags first, so they are not later
    // recorded as undoable.
    endHistory(m_machineId, m_model, m_address, what);
    emit historyChanged();
}

void ChangeRecorder::notUndoable(quint32 machineId, const QString &model, quint32 address,
                                 const QString &what)
{
    // Another processor's history is ended without flushing blocks; m_histories[] creates that
    // history if it has none yet.
    if (m_hasProcessor && machineId == m_machineId)
        notUndoable(what);
    else
        endHistory(machineId, model, address, what);
}

void ChangeRecorder::endHistory(quint32 machineId, const QString &model, quint32 address,
                                const QString &what)
{
    // Both lists are emptied, and the reason is kept to explain why there is nothing to undo.
    History &h = m_histories[machineId];
    h.undo.clear();
    h.redo.clear();
    h.notUndoable = what;
    if (m_rowSink) {
        ChangeRow row;
        row.msecs = QDateTime::currentMSecsSinceEpoch();
        row.machineId = machineId;
        row.model = model;
        row.address = address;
        row.action = what;
        m_rowSink(std::move(row));
    }
}

bool ChangeRecorder::canUndo() const
{
    const History *h = currentOrNull();
    // Nothing can be undone or redone while a group is open.
    return h && !h->undo.isEmpty() && m_groupDepth == 0;
}

bool ChangeRecorder::canRedo() const
{
    const History *h = currentOrNull();
    return h && !h->redo.isEmpty() && m_groupDepth == 0;
}

int ChangeRecorder::undoCount() const
{
    const History *h = currentOrNull();
    return h ? int(h->undo.size()) : 0;
}

int ChangeRecorder::redoCount() const
{
    const History *h = currentOrNull();
    return h ? int(h->redo.size()) : 0;
}

QString ChangeRecorder::undoText() const
{
    return canUndo() ? describeEntry(currentOrNull()->undo.last()) : QString();
}

QString ChangeRecorder::redoText() const
{
    return canRedo() ? describeEntry(currentOrNull()->redo.last()) : QString();
}

QString ChangeRecorder::notUndoableText() const
{
    const History *h = currentOrNull();
    // The reason shows only while the undo list is empty.
    return h && h->undo.isEmpty() ? h->notUndoable : QString();
}

void ChangeRecorder::flushBlocks()
{
    for (RecordedBlock *block : std::as_const(m_blocks))
        block->flushDeferredSends();
}

bool ChangeRecorder::undo()
{
    return replay(true);
}

bool ChangeRecorder::redo()
{
    return replay(false);
}

bool ChangeRecorder::replay(bool undo)
{
    // A replay inside an open group, or without a processor, is refused silently.
    if (m_groupDepth > 0 || !m_hasProcessor)
        return false;
    flushBlocks(); // a drag not yet sent is part of the last entry
    m_turnOpen = false;
    History &h = current();
    QList<UndoEntry> &from = undo ? h.undo : h.redo;
    if (from.isEmpty())
        return false;
    if (!proto::Transport::instance().canSend()) {
        emit refused(undo ? tr("The processor is not connected; nothing was undone.")
                          : tr("The processor is not connected; nothing was redone."));
        return false;
    }
    const UndoEntry &e = from.last();
    for (const UndoEntry::Change &c : e.changes) {
        // What the processor holds now must still be what this entry left there.
        const QByteArray &expected = undo ? c.after : c.before;
        const QByteArray now = h.known.value(c.key);
        // An empty value on either side skips the comparison. For example, an undo of an entry
        // from 1 to 3 is refused when the processor has since reported 5.
        if (!expected.isEmpty() && !now.isEmpty() && now != expected) {
            emit refused(undo ? tr("The value was changed elsewhere since; nothing was undone.")
                              : tr("The value was changed elsewhere since; nothing was redone."));
            return false;
        }
        if (undo && c.before.isEmpty()) {
            emit refused(tr("The value before this edit was never read from the processor; "
                            "nothing was undone."));
            return false;
        }
    }
    // The entry is taken off its list only after all checks pass, so a refusal leaves both lists
    // as they were.
    const UndoEntry entry = from.takeLast();
    // Redoing an entry that holds actions resends the actions, such as a copy, and then only
    // writes the changed values into the known values, since the actions set them again on the
    // processor.
    const bool resend = !undo && !entry.actions.isEmpty();
    if (resend) {
        for (const UndoEntry::Action &a : entry.actions) {
            sendSet(a.module, a.code, a.payload, false, Origin::Replay);
        }
    }
    // Undo restores in reverse order: the first value of a field that changed twice wins.
    for (qsizetype i = 0; i < entry.changes.size(); ++i) {
        const UndoEntry::Change &c = entry.changes[undo ? entry.changes.size() - 1 - i : i];
        const QByteArray &value = undo ? c.before : c.after;
        if (value.isEmpty())
            continue;
        const QByteArray payload = setfields::setPayload(c.key, value);
        if (!resend) {
            sendSet(c.key.module, c.key.code, payload,
                    setfields::isBlockWide(c.key.module, c.key.code), Origin::Replay);
        } else {
            h.known.insert(c.key, value);
        }
        // The module's registered block, if any, is shown the bytes just replayed.
        if (RecordedBlock *block = m_blocks.value(c.key.module))
            block->showRecorded(c.key.code, payload);
    }
    (undo ? h.redo : h.undo).append(entry);
    emit historyChanged();
    return true;
}

void ChangeRecorder::clear()
{
    // Every history is dropped and an open group is forgotten; a queued turn call still clears
    // m_turnPosted.
    m_histories.clear();
    m_current = nullptr;
    m_groupDepth = 0;
    m_turnOpen = false;
    emit historyChanged();
}

QString describeEntry(const UndoEntry &entry)
{
    // A label wins over any changes; an entry with neither gives an empty label.
    if (!entry.label.isEmpty() || entry.changes.isEmpty())
        return entry.label;
    const UndoEntry::Change &c = entry.changes.first();
    QStringList parts;
    // Built from the first change only: its channel, field name and new value, with empty parts
    // left out.
    for (const QString &part : {setfields::channelText(c.key), setfields::fieldName(c.key),
                                setfields::valueText(c.key, c.after)}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    QString text = parts.join(QLatin1Char(' '));
    if (entry.changes.size() > 1)
        text = ChangeRecorder::tr("%1 (+%2 more)").arg(text).arg(entry.changes.size() - 1);
    return text;
}
