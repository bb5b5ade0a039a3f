// Beautify HTML and Strip HTML on a typed or pasted text (raw UTF-16 units, lone surrogates
// included): any tag soup gives a text, never a crash or a hang, and Strip HTML the same in pieces.

#include "FuzzSupport.h"

#include "actions/formats/TextActionHTMLBeautify.h"
#include "actions/formats/TextActionRemoveHTML.h"
#include "base/ParallelWork.h"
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
    static const RunIdentifier runIdentifier;
    (void)TextActionHTMLBeautify::beautify(text, RunContext(runIdentifier));

    TextActionRemoveHTML strip;
    const QString whole = strip.transform(text, RunContext(runIdentifier));
    // Cut into pieces of a few units, as a large text is, the text gives what it gives whole.
    setParallelPieceThreshold(4);
    const QString inPieces = strip.transform(text, RunContext(runIdentifier));
    setParallelPieceThreshold(0);
    if (inPieces != whole)
        fuzz::fail("Strip HTML in pieces differs from whole", text);
    fuzz::runPostedJobs();
    return 0;
}
