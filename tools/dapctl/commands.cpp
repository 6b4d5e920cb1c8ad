// list, info, get, set and set-ip.
#include "commands.h"

#include "blockfields.h"
#include "ctlcontext.h"
#include "deviceinfo.h"

#include "devices/addressuse.h"
#include "devices/broadcastmsg.h"
#include "protocol/ipv4.h"
#include "protocol/payload.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QUdpSocket>

namespace ctl {

namespace {

// Bits 0 to 3 of the fault byte name DSP, Flash, Temp and DAC in that order; higher bits are not
// shown. A fault of 0x05 gives "DSP,Temp", and 0 gives "-" so the column is never blank for a
// processor that was heard.
QString faultText(quint8 fault)
{
    QStringList bits;
    const char *names[] = {"DSP", "Flash", "Temp", "DAC"};
    for (int i = 0; i < 4; ++i) {
        if (fault & (1u << i))
            bits << QLatin1String(names[i]);
    }
    return bits.isEmpty() ? QStringLiteral("-") : bits.join(QLatin1Char(','));
}

// The JSON numbers channels from 1 and uses null for block-wide fields, while fieldKeys takes a
// channel from 0 or -1; hence the -1 here. Keys are walked in the description's order and keys
// missing from the object are skipped, so a one-field object such as get builds for FIELD prints
// just that field.
QString channelLine(const model::Block &block, const QJsonObject &o)
{
    QStringList parts;
    const QJsonValue channel = o.value(QStringLiteral("channel"));
    for (const QString &key : fieldKeys(block, channel.isNull() ? -1 : channel.toInt() - 1)) {
        const auto it = o.constFind(key);
        if (it == o.constEnd())
            continue;
        // An array is the mixer's inputs list; each entry prints as, for example, "in3 on -6 dB".
        if (it->isArray()) {
            for (const QJsonValue &x : it->toArray()) {
                const QJsonObject in = x.toObject();
                parts << QStringLiteral("in%1 %2 %3 dB")
                             .arg(in.value(QStringLiteral("input")).toInt())
                             .arg(in.value(QStringLiteral("on")).toBool() ? QStringLiteral("on")
                                                                          : QStringLiteral("off"))
                             .arg(in.value(QStringLiteral("gain")).toDouble());
            }
        } else if (it->isBool()) {
            parts << QStringLiteral("%1 %2").arg(it.key(), it->toBool() ? QStringLiteral("on")
                                                                        : QStringLiteral("off"));
        } else if (it->isString()) {
            const QString text = it->toString();
            // Empty texts and texts with spaces are quoted, so a name "Main L" prints as name
            // "Main L" and an empty one as name "".
            const bool quote = text.isEmpty() || text.contains(QLatin1Char(' '));
            parts << QString::fromLatin1(quote ? "%1 \"%2\"" : "%1 %2").arg(it.key(), text);
        } else {
            // As reported, in full: a run time of 1900801 s is not 1.9008e+06.
            parts << QStringLiteral("%1 %2").arg(it.key()).arg(it->toDouble(), 0, 'g',
                                                               QLocale::FloatingPointShortest);
        }
    }
    // The channel shows as its number from 1, or "-" for block-wide fields, e.g. "eq 2: gain -3,
    // ...".
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(block.name),
             channel.isNull() ? QStringLiteral("-") : QString::number(channel.toInt()),
             parts.join(QStringLiteral(", ")));
}

} // namespace

// Returns ExitUsage so that a command can refuse and exit with one return statement.
int usage(CtlContext &ctx, const QString &text)
{
    ctx.warn(text + QStringLiteral(" (see dapctl --help)"));
    return ExitUsage;
}

