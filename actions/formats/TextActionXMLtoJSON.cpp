#include "actions/formats/TextActionXMLtoJSON.h"

#include "actions/formats/TextActionXML.h"
#include "base/Json.h"
#include "engine/RunContext.h"
#include "formats/xml/XMLTextCleaning.h"
#include "formats/xml/XMLToJSON.h"

namespace quillery {

TextActionXMLtoJSON::TextActionXMLtoJSON() : TextAction(kind, displayName(kind)) {}

QString TextActionXMLtoJSON::transform(const QString& text, const RunContext& context)
{
    return convert(text, context.outputLimit());
}

QString TextActionXMLtoJSON::convert(const QString& text, qsizetype outputLimit)
{
    QByteArray written;
    {
        std::optional<QByteArray> bytes = xml::cleanedXMLBytes(text);
        if (!bytes)
            return kCannotReadXMLText.toString();
        xml::XMLToJSONResult converted = xml::convertToJSON(*bytes, {.ignoreDeclaredEncoding = true});
        if (converted.error)
            return kNotValidXMLText.toString();
        if (!converted.json)
            return kXMLParserExceptionText.toString();
        bool passedLimit = false;
        std::optional<QByteArray> pretty = json::write(*converted.json, {.pretty = true, .unitLimit = outputLimit}, &passedLimit);
        if (passedLimit)
            return unchangedOverOutputLimit(text, "XML to JSON", outputLimit);
        if (!pretty)
            return kCouldNotGenerateValidJSONText.toString();
        written = std::move(*pretty);
        // The input bytes and the converted tree are freed here, before the result text is made.
    }
    return QString::fromUtf8(written);
}

} // namespace quillery
