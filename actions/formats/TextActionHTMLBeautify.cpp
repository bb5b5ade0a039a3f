#include "actions/formats/TextActionHTMLBeautify.h"

#include "base/Logging.h"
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
    return beautify(text);
}

QString TextActionHTMLBeautify::beautify(const QString& text)
{
    QString parserError;
    std::optional<QString> html = markup::beautifyHTML(text, {.indentation = 2}, &parserError);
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