// One address, connected and logged in; the exit code when that fails.
std::unique_ptr<CtlLink> openOne(CtlContext &ctx, const QString &text, int *exitCode)
{
    // When targets gives nothing, the exit code becomes usage and no warning is added here.
    const auto targets = ctx.targets({text}, false);
    if (!targets) {
        *exitCode = ExitUsage;
        return nullptr;
    }
    QString error;
    // Only the first target of the one address is opened; open fills error when it fails.
    auto link = ctx.open(targets->first().address, &error);
    if (!link) {
        ctx.warn(QStringLiteral("%1: %2").arg(text, error));
        *exitCode = ExitUnreachable;
    }
    return link;
}

int runList(CtlContext &ctx, const QStringList &args)
{
    if (!args.isEmpty())
        return usage(ctx, QStringLiteral("list takes no arguments"));
    // A listening error fails the command even though processors may have been found, since the
    // list would be incomplete.
    QString listenError;
    const QList<KnownProcessor> known = discover(ctx.options().announcePort, ctx.options().waitMs,
                                                 ctx.options().dbPath, &listenError);
    if (!listenError.isEmpty()) {
        // An empty list would look like a network without processors.
        ctx.warn(listenError);
        return ExitUnreachable;
    }
    QJsonArray rows;
    // The header uses the same widths as the rows below; negative widths pad on the right, so
    // columns are left-aligned.
    if (!ctx.options().json)
        ctx.say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                    .arg(QStringLiteral("MODEL"), -10)
                    .arg(QStringLiteral("ADDRESS"), -15)
                    .arg(QStringLiteral("MACHINE-ID"), -10)
                    .arg(QStringLiteral("ARM"), -10)
                    .arg(QStringLiteral("DSP"), -10)
                    .arg(QStringLiteral("PRESET"), -16)
                    .arg(QStringLiteral("FAULT"), -8)
                    .arg(QStringLiteral("STATE")));
    for (const KnownProcessor &k : known) {
        const broadcastMsg &r = k.record;
        // Heard processors answered during this wait; stored ones are known only from the
        // database, so their preset and fault are left out of the JSON and blank in the table.
        const QString state = k.heard ? QStringLiteral("online") : QStringLiteral("stored");
        QJsonObject o{{QStringLiteral("model"), devices::fieldText(r.model)},
                      {QStringLiteral("address"), proto::ipv4::format(r.ipaddress)},
                      {QStringLiteral("machineId"), qint64(r.machineid)},
                      {QStringLiteral("armVersion"), devices::fieldText(r.ARMFirmware)},
                      {QStringLiteral("dspVersion"), devices::fieldText(r.DSPFirmware)},
                      {QStringLiteral("serial"), devices::fieldText(r.sn)},
                      {QStringLiteral("location"), devices::fieldText(r.location)},
                      {QStringLiteral("state"), state}};
        if (k.heard) {
            o.insert(QStringLiteral("preset"), devices::fieldText(r.preset));
            o.insert(QStringLiteral("fault"), r.fault);
        }
        rows.append(o);
        if (!ctx.options().json)
            ctx.say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                        .arg(devices::fieldText(r.model), -10)
                        .arg(proto::ipv4::format(r.ipaddress), -15)
                        .arg(r.machineid, -10)
                        .arg(devices::fieldText(r.ARMFirmware), -10)
                        .arg(devices::fieldText(r.DSPFirmware), -10)
                        .arg(k.heard ? devices::fieldText(r.preset) : QString(), -16)
                        .arg(k.heard ? faultText(r.fault) : QString(), -8)
                        .arg(state));
    }
    // The JSON is printed once after all rows, so the output is a single array.
    if (ctx.options().json)
        ctx.printJson(rows);
    return ExitOk;
}

