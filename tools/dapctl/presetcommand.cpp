// describe and preset: the description printed, and the preset slotList listed, recalled, stored.
#include "blockfields.h"
#include "commands.h"
#include "ctlcontext.h"

#include "linkcore/fieldtext.h"
#include "model/model.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

namespace ctl {

namespace {

// Pause between slot-list reads while runPreset waits for a recalled slot to become current.
constexpr int kPollMs = 100;

// The model's presets block; its channels are the slots and its actions include recall and store.
const model::Block &presets()
{
    return *model::findBlock("presets");
}

// The slot list as the processor reports it: {"current": slot or null, "slots": [...]}.
std::optional<QJsonObject> readSlots(CtlLink &link, QString *error)
{
    const model::Block &b = presets();
    const model::Message *list = nullptr;
    // Finding current also yields the message holding it, so one report request brings current,
    // used and name for every slot together.
    const model::Field *current = b.findField("current", &list);
    const model::Field *used = b.findField("used");
    const model::Field *name = b.findField("name");
    BlockReader reader(link);
    const std::optional<QByteArray> bytes =
        reader.report(model::FieldRef{&b, list, current, -1, 0}, error);
    if (!bytes)
        return std::nullopt;
    const auto r = model::Report::check(*list, reinterpret_cast<const uchar *>(bytes->constData()),
                                        bytes->size());
    QJsonArray slotList;
    // One entry per channel of the block, numbered from 1. Names are decoded as shownText decodes
    // preset text.
    for (int s = 0; s < b.channels; ++s)
        slotList.append(
            QJsonObject{{QStringLiteral("slot"), s + 1},
                        {QStringLiteral("used"), r->number(*used, s) != 0},
                        {QStringLiteral("name"), linkcore::shownText(b, r->text(*name, s))}});
    // The processor's current slot is zero-based and negative when none is current. It is reported
    // one-based or as null, so raw 3 becomes 4.
    const double at = r->number(*current);
    return QJsonObject{{QStringLiteral("current"), at < 0 ? QJsonValue() : QJsonValue(at + 1)},
                       {QStringLiteral("slots"), slotList}};
}

// slot is zero-based. An index outside the array gives an empty object, whose used reads as false.
QJsonObject slotOf(const QJsonObject &list, int slot)
{
    return list.value(QStringLiteral("slots")).toArray().at(slot).toObject();
}

// Converts back to zero-based, with -1 when no slot is current, so it compares directly with the
// slot runPreset parsed.
int currentOf(const QJsonObject &list)
{
    const QJsonValue c = list.value(QStringLiteral("current"));
    return c.isNull() ? -1 : c.toInt() - 1;
}

// The number is right-aligned to two places, then * marks the current slot, + a used one and - an
// empty one, then the name follows: " 4 * Intro".
QString slotLine(const QJsonObject &slot, bool current)
{
    return QStringLiteral("%1 %2 %3")
        .arg(slot.value(QStringLiteral("slot")).toInt(), 2)
        .arg(current                                       ? QLatin1Char('*')
             : slot.value(QStringLiteral("used")).toBool() ? QLatin1Char('+')
                                                           : QLatin1Char('-'))
        .arg(slot.value(QStringLiteral("name")).toString());
}

} // namespace

// Needs no processor. JSON mode prints the model's JSON description as one object; text mode
// prints its lines and drops empty ones.
int runDescribe(CtlContext &ctx, const QStringList &args)
{
    if (!args.isEmpty())
        return usage(ctx, QStringLiteral("describe takes no arguments"));
    if (ctx.options().json) {
        ctx.printJson(QJsonDocument::fromJson(model::describeJson()).object());
        return ExitOk;
    }
    for (const QString &line : model::describeText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ctx.say(line);
    return ExitOk;
}

// args hold ADDR, the verb and its operands, and each verb needs an exact count. Every check runs
// before a link is opened, so bad input never reaches the processor.
int runPreset(CtlContext &ctx, const QStringList &args)
{
    const QString what = args.value(1);
    const bool list = what == QLatin1String("list") && args.size() == 2;
    const bool recall = what == QLatin1String("recall") && args.size() == 3;
    const bool store = what == QLatin1String("store") && (args.size() == 3 || args.size() == 4);
    if (!list && !recall && !store)
        return usage(ctx, QStringLiteral("preset takes ADDR list, ADDR recall N or "
                                         "ADDR store N [NAME]"));
    QString error;
    int slot = -1;
    std::optional<SetRequest> rename;
    if (!list) {
        // The slot and the name are checked as a set of "presets N name" is.
        const std::optional<int> ch = parseChannel(presets(), args.at(2), &error);
        // A failed or negative channel is refused as a slot. From here on slot is zero-based, as
        // the messages print slot + 1.
        if (!ch || *ch < 0)
            return usage(ctx, error.isEmpty() ? QStringLiteral("a slot is a number from 1 to 32")
                                              : error);
        slot = *ch;
        if (args.size() == 4) {
            // The new name passes the same checks as setting the slot's name field, so a name the
            // field cannot carry is refused before anything is sent.
            rename = parseSet(QStringLiteral("presets"), args.at(2), QStringLiteral("name"),
                              args.at(3), &error);
            if (!rename)
                return usage(ctx, error);
        }
    }
    int exitCode = ExitOk;
    auto link = openOne(ctx, args.first(), &exitCode);
    if (!link)
        return exitCode;
    const auto fail = [&](const QString &why) {
        ctx.warn(QStringLiteral("%1: %2").arg(args.first(), why));
        return int(ExitFailed);
    };
    // Read before any verb acts: list prints it, and recall uses it to refuse an empty slot.
    std::optional<QJsonObject> slotList = readSlots(*link, &error);
    if (!slotList)
        return fail(error);
    const model::Block &b = presets();
    // The action payload is the zero-based slot as one byte.
    const QByteArray slotByte(1, char(quint8(slot)));
    if (recall) {
        if (!slotOf(*slotList, slot).value(QStringLiteral("used")).toBool())
            return fail(QStringLiteral("slot %1 is empty; nothing recalled").arg(slot + 1));
        link->send(b.frameClass, b.frameType, b.findAction("recall")->code, proto::DirSet,
                   slotByte);
        // The processor loads the preset, then names it current.
        const QDeadlineTimer deadline(ctx.options().timeoutMs);
        // Rereads until the slot is current, a read fails or timeoutMs passes. The check below
        // tells a failed read apart from another slot still being current.
        while ((slotList = readSlots(*link, &error)) && currentOf(*slotList) != slot &&
               !deadline.hasExpired())
            QThread::msleep(kPollMs);
        if (!slotList || currentOf(*slotList) != slot)
            return fail(QStringLiteral("slot %1 was not recalled (%2)")
                            .arg(slot + 1)
                            .arg(slotList ? QStringLiteral("another slot is current") : error));
    } else if (store) {
        link->send(b.frameClass, b.frameType, b.findAction("store")->code, proto::DirSet, slotByte);
        // The rename is sent after the store. Then the reread slot must be used, and its shown
        // name must equal the given text exactly.
        if (rename)
            link->send(b.frameClass, b.frameType, rename->ref.setCode(), proto::DirSet,
                       model::setTextPayload(rename->ref, rename->text));
        slotList = readSlots(*link, &error);
        if (!slotList)
            return fail(error);
        const QJsonObject stored = slotOf(*slotList, slot);
        const bool named = !rename || stored.value(QStringLiteral("name")).toString() == args.at(3);
        if (!stored.value(QStringLiteral("used")).toBool() || !named)
            return fail(QStringLiteral("slot %1 was not stored").arg(slot + 1));
    }
    // JSON prints the whole list for list and only the touched slot otherwise. Text mode prints
    // the same selection with the current slot marked.
    const int current = currentOf(*slotList);
    if (ctx.options().json) {
        ctx.printJson(list ? QJsonValue(*slotList) : QJsonValue(slotOf(*slotList, slot)));
        return ExitOk;
    }
    const QJsonArray all = slotList->value(QStringLiteral("slots")).toArray();
    for (int s = 0; s < all.size(); ++s) {
        if (list || s == slot)
            ctx.say(slotLine(all.at(s).toObject(), s == current));
    }
    return ExitOk;
}

} // namespace ctl
