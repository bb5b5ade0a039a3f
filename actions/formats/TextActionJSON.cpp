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

QString TextActionJSON::transformTaking(QString&& text, const RunContext&)
{
    return beautify(std::move(text));
}

QString TextActionJSON::beautify(const QString& text)
{
    return beautify(QString(text));
}

QString TextActionJSON::beautify(QString&& text)
{
    // A lone surrogate reads as U+FFFD.
    const QByteArray utf8 = json::readableUtf8(text);
    text = QString();
    // Re-indenting must not change a number's value.
    std::optional<QString> written = json::writePrettyText(utf8, {.exactNumbers = true});
    if (!written)
        return kNotValidJSONText.toString();
    return std::move(*written);
}

} // namespace quillery
