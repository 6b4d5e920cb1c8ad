/*
 * Reads a processor's settings page into a JSON object and turns such an object back into set
 * frames. readSettings sends all its requests in one batch, pairs each report with its request by
 * position, checks the described ones against the model's "settings" block and decodes the network
 * addresses and device code by hand. Any item that does not come or fails its check is named in
 * the error text, while the rest is still returned. checkSettings turns the writable keys of such
 * an object into SettingsWrites without sending anything, and restoreSettings then sends them and
 * confirms them with one request behind them. armMajor reads back the extra key that readSettings
 * adds.
 */
#include "deviceinfo.h"

#include "ctllink.h"

#include "devices/broadcastmsg.h"
#include "model/model.h"
#include "protocol/frame.h"
#include "protocol/ipv4.h"
#include "protocol/payload.h"

#include <QJsonArray>

#include <cmath>

namespace ctl {

namespace {

// Frame types in the System class: single information items, the input and output label lists, and
// the device code.
constexpr quint8 kInfo = 2;
constexpr quint8 kLabels = 3;
constexpr quint8 kCode = 4;

const uchar *bytes(const QByteArray &a)
{
    return reinterpret_cast<const uchar *>(a.constData());
}

// A reported text (up to its NUL) shown as at most maxBytes, cut on a character boundary.
QString deviceText(QByteArrayView reported, int maxBytes)
{
    // gbCutLength gives how many bytes of text fit in maxBytes without splitting a character, so
    // the shown text is never cut inside a character.
    const QByteArray text = reported.toByteArray();
    return devices::fromDeviceText(text.left(devices::gbCutLength(text, maxBytes)));
}

// A text for a field of maxBytes (GB2312, no NUL); nothing, with the reason, when it does
// not fit.
std::optional<QByteArray> deviceBytes(const QJsonValue &value, int maxBytes, const QString &what,
                                      QString *errorText)
{
    // A JSON number or null is refused here rather than turned into text, so for example
    // "location": 5 fails.
    if (!value.isString()) {
        *errorText = QStringLiteral("%1 must be a text").arg(what);
        return std::nullopt;
    }
    const QByteArray b = devices::toDeviceText(value.toString());
    // A NUL is refused because reported texts are read only up to their NUL, and the rest would be
    // lost on the processor.
    if (b.contains('\0')) {
        *errorText = QStringLiteral("%1 holds a NUL character").arg(what);
        return std::nullopt;
    }
    if (b.size() > maxBytes) {
        // The error quotes at most 24 characters of the typed value: a 30-character location shows
        // its first 24 followed by "...", while the byte count is always that of the whole text.
        QString shown = value.toString();
        if (shown.size() > 24)
            shown = shown.left(24) + QStringLiteral("...");
        *errorText = QStringLiteral("%1 \"%2\" is %3 bytes long, at most %4 fit")
                         .arg(what, shown)
                         .arg(b.size())
                         .arg(maxBytes);
        return std::nullopt;
    }
    return b;
}

} // namespace

QJsonObject readSettings(CtlLink &link, QString *errorText)
{
    QJsonObject o;
    QStringList missing;
    // Every item is asked for at once; the reports come back in order.
    const quint8 infoCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20};
    QList<CtlLink::Request> requests;
    for (const quint8 code : infoCodes)
        requests.append({proto::ClassSystem, kInfo, code, {}});
    requests.append({proto::ClassSystem, kLabels, 1, {}});
    requests.append({proto::ClassSystem, kLabels, 2, {}});
    requests.append({proto::ClassSystem, kCode, 1, {}});
    // requestAll gives one entry per request in the same order; an entry is empty when its report
    // did not come.
    const QList<std::optional<proto::Frame>> reports = link.requestAll(requests);
    // The report that answered a request, held in reports (reports borrow its bytes).
    const auto reportOf = [&](quint8 type, quint8 code) -> const proto::Frame * {
        // Requests are matched by frame type and code; the bound on reports.size() keeps the
        // lookup inside the list when fewer entries come back than were asked for.
        for (qsizetype i = 0; i < requests.size() && i < reports.size(); ++i) {
            if (requests[i].frameType == type && requests[i].paramCode == code)
                return reports[i] ? &*reports[i] : nullptr;
        }
        return nullptr;
    };
    // The report of a described settings message, checked.
    const model::Block &settings = *model::findBlock("settings");
    const auto read = [&](quint8 type, quint8 code,
                          const char *name) -> std::optional<model::Report> {
        // A report counts only when its message is described and Report::check accepts the
        // payload; either failure adds the item's name to the missing list.
        const model::Message *m = settings.findMessage(code, type);
        const proto::Frame *r = reportOf(type, code);
        auto report =
            m && r ? model::Report::check(*m, bytes(r->payload), r->payload.size()) : std::nullopt;
        if (!report)
            missing << QLatin1String(name);
        return report;
    };
    // Without a field index this reads the message's first field, as most single-value items hold.
    const auto number = [](const model::Report &r, int field = 0) {
        return r.number(r.message().fields[size_t(field)]);
    };
    // The first three fields give major, minor and patch: fields 2, 1 and 7 give "V2.1.7".
    const auto versionOf = [&](const model::Report &r) {
        return QStringLiteral("V%1.%2.%3")
            .arg(int(number(r, 0)))
            .arg(int(number(r, 1)))
            .arg(int(number(r, 2)));
    };
    // Texts are shown cut to their field's width, on a character boundary.
    const auto textOf = [](const model::Report &r, int channel = 0) {
        const model::Field &f = r.message().fields.front();
        return deviceText(r.text(f, channel), f.width);
    };
    if (const auto r = read(kInfo, 1, "model"))
        o.insert(QStringLiteral("model"), textOf(*r));
    if (const auto r = read(kInfo, 2, "armVersion")) {
        o.insert(QStringLiteral("armVersion"), versionOf(*r));
        // armMajor is kept as a plain number for armMajor() below; the info command removes it
        // before printing.
        o.insert(QStringLiteral("armMajor"), int(number(*r)));
    }
    if (const auto r = read(kInfo, 3, "dspVersion"))
        o.insert(QStringLiteral("dspVersion"), versionOf(*r));
    if (const auto r = read(kInfo, 4, "serial"))
        o.insert(QStringLiteral("serial"), textOf(*r));
    if (const auto r = read(kInfo, 5, "channelConfig")) {
        // The low byte is printed first and the high byte second, two digits each: 0x0804 becomes
        // "0408".
        const auto cfg = quint16(number(*r));
        o.insert(QStringLiteral("channelConfig"),
                 QString::asprintf("%02d%02d", cfg & 0xFF, cfg >> 8));
    }
    if (const auto r = read(kInfo, 6, "runTime"))
        o.insert(QStringLiteral("runTime"), devices::timeText(quint32(number(*r))));
    if (const auto r = read(kInfo, 7, "totalTime"))
        o.insert(QStringLiteral("totalTime"), devices::timeText(quint32(number(*r))));
    if (const auto r = read(kInfo, 8, "bootCount"))
        o.insert(QStringLiteral("bootCount"), qint64(number(*r)));
    if (const auto r = read(kInfo, 9, "temperature")) {
        const double t = number(*r);
        // A temperature outside its field's limits is treated as not reported; a valid one is
        // rounded to one decimal, e.g. 36.47 becomes 36.5.
        if (model::withinLimits(r->message().fields.front(), t))
            o.insert(QStringLiteral("temperature"), std::round(t * 10.0) / 10.0);
        else
            missing << QStringLiteral("temperature");
    }
    if (const auto r = read(kInfo, 10, "location"))
        o.insert(QStringLiteral("location"), textOf(*r));
    if (const auto r = read(kInfo, 11, "description"))
        o.insert(QStringLiteral("description"), textOf(*r));
    // The network addresses are not in the description (only `set-ip` sets them, with its own
    // checks): read here by hand.
    if (const proto::Frame *r = reportOf(kInfo, 12); r && r->payload.size() >= 12) {
        const uchar *p = bytes(r->payload);
        o.insert(QStringLiteral("address"), proto::ipv4::format(proto::getU32(p)));
        o.insert(QStringLiteral("mask"), proto::ipv4::format(proto::getU32(p + 4)));
        o.insert(QStringLiteral("gateway"), proto::ipv4::format(proto::getU32(p + 8)));
    } else {
        missing << QStringLiteral("network");
    }
    if (const auto r = read(kInfo, 13, "fault")) {
        const auto f = quint8(number(*r));
        // The same bit order as the fault column of list: bit 0 DSP, bit 1 Flash, bit 2 Temp, bit
        // 3 DAC.
        o.insert(QStringLiteral("fault"), QJsonObject{{QStringLiteral("dsp"), (f & 1) != 0},
                                                      {QStringLiteral("flash"), (f & 2) != 0},
                                                      {QStringLiteral("temp"), (f & 4) != 0},
                                                      {QStringLiteral("dac"), (f & 8) != 0}});
    }
    if (const auto r = read(kInfo, 20, "panelLock"))
        o.insert(QStringLiteral("panelLock"), number(*r) != 0);
    for (const auto &[code, name] :
         {std::pair{quint8(1), "inputLabels"}, std::pair{quint8(2), "outputLabels"}}) {
        const auto r = read(kLabels, code, name);
        if (!r)
            continue;
        QJsonArray labels;
        // One label is read per channel of the label field, so the list length follows the
        // description and not the payload.
        for (int i = 0; i < r->message().fields.front().channels; ++i)
            labels.append(textOf(*r, i));
        o.insert(QLatin1String(name), labels);
    }
    // The device code is the maker's identity of the unit, not a described setting.
    if (const proto::Frame *r = reportOf(kCode, 1); r && r->payload.size() == 6) {
        const uchar *p = bytes(r->payload);
        o.insert(QStringLiteral("deviceCode"),
                 QString::asprintf("%05d-%d-%05d", proto::getU16(p), proto::getU16(p + 4),
                                   proto::getU16(p + 2)));
    } else {
        missing << QStringLiteral("deviceCode");
    }
    // errorText may be null here, unlike in checkSettings; the partial object is returned either
    // way.
    if (!missing.isEmpty() && errorText)
        *errorText = QStringLiteral("not reported: %1").arg(missing.join(QStringLiteral(", ")));
    return o;
}

