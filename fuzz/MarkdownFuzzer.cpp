// Markdown → HTML (with raw HTML kept and escaped) and Remove Markdown on a typed or pasted text
// (raw UTF-16 units, lone surrogates included); Remove Markdown gives the same cut into small pieces.

#include "FuzzSupport.h"

#include "actions/formats/TextActionMarkdownToHtml.h"
#include "actions/formats/TextActionRemoveMarkdown.h"
#include "base/ParallelWork.h"
#include "engine/RunContext.h"
#include "formats/markup/MarkdownToHTML.h"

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
    (void)markup::markdownToHtml(text, {.keepRawHtml = true});

    static const RunIdentifier runIdentifier;
    const RunContext context(runIdentifier);
    TextActionMarkdownToHtml toHtml;
    (void)toHtml.transform(text, context);
    TextActionRemoveMarkdown removeMarkdown;
    const QString whole = removeMarkdown.transform(text, context);
    // Cut into pieces of a few units, as a large text is, the text gives what it gives whole.
    setParallelPieceThreshold(4);
    const QString inPieces = removeMarkdown.transform(text, context);
    setParallelPieceThreshold(0);
    if (inPieces != whole)
        fuzz::fail("Remove Markdown in pieces differs from whole", text);
    fuzz::runPostedJobs();
    return 0;
}
