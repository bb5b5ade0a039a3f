// Markdown → HTML (with raw HTML kept and escaped) and Remove Markdown on a typed or pasted text
// (raw UTF-16 units, lone surrogates included).

#include "FuzzSupport.h"

#include "actions/formats/TextActionMarkdownToHtml.h"
#include "actions/formats/TextActionRemoveMarkdown.h"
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
    (void)removeMarkdown.transform(text, context);
    fuzz::runPostedJobs();
    return 0;
}
