// Beautify HTML and Strip HTML on a typed or pasted text (raw UTF-16 units, lone surrogates
// included): any tag soup gives a text, never a crash or a hang.

#include "FuzzSupport.h"

#include "actions/formats/TextActionHTMLBeautify.h"
#include "actions/formats/TextActionRemoveHTML.h"
#include "engine/RunContext.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzz::utf16Units(data, size);
    (void)TextActionHTMLBeautify::beautify(text);

    static const RunIdentifier runIdentifier;
    TextActionRemoveHTML strip;
    (void)strip.transform(text, RunContext(runIdentifier));
    fuzz::runPostedJobs();
    return 0;
}
