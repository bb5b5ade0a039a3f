/*
 * Helps editors keep long paragraphs affordable. keepParagraphGlyphs turns glyph caching on or off
 * for each paragraph a change touched. shapingStrategy picks PreferNoShaping for a text that has a
 * long line and whose every script reads without optional shaping. readsWithoutOptionalShaping
 * walks the text by code point from Hebrew up and asks readsUnshaped about each one's script.
 */
#include "ui/components/ParagraphGlyphs.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace quillery {

namespace {

// A script Qt draws well unshaped, or shapes whatever the font prefers.
bool readsUnshaped(QChar::Script script)
{
    switch (script) {
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Khmer:
    case QChar::Script_Nko:
        return true;
    default:
        // Syriac through Sinhala is a range in the enum's order, so every script declared between
        // them counts too.
        return script >= QChar::Script_Syriac && script <= QChar::Script_Sinhala;
    }
}

} // namespace

void keepParagraphGlyphs(const QTextDocument& document, int from, int charsAdded, qsizetype shortest,
                         qsizetype longest)
{
    // Walks from the block holding from to the last block that starts at or before from +
    // charsAdded. A removal (charsAdded 0) still visits the block where it happened.
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= from + charsAdded;
         block = block.next()) {
        const qsizetype length = block.length();
        // Blocks shorter than shortest are left as they are. From shortest on, caching is on up to
        // longest and off above it. Example: with shortest 1000 and longest 100000, a block of 500
        // is untouched, one of 5000 caches and one of 200000 does not.
        if (length >= shortest)
            block.layout()->setCacheEnabled(length <= longest);
    }
}

bool hasLineLongerThan(QStringView text, qsizetype limit)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype stop = end < 0 ? text.size() : end;
        // Example: "ab\ncdef" with limit 3 gives lines of 2 and 4 units, the last running to the
        // end, so true.
        if (stop - start > limit)
            return true;
        start = stop + 1;
    }
    return false;
}

bool readsWithoutOptionalShaping(QStringView text)
{
    // Below Hebrew: Latin, Greek, Cyrillic, Armenian and the marks they take.
    constexpr char16_t kFirstLookedUp = 0x0590;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at].unicode();
        // Units below 0x0590 need no lookup, and none of them is half of a surrogate pair.
        if (unit < kFirstLookedUp)
            continue;
        char32_t code = unit;
        // A high surrogate followed by a low one is looked up as one code point and skips both
        // units. A lone surrogate is looked up as it is.
        if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(unit, text[++at].unicode());
        if (!readsUnshaped(QChar::script(code)))
            return false;
    }
    return true;
}

QFont::StyleStrategy shapingStrategy(QStringView text, bool longLines)
{
    return longLines && readsWithoutOptionalShaping(text) ? QFont::PreferNoShaping : QFont::PreferDefault;
}

} // namespace quillery