int runInfo(CtlContext &ctx, const QStringList &args)
{
    if (args.size() != 1)
        return usage(ctx, QStringLiteral("info takes one address"));
    int exitCode = ExitOk;
    // openOne sets exitCode only when it fails.
    auto link = openOne(ctx, args.first(), &exitCode);
    if (!link)
        return exitCode;
    QString missing;
    // readSettings returns whatever did come; missing then names the items that did not.
    QJsonObject o = readSettings(*link, &missing);
    // armMajor is an internal value for generation checks and is not shown.
    o.remove(QStringLiteral("armMajor"));
    if (ctx.options().json) {
        ctx.printJson(o);
    } else {
        // QJsonObject keeps its keys sorted, so the lines come out in alphabetical key order
        // rather than the order readSettings inserted them.
        for (auto it = o.begin(); it != o.end(); ++it) {
            QString value;
            // Arrays are the label lists, joined by " | ".
            if (it->isArray()) {
                QStringList items;
                for (const QJsonValue &v : it->toArray())
                    items << v.toString();
                value = items.join(QStringLiteral(" | "));
            } else if (it->isObject()) {
                QStringList items;
                const QJsonObject f = it->toObject();
                for (auto b = f.begin(); b != f.end(); ++b)
                    items << QStringLiteral("%1 %2").arg(
                        b.key(), b->toBool() ? QStringLiteral("ERROR") : QStringLiteral("Normal"));
                value = items.join(QStringLiteral(", "));
            } else if (it->isBool()) {
                value = it->toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
            } else {
                value = it->toVariant().toString();
            }
            ctx.say(QStringLiteral("%1: %2").arg(it.key(), -14).arg(value));
        }
    }
    // Missing items fail the command, but only after everything that was read has been printed.
    if (!missing.isEmpty()) {
        ctx.warn(QStringLiteral("%1: %2").arg(args.first(), missing));
        return ExitFailed;
    }
    return ExitOk;
}

int runGet(CtlContext &ctx, const QStringList &args)
{
    if (args.size() < 2 || args.size() > 4)
        return usage(ctx, QStringLiteral("get takes ADDR BLOCK [CHANNEL [FIELD]]"));
    QString error;
    const model::Block *block = model::findBlock(args.at(1).toLatin1());
    // parseName is called only for its error text about the unknown block; channel "1" and an
    // empty field are passed so that the block name is what it reports.
    if (!block) {
        // The same words as a set's: one check of block names.
        model::parseName(args.at(1), QStringLiteral("1"), QString(), &error);
        return usage(ctx, error);
    }
    QList<int> channels;
    std::optional<model::FieldRef> one;
    if (args.size() == 4) {
        // With FIELD, parseName resolves block, channel and field together, and the channel it
        // finds is the only one read.
        one = model::parseName(args.at(1), args.at(2), args.at(3), &error);
        if (!one)
            return usage(ctx, error);
        channels << one->channel;
    } else if (args.size() == 3) {
        const std::optional<int> ch = parseChannel(*block, args.at(2), &error);
        if (!ch)
            return usage(ctx, error);
        channels << *ch;
    } else {
        // Without CHANNEL every channel is read, block-wide fields first when the block has them.
        channels = channelsToRead(*block);
    }
    int exitCode = ExitOk;
    auto link = openOne(ctx, args.first(), &exitCode);
    if (!link)
        return exitCode;
    // A block that is in generation 2 needs no generation read. For any other block the
    // processor's generation is read, and the get is refused only when that generation is known
    // and lacks the block. When readGeneration fails, the get goes on.
    if (!block->inGeneration(2)) {
        const std::optional<int> generation = readGeneration(*link, &error);
        if (generation && !block->inGeneration(*generation)) {
            ctx.warn(QStringLiteral("%1: this processor has no %2 block")
                         .arg(args.first(), QLatin1String(block->name)));
            return ExitUsage;
        }
    }
    // One reader serves all channels, so a report shared by several channels is asked for only
    // once.
    BlockReader reader(*link);
    if (one) {
        const std::optional<QJsonValue> v = reader.value(*one, &error);
        if (!v) {
            ctx.warn(QStringLiteral("%1: %2").arg(args.first(), error));
            return ExitFailed;
        }
        // The channel is shown from 1, or as null for block-wide fields (-1).
        const QJsonValue channel = one->channel < 0 ? QJsonValue() : QJsonValue(one->channel + 1);
        const QString field = model::fieldName(*one->message, *one->field, one->sub);
        if (ctx.options().json)
            ctx.printJson(
                QJsonObject{{QStringLiteral("block"), QLatin1String(block->name)},
                            {QStringLiteral("channel"), channel},
                            {QStringLiteral("field"), field},
                            {QStringLiteral("value"), *v},
                            {QStringLiteral("unit"), QString::fromUtf8(one->field->unit)}});
        else
            ctx.say(channelLine(*block, {{QStringLiteral("channel"), channel}, {field, *v}}));
        return ExitOk;
    }
    QJsonArray rows;
    // The first channel that fails stops the command with ExitFailed; lines already printed stay
    // on the output.
    for (const int c : std::as_const(channels)) {
        const std::optional<QJsonObject> o = reader.channel(*block, c, &error);
        if (!o) {
            ctx.warn(QStringLiteral("%1: %2").arg(args.first(), error));
            return ExitFailed;
        }
        rows.append(*o);
        if (!ctx.options().json)
            ctx.say(channelLine(*block, *o));
    }
    if (ctx.options().json)
        ctx.printJson(rows.size() == 1 ? rows.first() : QJsonValue(rows));
    return ExitOk;
}

