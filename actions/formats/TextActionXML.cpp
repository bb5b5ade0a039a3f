#include "actions/formats/TextActionXML.h"

#include "engine/RunContext.h"
#include "formats/xml/XMLBeautifier.h"
#include "formats/xml/XMLTextCleaning.h"

namespace quillery {

TextActionXML::TextActionXML() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionXML::transform(const QString& text, const RunContext& context)
{
    return beautify(text, context.outputLimit());
}

QString TextActionXML::beautify(const QString& text, qsizetype outputLimit)
{
    std::optional<QByteArray> bytes = xml::cleanedXMLBytes(text);
    if (!bytes)
        return kCannotReadXMLText.toString();
    xml::BeautifiedXML beautified = xml::beautifyXML(*bytes, {.ignoreDeclaredEncoding = true}, outputLimit);
    if (beautified.error)
        return kNotValidXMLText.toString();
    if (beautified.passedLimit)
        return unchangedOverOutputLimit(text, "Beautify XML", outputLimit);
    if (!beautified.text)
        return kXMLParserExceptionText.toString();
    return std::move(*beautified.text);
}

} // namespace quillery
