#include "actions/formats/TextActionJSON.h"

#include "base/Json.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"

namespace quillery {

TextActionJSON::TextActionJSON() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionJSON::transform(const QString& text, const RunContext& context)
{
    return beautify(text, context.outputLimit());
}

QString TextActionJSON::transformTaking(QString&& text, const RunContext& context)
{
    return beautify(std::move(text), context.outputLimit());
}

namespace {

// The text of the UTF-8 that Beautify JSON reads, laid out again; nothing when it would pass the
// limit.
std::optional<QString> beautified(const QByteArray& utf8, qsizetype outputLimit)
{
    bool passedLimit = false;
    // Re-indenting must not change a number's value.
    std::optional<QString> written = json::writePrettyText(utf8, {.exactNumbers = true}, outputLimit, &passedLimit);
    if (passedLimit)
        return std::nullopt;
    return written ? std::move(*written) : kNotValidJSONText.toString();
}

} // namespace

QString TextActionJSON::beautify(const QString& text, qsizetype outputLimit)
{
    // A lone surrogate reads as U+FFFD.
    std::optional<QString> result = beautified(json::readableUtf8(text), outputLimit);
    return result ? std::move(*result) : unchangedOverOutputLimit(text, "Beautify JSON", outputLimit);
}

QString TextActionJSON::beautify(QString&& text, qsizetype outputLimit)
{
    const QByteArray utf8 = json::readableUtf8(text);
    text = QString();
    std::optional<QString> result = beautified(utf8, outputLimit);
    if (result)
        return std::move(*result);
    return unchangedOverOutputLimit(decodeUtf8Strictly(utf8, ByteOrderMark::keep).value_or(QString()), "Beautify JSON",
                                    outputLimit);
}

} // namespace quillery