int runSet(CtlContext &ctx, const QStringList &args)
{
    if (args.size() != 5)
        return usage(ctx, QStringLiteral("set takes ADDR BLOCK CHANNEL FIELD VALUE"));
    QString error;
    const std::optional<SetRequest> set =
        parseSet(args.at(1), args.at(2), args.at(3), args.at(4), &error);
    if (!set)
        return usage(ctx, error);
    QByteArray lockPassword;
    // System frames of type 5 are the lock states; the password is checked before connecting, so a
    // missing password sends nothing.
    if (set->ref.block->frameClass == proto::ClassSystem && set->ref.block->frameType == 5) {
        if (!ctx.options().lockPassword)
            return usage(ctx, QStringLiteral("lock states need the security lock password "
                                             "(--lock-password or DAPCTL_LOCK_PASSWORD)"));
        lockPassword = *ctx.options().lockPassword;
    }
    int exitCode = ExitOk;
    auto link = openOne(ctx, args.first(), &exitCode);
    if (!link)
        return exitCode;
    const SetOutcome done = applySet(*link, *set, lockPassword);
    if (!done.after) {
        ctx.warn(QStringLiteral("%1: %2").arg(args.first(), done.error));
        // A value refused by the processor's limits exits as usage, a security page that did not
        // open as unreachable, and anything else as failed.
        return done.refused ? ExitUsage : done.locked ? ExitUnreachable : ExitFailed;
    }
    if (ctx.options().json)
        ctx.printJson(*done.after);
    else
        ctx.say(channelLine(*set->ref.block, *done.after));
    return ExitOk;
}

