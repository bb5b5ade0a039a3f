#include "actions/formats/TextActionXMLtoJSON.h"

#include "actions/formats/TextActionXML.h"
#include "base/Json.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"
#include "formats/xml/XMLTextCleaning.h"
#include "formats/xml/XMLToJSON.h"

namespace quillery {

TextActionXMLtoJSON::TextActionXMLtoJSON() : TextAction(kind, displayName(kind)) {}

QString TextActionXMLtoJSON::transform(const QString& text, const RunContext& context)
{
    return convert(text, context);
}

QString TextActionXMLtoJSON::convert(const QString& text, const RunContext& context)
{
    QByteArray written;
    {
        std::optional<xml::XMLToJSONResult> read = xml::readCleanedXMLText(
            text, [](QByteArrayView bytes) { return xml::convertToJSON(bytes, {.ignoreDeclaredEncoding = true}); });
        if (!read)
            return kCannotReadXMLText.toString();
        xml::XMLToJSONResult& converted = *read;
        if (converted.error) {
            if (const std::optional<StepLimit> limit = limitReachedBy(*converted.error))
                return context.reachedLimit(*limit, converted.error->expansionsAllowed, text);
            return kNotValidXMLText.toString();
        }
        if (!converted.json)
            return kXMLParserExceptionText.toString();
        LimitedText<QByteArray> pretty = json::write(*converted.json, {.pretty = true}, context.outputLimit());
        if (pretty.passedLimit)
            return context.reachedLimit(StepLimit::output, text);
        // What XML converts to holds only texts, objects and arrays: the JSON cannot be written only
        // where it nests deeper than json::kMaxDepth.
        if (!pretty.text)
            return context.reachedLimit(StepLimit::nesting, kCouldNotGenerateValidJSONText.toString());
        written = std::move(*pretty.text);
        // The input bytes and the converted tree are freed here, before the result text is made.
    }
    return decodeUtf8Leniently(written);
}

} // namespace quillery
