/*
 * Translates between JSON-RPC field parameters and processor frames for one field. fieldFromParams
 * turns block, channel and field into a FieldRef through model::parseName, and fieldName turns a
 * FieldRef back into that JSON. fieldRequest builds a read request; fieldReport accepts a frame
 * only if it answers that request and its payload checks out, and fieldValue then turns the report
 * into JSON. fieldSet runs bridgeMaySet first, then encodes text directly or turns other JSON
 * values into text for model::parseValue before building a set frame.
 */
#include "fieldaccess.h"

#include "linkcore/fieldtext.h"
#include "linkcore/reportmatch.h"

#include <cmath>

namespace bridge {

namespace {

// Every frame built here has code 1; class and type come from the field's reference.
proto::Frame frame(const model::FieldRef &ref, quint8 code, quint8 direction, QByteArray payload)
{
    proto::Frame f;
    f.code = 1;
    f.frameClass = ref.frameClass();
    f.frameType = ref.frameType();
    f.paramCode = code;
    f.direction = direction;
    f.payload = std::move(payload);
    return f;
}

} // namespace

std::optional<model::FieldRef> fieldFromParams(const QJsonObject &params, QString *error)
{
    const QJsonValue block = params.value(QStringLiteral("block"));
    const QJsonValue channel = params.value(QStringLiteral("channel"));
    const QJsonValue field = params.value(QStringLiteral("field"));
    if (!block.isString() || !field.isString()) {
        *error = QStringLiteral("\"block\" and \"field\" must be strings");
        return std::nullopt;
    }
    QString channelText;
    // An absent or null channel becomes "-". A number must be whole with magnitude below 1e6, so
    // 2.0 gives "2" and 2.5 is refused.
    if (channel.isUndefined() || channel.isNull()) {
        channelText = QStringLiteral("-");
    } else if (channel.isString()) {
        channelText = channel.toString();
    } else if (channel.isDouble() && std::isfinite(channel.toDouble()) &&
               channel.toDouble() == std::floor(channel.toDouble()) &&
               std::abs(channel.toDouble()) < 1e6) {
        channelText = QString::number(qint64(channel.toDouble()));
    } else {
        *error = QStringLiteral("\"channel\" must be a whole number from 1, or \"-\"");
        return std::nullopt;
    }
    return model::parseName(block.toString(), channelText, field.toString(), error);
}

QJsonObject fieldName(const model::FieldRef &ref)
{
    // The field's name is the third space-separated part of formatName, or empty if there are
    // fewer parts. The channel is shown from 1: ref.channel 0 gives 1, and a negative one gives
    // "-".
    const QStringList parts = model::formatName(ref).split(QLatin1Char(' '));
    const QJsonValue channel =
        ref.channel < 0 ? QJsonValue(QStringLiteral("-")) : QJsonValue(ref.channel + 1);
    return {{QStringLiteral("block"), QLatin1String(ref.block->name)},
            {QStringLiteral("channel"), channel},
            {QStringLiteral("field"), parts.value(2)}};
}

proto::Frame fieldRequest(const model::FieldRef &ref)
{
    return frame(ref, ref.message->code, proto::DirRequest, model::requestPayload(ref));
}

std::optional<model::Report> fieldReport(const model::FieldRef &ref, const proto::Frame &f)
{
    // Drops frames that do not answer this request and payloads that fail the message check. For
    // ChannelFirst messages it also drops reports about another channel or sub.
    if (!linkcore::answers(f, ref.frameClass(), ref.frameType(), ref.message->code,
                           model::requestPayload(ref)))
        return std::nullopt;
    std::optional<model::Report> report = model::Report::check(
        *ref.message, reinterpret_cast<const uchar *>(f.payload.constData()), f.payload.size());
    if (!report)
        return std::nullopt;
    if (ref.message->shape == model::ReportShape::ChannelFirst &&
        (report->channel() != ref.channel || report->sub() != ref.sub))
        return std::nullopt;
    return report;
}

QJsonValue fieldValue(const model::FieldRef &ref, const model::Report &report)
{
    const model::Field &f = *ref.field;
    // A channel-less field (negative channel) is read at index 0.
    const int channel = std::max(0, ref.channel);
    if (f.type == model::Type::Text)
        return linkcore::shownText(*ref.block, report.text(f, channel));
    const double raw = report.number(f, channel);
    switch (f.type) {
    // Any nonzero raw value is true; enums come back as their value text and all other types as
    // decimal numbers.
    case model::Type::Bool:
        return raw != 0.0;
    case model::Type::Enum:
        return model::valueText(f, raw);
    default:
        return model::decimalNumber(f, raw);
    }
}

bool bridgeMaySet(const model::FieldRef &ref, QString *error)
{
    if (!ref.writable()) {
        *error =
            QStringLiteral("%1 is only reported, it cannot be set").arg(model::formatName(ref));
        return false;
    }
    // Refused by block name even when the field is writable.
    if (QByteArrayView(ref.block->name) == "security") {
        *error = QStringLiteral("lock states are changed on the security page, not by the bridge");
        return false;
    }
    return true;
}

std::optional<proto::Frame> fieldSet(const model::FieldRef &ref, const QJsonValue &value,
                                     int generation, QByteArrayView stored, QString *error)
{
    if (!bridgeMaySet(ref, error))
        return std::nullopt;
    const model::Field &f = *ref.field;
    if (f.type == model::Type::Text) {
        // Encoded as dapctl and the window encode it: preset names in Latin-1.
        const std::optional<QByteArray> bytes =
            value.isString() ? linkcore::wireText(*ref.block, value.toString()) : std::nullopt;
        if (!bytes || !model::checkText(f, *bytes)) {
            *error = QStringLiteral("%1 takes a text of at most %2 bytes (preset names in "
                                    "Latin-1)")
                         .arg(QLatin1String(f.name))
                         .arg(f.width);
            return std::nullopt;
        }
        return frame(ref, ref.setCode(), proto::DirSet, model::setTextPayload(ref, *bytes));
    }
    QString text;
    // true/false become "on"/"off", and numbers are printed with 17 significant digits so the
    // double survives exactly, e.g. 0.1 becomes "0.10000000000000001"; every form then goes
    // through parseValue like typed text.
    if (value.isBool())
        text = value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', 17);
    else if (value.isString())
        text = value.toString();
    else {
        *error = QStringLiteral("\"value\" must be a number, true/false or a text");
        return std::nullopt;
    }
    const std::optional<double> v = model::parseValue(ref, text, generation, error);
    if (!v)
        return std::nullopt;
    const QByteArray payload = model::setPayload(ref, *v, stored);
    // An empty payload from setPayload means the value cannot be sent.
    if (payload.isEmpty()) {
        *error = QStringLiteral("%1 cannot be set").arg(model::formatName(ref));
        return std::nullopt;
    }
    return frame(ref, ref.setCode(), proto::DirSet, payload);
}

} // namespace bridge
