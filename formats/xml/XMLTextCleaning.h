#pragma once

#include "formats/xml/SimpleXMLParser.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <type_traits>

namespace quillery::xml {

// What the cleaning does with curly double quotes (U+201C, U+201D).
enum class CurlyQuotes { kept, madeStraight };

// Where the first curly double quote of the UTF-8 begins; -1 when it has none.
qsizetype firstCurlyDoubleQuote(QByteArrayView utf8);

// Tidies a typed or pasted XML text before it is read as UTF-8:
//   - removes the declaration attributes ` encoding="utf-16"` and ` encoding="utf-8"` (exactly
//     these spellings), which no longer describe the text;
//   - under CurlyQuotes::madeStraight, turns curly double quotes into ASCII ones, so attribute
//     values typed with them read as quoted;
//   - removes the tabs of the white space outside markup that begins or ends a run of character
//     data (indentation and line ends); tabs inside a text, a tag, a comment, a CDATA section or
//     the document type stay;
//   - trims white space and line breaks at both ends.
// Linear in the text.
QString cleanXMLText(QStringView text, CurlyQuotes quotes = CurlyQuotes::madeStraight);

// The cleaned text as UTF-8; nothing when the text holds a lone surrogate and so has no UTF-8 form.
std::optional<QByteArray> cleanedXMLBytes(QStringView text, CurlyQuotes quotes);

// Reads a typed or pasted XML text as the XML actions do: the text as it is, cleaned with its
// curly double quotes kept, and only when that does not read, cleaned with them made straight.
// `read` takes the UTF-8 bytes and gives a result whose `error` (an optional XMLParseError) says
// whether they read. The straight reading is left out where it would fail alike: when the text
// has no curly double quote, or the first reading's first error came well before the first one.
// Nothing when the text has no UTF-8 form.
template <typename Read>
auto readCleanedXMLText(QStringView text, Read&& read) -> std::optional<std::invoke_result_t<Read&, QByteArrayView>>
{
    std::optional<std::invoke_result_t<Read&, QByteArrayView>> result;
    qsizetype firstCurlyQuote = -1;
    {
        const std::optional<QByteArray> asGiven = cleanedXMLBytes(text, CurlyQuotes::kept);
        if (!asGiven)
            return std::nullopt;
        result.emplace(read(*asGiven));
        if (!result->error)
            return result;
        firstCurlyQuote = firstCurlyDoubleQuote(*asGiven);
    }
    if (firstCurlyQuote < 0 || result->error->firstErrorAt + kErrorLookahead < firstCurlyQuote)
        return result;
    const std::optional<QByteArray> straight = cleanedXMLBytes(text, CurlyQuotes::madeStraight);
    result.emplace(read(*straight));
    return result;
}

} // namespace quillery::xml
