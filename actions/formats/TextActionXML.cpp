#include "actions/formats/TextActionXML.h"

#include "formats/xml/SimpleXMLParser.h"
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
    xml::SimpleXMLParser parser(std::move(*bytes), {.ignoreDeclaredEncoding = true});
    if (!parser.parse())
        return kNotValidXMLText.toString();
    if (!parser.root())
        return kXMLParserExceptionText.toString();
    return parser.root()->serializedText();
}

} // namespace quillery