int armMajor(const QJsonObject &settings)
{
    // Gives 0 when the key is absent, as when the ARM version was not reported.
    return settings.value(QStringLiteral("armMajor")).toInt();
}

// Only keys present in settings become writes, in the order location, description, panelLock,
// input labels, output labels. The first invalid value stops the check with its reason in
// errorText and no writes, so nothing is half sent.
std::optional<SettingsWrites> checkSettings(const QJsonObject &settings, QString *errorText)
{
    SettingsWrites sets;
    const auto add = [&sets](const model::FieldRef &ref, const QByteArray &payload) {
        sets.append({ref.frameType(), ref.setCode(), payload});
    };
    for (const char *key : {"location", "description"}) {
        if (!settings.contains(QLatin1String(key)))
            continue;
        const model::FieldRef ref = model::fieldRef("settings", key);
        const auto bytes = deviceBytes(settings.value(QLatin1String(key)), ref.field->width,
                                       QLatin1String(key), errorText);
        if (!bytes)
            return std::nullopt;
        add(ref, model::setTextPayload(ref, *bytes));
    }
    if (settings.contains(QStringLiteral("panelLock"))) {
        const QJsonValue v = settings.value(QStringLiteral("panelLock"));
        if (!v.isBool()) {
            *errorText = QStringLiteral("panelLock must be true or false");
            return std::nullopt;
        }
        const model::FieldRef ref = model::fieldRef("settings", "panel-lock");
        add(ref, model::setPayload(ref, v.toBool() ? 1.0 : 0.0));
    }
    for (const auto &[field, key] :
         {std::pair{"in-label", "inputLabels"}, std::pair{"out-label", "outputLabels"}}) {
        if (!settings.contains(QLatin1String(key)))
            continue;
        // The list may be shorter than the field's channel count: with 8 channels and 3 labels
        // only labels 1 to 3 are written and the others are left as they are.
        const int n = model::fieldRef("settings", field).field->channels;
        const QJsonValue v = settings.value(QLatin1String(key));
        if (!v.isArray() || v.toArray().size() > n) {
            *errorText = QStringLiteral("%1 must be a list of at most %2 texts")
                             .arg(QLatin1String(key))
                             .arg(n);
            return std::nullopt;
        }
        const QJsonArray labels = v.toArray();
        for (int i = 0; i < labels.size(); ++i) {
            const model::FieldRef ref = model::fieldRef("settings", field, i);
            const auto bytes =
                deviceBytes(labels.at(i), ref.field->width,
                            QStringLiteral("%1 %2").arg(QLatin1String(key)).arg(i + 1), errorText);
            if (!bytes)
                return std::nullopt;
            add(ref, model::setTextPayload(ref, *bytes));
        }
    }
    return sets;
}

bool restoreSettings(CtlLink &link, const SettingsWrites &writes, QString *errorText)
{
    // Each set is sent without waiting for an answer.
    for (const auto &[type, code, payload] : writes)
        link.send(proto::ClassSystem, type, code, proto::DirSet, payload);
    // A request behind the sets shows they were taken in order before the link goes.
    if (!link.request(proto::ClassSystem, kInfo, 20)) {
        *errorText = link.errorText();
        return false;
    }
    return true;
}

} // namespace ctl
