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
// it would pass the limit. A document nested deeper than json::kMaxDepth gives kNotValidJSONText,
// and the step has reached that limit.
LimitedText<QString> beautified(const QByteArray& utf8, const RunContext& context)
{
    // Re-indenting must not change a number's value.
    json::ReadFailure failure = json::ReadFailure::invalid;
    LimitedText<QString> written = json::writePrettyText(utf8, {.exactNumbers = true}, context.outputLimit(), &failure);
    if (!written.text && !written.passedLimit)
        written.text = failure == json::ReadFailure::tooDeep
                           ? context.reachedLimit(StepLimit::nesting, kNotValidJSONText.toString())
                           : kNotValidJSONText.toString();
    return written;
}

} // namespace

QString TextActionJSON::beautify(const QString& text, const RunContext& context)
{
    // A lone surrogate reads as U+FFFD.
    LimitedText<QString> result = beautified(json::readableUtf8(text), context);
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
    LimitedText<QString> result = beautified(utf8, context);
    if (result.text)
        return std::move(*result.text);
    return context.reachedLimit(StepLimit::output, decodeUtf8Strictly(utf8, ByteOrderMark::keep).value_or(QString()));
}

} // namespace quillery
