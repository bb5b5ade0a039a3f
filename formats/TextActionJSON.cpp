/*
 * Implements the JSON text action, which reparses its input and writes it back pretty-printed.
 */
#include "formats/TextActionJSON.h"

#include "engine/Json.h"

namespace quillery {

TextActionJSON::TextActionJSON() : TextAction(TextActionType::JSON, displayName(TextActionType::JSON))
{
    markWithoutOptions(*this);
}

// The run context is ignored, so the result depends on the text alone.
QString TextActionJSON::transform(const QString& text, const RunContext&)
{
    return beautify(text);
}

QString TextActionJSON::beautify(const QString& text)
{
    // A lone surrogate reads as U+FFFD.
    const std::optional<json::Json> parsed = json::parseText(text);
    // A failed parse and a failed write both give the same fixed message instead of the input, so
    // a caller cannot tell the two apart.
    if (!parsed)
        return kNotValidJSONText.toString();
    const std::optional<QByteArray> written = json::write(*parsed, {.pretty = true});
    if (!written)
        return kNotValidJSONText.toString();
    return QString::fromUtf8(*written);
}

} // namespace quillery
