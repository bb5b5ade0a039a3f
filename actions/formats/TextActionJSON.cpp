#include "actions/formats/TextActionJSON.h"

#include "base/Json.h"

namespace quillery {

TextActionJSON::TextActionJSON() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionJSON::transform(const QString& text, const RunContext&)
{
    return beautify(text);
}

QString TextActionJSON::beautify(const QString& text)
{
    QByteArray written;
    {
        // A lone surrogate reads as U+FFFD. Re-indenting must not change a number's value.
        const std::optional<json::Json> parsed = json::parseText(text, {.exactNumbers = true});
        if (!parsed)
            return kNotValidJSONText.toString();
        std::optional<QByteArray> pretty = json::write(*parsed, {.pretty = true});
        if (!pretty)
            return kNotValidJSONText.toString();
        written = std::move(*pretty);
        // The parsed tree is freed here, before the result text is made, to keep the peak low.
    }
    return QString::fromUtf8(written);
}

} // namespace quillery
