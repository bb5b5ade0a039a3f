#pragma once

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace quillery {

// Limits of the text a result's QR code holds: user-perceived characters before the cut, and
// UTF-8 bytes after it.
inline constexpr qsizetype kQRCodeTextCharacterLimit = 1200;
inline constexpr qsizetype kQRCodeTextByteLimit = 2222;

// The bytes a result's QR code encodes: the result without its QR-code markers (in any letter
// case); past 1,200 characters its first 1,200 and "..."; then whole characters dropped from the
// end until the UTF-8 form has at most 2,222 bytes (which may take the "..." too). Nothing when
// the kept text holds a lone surrogate. One pass; characters are counted only as far as needed.
[[nodiscard]] std::optional<QByteArray> prepareQRCodeText(QStringView resultText);

} // namespace quillery
