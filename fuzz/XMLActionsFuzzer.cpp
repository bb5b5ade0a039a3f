// Beautify XML and XML to JSON end to end on a typed or pasted text (raw UTF-16 units, lone
// surrogates included): the tidying of the text, then reading. Each gives one of its failure texts
// or its result; XML to JSON's result is JSON, and a beautified tree beautifies to itself.

#include "FuzzSupport.h"

#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "base/Json.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

namespace {

bool isFailureText(const QString& result)
{
    return result == kCannotReadXMLText || result == kNotValidXMLText || result == kXMLParserExceptionText;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzz::utf16Units(data, size);

    const QString beautified = TextActionXML::beautify(text);
    if (!isFailureText(beautified)) {
        const QString again = TextActionXML::beautify(beautified);
        if (again != beautified)
            fuzz::fail("Beautify XML lays out its own result differently", beautified + QStringLiteral("\n---\n") + again);
    }

    const QString converted = TextActionXMLtoJSON::convert(text);
    if (!isFailureText(converted) && converted != kCouldNotGenerateValidJSONText && !json::parseText(converted))
        fuzz::fail("XML to JSON gives text that does not read as JSON", converted);
    fuzz::runPostedJobs();
    return 0;
}
