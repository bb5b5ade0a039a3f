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
    return beautify(text, context.outputLimit());
}

QString TextActionHTMLBeautify::beautify(const QString& text, qsizetype outputLimit)
{
    QString parserError;
    bool passedLimit = false;
    std::optional<QString> html =
        markup::beautifyHTML(text, {.indentation = 2, .unitLimit = outputLimit}, &parserError, &passedLimit);
    if (passedLimit)
        return unchangedOverOutputLimit(text, "Beautify HTML", outputLimit);
    if (!html) {
        if (!parserError.isEmpty()) {
            qCDebug(lcFormats).noquote() << "Beautify HTML:" << parserError;
            return parserError;
        }
        qCDebug(lcFormats) << "Beautify HTML: error";
        return kHTMLErrorText.toString();
    }
    qCDebug(lcFormats) << "Beautify HTML: wrote" << html->size() << "characters";
    html->replace(QLatin1StringView("<!doctype html>"), QLatin1StringView("<!DOCTYPE html>"));
    return std::move(*html);
}

} // namespace quillery
