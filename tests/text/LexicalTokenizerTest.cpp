/*
 * Tests LexicalTokenizer's token classes, its sentence splitting and its search for a first word.
 * Random texts check that tokens cover any input without gaps. Each test reuses a single tokenizer
 * across many texts, so results must not depend on what it read before. render flattens a text's
 * tokens into one comparable string.
 */
#include "text/LexicalTokenizer.h"
#include "tests/support/Utf16.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using namespace quillery;

namespace {

using quillery::test::u16;

// "token/Class" for each token, joined by blanks.
QString render(LexicalTokenizer& tokenizer, const QString& text)
{
    QStringList rendered;
    tokenizer.forEachToken(text, [&](const LexicalToken& token) {
        rendered << token.text.toString() + u'/' + QLatin1StringView(lexicalClassName(token.lexicalClass));
    });
    return rendered.join(u' ');
}

} // namespace

TEST(LexicalTokenizer, TagsEveryToken)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Hello, world!", u"Hello/Word ,/Punctuation  /Whitespace world/Word !/SentenceTerminator"},
        // Numbers keep their inner separators; signs and colons stand apart.
        {u"1,234.56 0x1A 12.5", u"1,234.56/Number  /Whitespace 0x1A/Word  /Whitespace 12.5/Number"},
        {u"-5 +42 12:30", u"-/Dash 5/Number  /Whitespace +/Other 42/Number  /Whitespace 12/Number :/Punctuation 30/Number"},
        {u"don't 3rd e\u0301 \u65E5\u672C",
         u"don't/Word  /Whitespace 3rd/Word  /Whitespace e\u0301/Word  /Whitespace \u65E5\u672C/Word"},
        // ASCII quotes open at the start and after whitespace, close elsewhere.
        {u"\"a\" 'b' (\"c\")",
         u"\"/OpenQuote a/Word \"/CloseQuote  /Whitespace '/OpenQuote b/Word '/CloseQuote  /Whitespace "
         u"(/OpenParenthesis \"/CloseQuote c/Word \"/CloseQuote )/CloseParenthesis"},
        {u"\u201Cx\u201D \u2014 \u00BFy?...",
         u"\u201C/OpenQuote x/Word \u201D/CloseQuote  /Whitespace \u2014/Dash  /Whitespace \u00BF/Punctuation y/Word "
         u"?/SentenceTerminator ./SentenceTerminator ./SentenceTerminator ./SentenceTerminator"},
        {u"a\t\u00A0b\r\nc $ \U0001F600 _",
         u"a/Word \t/Whitespace \u00A0/Whitespace b/Word \r\n/Whitespace c/Word  /Whitespace $/Other  /Whitespace "
         u"\U0001F600/Other  /Whitespace _/Punctuation"},
        {u"", u""},
    };
    // Reusing one tokenizer means each result must be independent of the texts before it.
    LexicalTokenizer tokenizer; // one tokenizer for every text
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(render(tokenizer, u16(text)), u16(expected)) << QString::fromUtf16(text).toStdString();
}

TEST(LexicalTokenizer, TokensTileAnyText)
{
    std::vector<QString> pieces = {QString(QChar(0xD800)), QString(QChar(0xDC00))};
    for (const char16_t* piece : {u"a", u"Z", u"7", u" ", u"\n", u"\r", u".", u",", u"'", u"\"", u"-", u"(", u"\u0301",
                                  u"\u00E9", u"\u4E2D", u"\U0001F468", u"\u200D", u"\U0001D400", u"\u0663", u"\u2019",
                                  u"\u0E01", u"\u3042"})
        pieces.push_back(u16(piece));
    std::mt19937 random(11);
    LexicalTokenizer tokenizer;
    for (int round = 0; round < 500; ++round) {
        QString text;
        // A fixed seed and up to 15 pieces per text, lone surrogates and a zero-width joiner among
        // them.
        for (int i = int(random() % 16); i > 0; --i)
            text += pieces[random() % pieces.size()];
        QString joined;
        qsizetype expectedStart = 0;
        for (const LexicalToken& token : tokenizer.tokens(text)) {
            // Each token must start where the last one ended, be non-empty, and carry a view of
            // exactly its own span of the input.
            ASSERT_EQ(token.start, expectedStart);
            ASSERT_LT(token.start, token.end);
            ASSERT_EQ(token.text, QStringView(text).sliced(token.start, token.end - token.start));
            joined += token.text;
            expectedStart = token.end;
        }
        // Joined, the tokens give the text back, so no unit is dropped or repeated.
        ASSERT_EQ(joined, text);
    }
}

TEST(LexicalTokenizer, SentencesAndFirstWord)
{
    LexicalTokenizer tokenizer;
    QStringList sentences;
    // "Mr." does not end a sentence. Blanks after a terminator stay with its sentence, a line feed
    // ends one, and the remainder forms the last sentence.
    tokenizer.forEachSentence(u"Hello Mr. world. How are you?  Fine\nnext", [&](QStringView sentence) {
        sentences << sentence.toString();
    });
    EXPECT_EQ(sentences, QStringList({"Hello Mr. world. ", "How are you?  ", "Fine\n", "next"}));

    // Leading blanks, punctuation, brackets, ¿ and emoji are skipped; a number counts as a word.
    const std::pair<const char16_t*, const char16_t*> firstWords[] = {
        {u"  ...hello world", u"hello"}, {u"(42) x", u"42"}, {u"\u00BF\u00C9l?", u"\u00C9l"}, {u"\U0001F600 a", u"a"},
    };
    for (const auto& [text, word] : firstWords) {
        const QString input = u16(text);
        const std::optional<LexicalToken> found = tokenizer.firstWord(input);
        ASSERT_TRUE(found) << input.toStdString();
        EXPECT_EQ(found->text, u16(word));
        // start and end must locate the found word within the input.
        EXPECT_EQ(found->text, QStringView(input).sliced(found->start, found->end - found->start));
    }
    // Texts holding only blanks, punctuation, symbols or emoji have no first word.
    for (const char16_t* text : {u"", u"  ", u"!?- \U0001F600 $"})
        EXPECT_FALSE(tokenizer.firstWord(u16(text))) << QString::fromUtf16(text).toStdString();
}
