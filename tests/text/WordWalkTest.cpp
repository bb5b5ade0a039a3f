/*
 * Tests the two word walks and their separator table. forEachWhitespaceSeparatedWord hands each
 * word to a callback together with the whitespace run before it, and returns the whitespace left
 * after the last word. forEachWordPiece splits at blanks and punctuation and keeps the empty
 * pieces between adjacent separators, while splitIntoWords drops them. renderWalk and pieces turn
 * each walk into one comparable value.
 */
#include "text/WordWalk.h"
#include "tests/support/Utf16.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace quillery;

namespace {

using quillery::test::u16;

// "[separators|word]" for each word, then "+tail".
QString renderWalk(const QString& text)
{
    QString rendered;
    // The returned tail is whatever follows the last word. Rendering it after "+" lets
    // whitespace-only texts such as " \n " show up as "+ \n ".
    const QStringView tail = forEachWhitespaceSeparatedWord(text, [&](QStringView separators, QStringView word) {
        rendered += u'[' + separators.toString() + u'|' + word.toString() + u']';
    });
    return rendered + u'+' + tail.toString();
}

QStringList pieces(const QString& text)
{
    QStringList list;
    forEachWordPiece(text, [&](QStringView piece) { list << piece.toString(); });
    return list;
}

} // namespace

TEST(WordWalk, WordsCarryTheSeparatorsBeforeThem)
{
    // Ideographic space, line separator and NEL separate words, but punctuation does not: "x,"
    // stays one word. An emoji's surrogate pair and a combining accent also stay inside their
    // word.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"one two", u"[|one][ |two]+"},
        {u"  a  b\n", u"[  |a][  |b]+\n"},
        {u"x,\ty\r\nz ", u"[|x,][\t|y][\r\n|z]+ "},
        {u"a\u3000b\u2028\u0085c", u"[|a][\u3000|b][\u2028\u0085|c]+"},
        {u"\U0001F600 e\u0301", u"[|\U0001F600][ |e\u0301]+"},
        {u" \n ", u"+ \n "},
        {u"", u"+"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(renderWalk(u16(text)), u16(expected)) << QString::fromUtf16(text).toStdString();
}

TEST(WordWalk, PiecesSplitAtBlanksAndPunctuation)
{
    // Each separator ends a piece, so N separators give N+1 pieces. "Hello, world!" has three
    // separators and yields four pieces, two of them empty. The apostrophe and hyphen split; "$"
    // and "+" do not.
    const std::pair<const char16_t*, QStringList> cases[] = {
        {u"Hello, world!", {"Hello", "", "world", ""}},
        {u" a", {"", "a"}},
        {u"don't e-mail $5 a+b", {"don", "t", "e", "mail", "$5", "a+b"}},
        {u"\u00BFQu\u00E9?\u2014x", {"", u16(u"Qu\u00E9"), "", "x"}},
        {u"", {""}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(pieces(u16(text)), expected) << QString::fromUtf16(text).toStdString();

    std::vector<QString> words;
    for (const QStringView word : splitIntoWords(u"Hello, hello world!\n\t(e-mail) $5"))
        words.push_back(word.toString());
    EXPECT_EQ(words, (std::vector<QString>{"Hello", "hello", "world", "e", "mail", "$5"}));
    // A text made only of separators yields no words, not one empty word.
    EXPECT_TRUE(splitIntoWords(u" ,.- ").empty());
}

TEST(WordWalk, AsciiSeparatorTableMatchesTheCharacterSets)
{
    // Covers all 128 ASCII code points, so the table must agree with the two predicates on every
    // one of them.
    for (char32_t c = 0; c < 0x80; ++c)
        EXPECT_EQ(isWordPieceSeparator(c), isWhitespaceOrNewline(c) || isPunctuation(c)) << uint32_t(c);
}
