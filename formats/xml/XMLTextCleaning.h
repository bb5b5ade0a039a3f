#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillery::xml {

// Tidies a typed or pasted XML text before it is read as UTF-8:
//   - removes the declaration attributes ` encoding="utf-16"` and ` encoding="utf-8"` (exactly
//     these spellings), which no longer describe the text;
//   - turns curly double quotes (U+201C, U+201D) into ASCII ones, so attribute values typed with
//     them read as quoted;
//   - removes the tabs of the white space outside markup that begins or ends a run of character
//     data (indentation and line ends); tabs inside a text, a tag, a comment, a CDATA section or
//     the document type stay;
//   - trims white space and line breaks at both ends.
// Linear in the text.
QString cleanXMLText(QStringView text);

// The cleaned text as UTF-8, as the XML actions read it; nothing when the text holds a lone
// surrogate and so has no UTF-8 form.
std::optional<QByteArray> cleanedXMLBytes(QStringView text);

} // namespace quillery::xml
