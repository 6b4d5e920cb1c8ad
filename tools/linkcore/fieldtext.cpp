/*
 * Converts text fields between QString and processor bytes. The presets block (module class, frame
 * type 32) uses Latin-1, as does every block when proto::deviceCodec() gives none; all others use
 * the device codec. wireText refuses a NUL or any character the chosen encoding cannot hold,
 * testing Latin-1 by a round trip.
 */
#include "fieldtext.h"

#include "protocol/devicetext.h"
#include "protocol/frame.h"

#include <QTextCodec>

namespace linkcore {

namespace {

bool isPresets(const model::Block &block)
{
    return block.frameClass == proto::ClassModule && block.frameType == 32;
}

} // namespace

std::optional<QByteArray> wireText(const model::Block &block, const QString &text)
{
    if (text.contains(QChar(0)))
        return std::nullopt;
    QTextCodec *codec = proto::deviceCodec();
    if (isPresets(block) || !codec) {
        const QByteArray bytes = text.toLatin1();
        if (QString::fromLatin1(bytes) != text)
            return std::nullopt;
        return bytes;
    }
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QByteArray bytes = codec->fromUnicode(text.constData(), int(text.size()), &state);
    // invalidChars counts characters the codec could not map, so any such character refuses the
    // text.
    if (state.invalidChars)
        return std::nullopt;
    return bytes;
}

QString shownText(const model::Block &block, QByteArrayView bytes)
{
    QTextCodec *codec = proto::deviceCodec();
    if (isPresets(block) || !codec)
        return QString::fromLatin1(bytes);
    return codec->toUnicode(bytes.data(), int(bytes.size()));
}

} // namespace linkcore
