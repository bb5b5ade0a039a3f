// Beautify XML and XML to JSON end to end on a typed or pasted text (raw UTF-16 units, lone
// surrogates included): the tidying of the text, then reading. Each gives one of its failure texts
// or its result, or gives its input back at a limit; XML to JSON's result is JSON, and Beautify XML
// reads its own result and settles on a layout.

#include "FuzzSupport.h"

#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "base/Json.h"
#include "engine/RunContext.h"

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

    static const RunIdentifier runs;
    const RunContext context(runs);
    const QString beautified = TextActionXML::beautify(text, context);
    if (!isFailureText(beautified) && !context.takeLimitReached()) {
        // The second pass may still change the first's result: an element whose text was only
        // blanks is written as an empty start-end pair, which reads as no text and is then written
        // self-closing. From then on the layout stays.
        const QString twice = TextActionXML::beautify(beautified, context);
        if (isFailureText(twice))
            fuzz::fail("Beautify XML cannot read its own result", beautified);
        const QString thrice = TextActionXML::beautify(twice, context);
        if (thrice != twice)
            fuzz::fail("Beautify XML lays out its own result differently", twice + QStringLiteral("\n---\n") + thrice);
    }

    const QString converted = TextActionXMLtoJSON::convert(text, context);
    const bool gaveUp = context.takeLimitReached().has_value();
    if (!gaveUp && !isFailureText(converted) && converted != kCouldNotGenerateValidJSONText && !json::parseText(converted))
        fuzz::fail("XML to JSON gives text that does not read as JSON", converted);
    fuzz::runPostedJobs();
    return 0;
}
