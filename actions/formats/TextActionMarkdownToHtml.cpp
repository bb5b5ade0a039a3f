#include "actions/formats/TextActionMarkdownToHtml.h"

#include "base/Logging.h"
#include "engine/RunContext.h"
#include "formats/markup/HTMLBeautifier.h"
#include "formats/markup/MarkdownToHTML.h"
#include "text/Graphemes.h"

namespace quillery {

namespace {

// The text cut after limit characters with "..." appended; the text itself when it is not longer.
// Walks no further than the cut, so a long text costs no more than one at the limit.
QString capped(const QString& text, qsizetype limit)
{
    GraphemeWalker walker(text);
    for (qsizetype count = 0; count < limit && !walker.atEnd(); ++count)
        walker.next();
    if (walker.atEnd())
        return text;
    return text.first(walker.position()) + QStringLiteral("...");
}

} // namespace

TextActionMarkdownToHtml::TextActionMarkdownToHtml()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionMarkdownToHtml::transform(const QString& text, const RunContext& context)
{
    const QString converted = markup::markdownToHtml(capped(text, kMarkdownCharacterLimit));
    markup::BeautifiedHTML beautified = markup::beautifyHTML(converted, {.indentation = 1}, context.outputLimit());
    if (beautified.written.passedLimit)
        return context.reachedLimit(StepLimit::output, text);
    // Not laid out, the converted HTML is still the document.
    if (beautified.timedOut)
        return context.reachedLimit(StepLimit::readingTime, converted);
    if (!beautified.written.text) {
        qCDebug(lcFormats) << "Markdown → HTML: error";
        return converted;
    }
    qCDebug(lcFormats) << "Markdown → HTML: wrote" << beautified.written.text->size() << "characters";
    return std::move(*beautified.written.text);
}

} // namespace quillery
