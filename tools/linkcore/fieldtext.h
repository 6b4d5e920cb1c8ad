#pragma once

#include "model/model.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace linkcore {

// A text field as it travels: preset names in Latin-1, every other text (labels, location,
// description) in the processor's 8-bit codec. Nothing when the text holds a character that
// encoding lacks, or a NUL; the field's width is checked by model::checkText.
std::optional<QByteArray> wireText(const model::Block &block, const QString &text);
// The reported bytes of a text field as a tool shows them.
QString shownText(const model::Block &block, QByteArrayView bytes);

} // namespace linkcore
