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
    return beautify(text, context);
}

QString TextActionJSON::transformTaking(QString&& text, const RunContext& context)
{
    return beautify(std::move(text), context);
}

namespace {

// The text of the UTF-8 that Beautify JSON reads, laid out again; nothing, with passedLimit, when
// it would pass the limit.
LimitedText<QString> beautified(const QByteArray& utf8, OutputLimit limit)
{
    // Re-indenting must not change a number's value.
    LimitedText<QString> written = json::writePrettyText(utf8, {.exactNumbers = true}, limit);
    if (!written.text && !written.passedLimit)
        written.text = kNotValidJSONText.toString();
    return written;
}

} // namespace

QString TextActionJSON::beautify(const QString& text, const RunContext& context)
{
    // A lone surrogate reads as U+FFFD.
    LimitedText<QString> result = beautified(json::readableUtf8(text), context.outputLimit());
    return result.text ? std::move(*result.text) : context.reachedLimit(StepLimit::output, text);
}

QString TextActionJSON::beautify(QString&& text, const RunContext& context)
{
    // Given back past the limit, a text holding a lone surrogate could not be made again from what
    // was read; it is kept instead.
    if (!QStringView(text).isValidUtf16())
        return beautify(std::as_const(text), context);
    const QByteArray utf8 = json::readableUtf8(text);
    text = QString();
    LimitedText<QString> result = beautified(utf8, context.outputLimit());
    if (result.text)
        return std::move(*result.text);
    return context.reachedLimit(StepLimit::output, decodeUtf8Strictly(utf8, ByteOrderMark::keep).value_or(QString()));
}

} // namespace quillery
