/*
 * Lays out HTML for the Beautify HTML action. transform clears the kind's "new" flag, then calls
 * beautify. beautify runs markup::beautifyHTML with two-blank indentation and the run's output
 * limit, and turns its outcome into the step's text.
 */
#include "actions/formats/TextActionHTMLBeautify.h"

#include "base/Logging.h"
#include "engine/RunContext.h"
#include "formats/markup/HTMLBeautifier.h"

namespace quillery {

TextActionHTMLBeautify::TextActionHTMLBeautify()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionHTMLBeautify::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    return beautify(text, context);
}

QString TextActionHTMLBeautify::beautify(const QString& text, const RunContext& context)
{
    markup::BeautifiedHTML beautified = markup::beautifyHTML(text, {.indentation = 2}, context.outputLimit());
    // The output limit is checked before the timeout, so a result that did both gives back the
    // text unchanged.
    if (beautified.written.passedLimit)
        return context.reachedLimit(StepLimit::output, text);
    if (beautified.timedOut)
        return context.reachedLimit(StepLimit::readingTime, kHTMLTimedOutText.toString());
    std::optional<QString>& html = beautified.written.text;
    if (!html) {
        qCDebug(lcFormats) << "Beautify HTML: error";
        return kHTMLErrorText.toString();
    }
    qCDebug(lcFormats) << "Beautify HTML: wrote" << html->size() << "characters";
    // The default replace is case-sensitive, so only this exact lowercase spelling is rewritten.
    html->replace(QLatin1StringView("<!doctype html>"), QLatin1StringView("<!DOCTYPE html>"));
    return std::move(*html);
}

} // namespace quillery