int runSetIp(CtlContext &ctx, const QStringList &args)
{
    if (args.size() < 3 || args.size() > 4)
        return usage(ctx, QStringLiteral("set-ip takes ADDR NEWADDR MASK [GATEWAY]"));
    const QString gatewayText = args.size() == 4 ? args.at(3) : QString();
    // All three texts are checked before anything is looked up or sent; verdict.field says which
    // one failed.
    const proto::ipv4::Verdict verdict = proto::ipv4::check(args.at(1), args.at(2), gatewayText);
    if (!verdict.ok()) {
        const char *field = verdict.field == proto::ipv4::Field::Address ? "address"
                            : verdict.field == proto::ipv4::Field::Mask  ? "mask"
                                                                         : "gateway";
        return usage(ctx, QStringLiteral("%1: %2").arg(QLatin1String(field),
                                                       proto::ipv4::explain(verdict.problem)));
    }
    // The whole wait: every processor that announces itself counts for the address rule.
    const auto targets = ctx.targets({args.first()}, true, true);
    if (!targets)
        return ExitUsage;
    const Target &t = targets->first();
    // A machine id of 0 means the processor neither announced itself during the wait nor is known
    // to device.db, and the command needs that id to address it.
    if (t.machineId == 0) {
        ctx.warn(QStringLiteral("%1: no processor announced itself at this address within %2 s, "
                                "and device.db does not know it")
                     .arg(args.first())
                     .arg(ctx.options().waitMs / 1000.0));
        return ExitUnreachable;
    }
    const quint32 address = *proto::ipv4::parse(args.at(1));
    QList<broadcastMsg> known;
    for (const KnownProcessor &k : ctx.known())
        known.append(k.record);
    // Another processor already known at the new address stops the command unless --force is
    // given.
    if (const auto other = devices::processorAt(address, t.machineId, known);
        other && !ctx.options().force)
        return usage(ctx, devices::addressInUseText(*other) +
                              QStringLiteral(" Nothing was sent; --force sends it all the same."));
    const quint32 mask = *proto::ipv4::parse(args.at(2));
    // An empty or blank gateway is sent as 0, which formats as 0.0.0.0.
    const quint32 gateway = gatewayText.trimmed().isEmpty() ? 0 : *proto::ipv4::parse(gatewayText);
    proto::PayloadWriter payload(12);
    // The 12-byte payload holds address, mask and gateway as three 32-bit values in that order.
    payload.u32(address).u32(mask).u32(gateway);
    QUdpSocket socket;
    // The command is sent as a UDP datagram addressed by machine id rather than through a link,
    // since the processor's address is what changes.
    const QByteArray datagram = devices::udpCommand(t.machineId, 2, payload.data());
    const QHostAddress to =
        devices::commandDestination(ctx.options().commandAddress, t.address.toIPv4Address());
    // A short write counts as a failure, just as a refused one does.
    if (socket.writeDatagram(datagram, to, ctx.options().commandPort) != datagram.size()) {
        ctx.warn(QStringLiteral("the command could not be sent (%1)").arg(socket.errorString()));
        return ExitFailed;
    }
    // The processor confirms by announcing itself at the new address.
    QString listenError;
    // The callback reports whether the processor has been heard with its machine id at the new
    // address; the database is not read in this wait.
    const QList<KnownProcessor> heard =
        discover(ctx.options().announcePort, ctx.options().waitMs, QString(), &listenError,
                 [&](const QList<KnownProcessor> &found) {
                     return std::any_of(found.begin(), found.end(), [&](const KnownProcessor &k) {
                         return k.record.machineid == t.machineId && k.record.ipaddress == address;
                     });
                 });
    // The confirmation is decided from the list discover returns, by the same test as in the
    // callback.
    const bool confirmed = std::any_of(heard.begin(), heard.end(), [&](const KnownProcessor &k) {
        return k.record.machineid == t.machineId && k.record.ipaddress == address;
    });
    const QJsonObject result{{QStringLiteral("machineId"), qint64(t.machineId)},
                             {QStringLiteral("address"), proto::ipv4::format(address)},
                             {QStringLiteral("mask"), proto::ipv4::format(mask)},
                             {QStringLiteral("gateway"), proto::ipv4::format(gateway)},
                             {QStringLiteral("confirmed"), confirmed}};
    // In JSON mode the result is printed even when unconfirmed, with confirmed false, and the
    // warning follows it.
    if (ctx.options().json)
        ctx.printJson(result);
    if (!confirmed) {
        ctx.warn(QStringLiteral("%1 (%2): sent, but not heard at %3 within %4 s")
                     .arg(args.first())
                     .arg(t.machineId)
                     .arg(proto::ipv4::format(address))
                     .arg(ctx.options().waitMs / 1000.0));
        return ExitFailed;
    }
    ctx.say(QStringLiteral("%1 (%2): now at %3 mask %4 gateway %5")
                .arg(args.first())
                .arg(t.machineId)
                .arg(proto::ipv4::format(address), proto::ipv4::format(mask),
                     proto::ipv4::format(gateway)));
    return ExitOk;
}

} // namespace ctl
