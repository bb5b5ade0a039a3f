/*
 * Maps a typed delimiter option to the scalar that reading splits on and the user-perceived
 * character that writing puts between fields.
 */
#include "formats/csv/TypedDelimiter.h"

#include "text/Graphemes.h"

namespace quillery::csv {

namespace {

bool isTypedTab(const QString& option) { return option == u"\\t"; }

} // namespace

char32_t readingDelimiter(const QString& option, char32_t whenEmpty)
{
    if (isTypedTab(option))
        return U'\t';
    if (option.isEmpty())
        return whenEmpty;
    const char16_t first = option[0].unicode();
    // A surrogate pair gives its full scalar; a high surrogate without a low one after it is
    // returned as its own code unit.
    if (QChar::isHighSurrogate(first) && option.size() > 1 && option[1].isLowSurrogate())
        return QChar::surrogateToUcs4(first, option[1].unicode());
    return first;
}

QString writingDelimiter(const QString& option)
{
    if (isTypedTab(option))
        return QStringLiteral("\t");
    if (option.isEmpty())
        return QStringLiteral(";");
    return option.left(graphemePrefixLength(option, 1));
}

} // namespace quillery::csv
