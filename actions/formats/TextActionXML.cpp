#include "actions/formats/TextActionXML.h"

#include "formats/xml/XMLBeautifier.h"
#include "formats/xml/XMLTextCleaning.h"

namespace quillery {

TextActionXML::TextActionXML() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionXML::transform(const QString& text, const RunContext&)
{
    return beautify(text);
}

QString TextActionXML::beautify(const QString& text)
{
    std::optional<QByteArray> bytes = xml::cleanedXMLBytes(text);
    if (!bytes)
        return kCannotReadXMLText.toString();
    xml::BeautifiedXML beautified = xml::beautifyXML(*bytes, {.ignoreDeclaredEncoding = true});
    if (beautified.error)
        return kNotValidXMLText.toString();
    if (!beautified.text)
        return kXMLParserExceptionText.toString();
    return std::move(*beautified.text);
}

} // namespace quillery
