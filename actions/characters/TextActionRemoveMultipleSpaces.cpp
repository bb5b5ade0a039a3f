#include "actions/characters/TextActionRemoveMultipleSpaces.h"

namespace quillery {

QString collapseSpaceRuns(const QString& text)
{
    const qsizetype firstPair = text.indexOf(QStringLiteral("  "));
    if (firstPair < 0)
        return text;
    QString result;
    result.reserve(text.size());
    result += QStringView(text).first(firstPair);
    bool afterSpace = false;
    for (qsizetype i = firstPair; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u' ' && afterSpace)
            continue;
        afterSpace = c == u' ';
        result += c;
    }
    return result;
}

TextActionRemoveMultipleSpaces::TextActionRemoveMultipleSpaces()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionRemoveMultipleSpaces::transform(const QString& text, const RunContext&)
{
    return collapseSpaceRuns(text);
}

} // namespace quillery
