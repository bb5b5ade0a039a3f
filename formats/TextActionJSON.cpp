#include "formats/TextActionJSON.h"

#include "engine/Json.h"

namespace quillery {

TextActionJSON::TextActionJSON() : TextAction(TextActionType::JSON, displayName(TextActionType::JSON))
{
    markWithoutOptions(*this);
}

QString TextActionJSON::transform(const QString& text, const RunContext&)
{
    return beautify(text);
}

QString TextActionJSON::beautify(const QString& text)
{
    // A lone surrogate becomes U+FFFD here, so it reads as that character inside a string and as
    // invalid JSON elsewhere.
    const std::optional<json::Json> parsed = json::parse(text.toUtf8());
    if (!parsed)
        return kNotValidJSONText.toString();
    const std::optional<QByteArray> written = json::write(*parsed, {.pretty = true});
    if (!written)
        return kNotValidJSONText.toString();
    return QString::fromUtf8(*written);
}

} // namespace quillery
