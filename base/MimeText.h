#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace quillery {

// The plain text of data offered by a clipboard or a drag, exactly. Its UTF-8 bytes, from the entry
// "text/plain;charset=utf-8" or else "text/plain", are decoded strictly with a leading U+FEFF kept
// (QMimeData::text decodes them with QString::fromUtf8, which drops it); a text that this process
// put there comes back as it was, lone surrogates and all. Data of links only gives the links' text,
// as QMimeData::text does. Nothing when the data holds no text, or bytes that are not UTF-8, which
// are refused as everywhere else.
[[nodiscard]] std::optional<QString> plainTextOf(const QMimeData& data);

} // namespace quillery
