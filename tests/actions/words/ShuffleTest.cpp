#include "tests/support/CapturedMessages.h"
#include "tests/support/TestActions.h"

#include "actions/words/TextActionShuffle.h"
#include "text/Graphemes.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace quillery;
using test::transformed;

namespace {

using T = TextActionShuffleType;

using quillery::test::u16;

QString shuffled(T type, bool separatedLines, bool keepWords, const QString& text)
{
    TextActionShuffle action;
    action.setOptions({type, separatedLines, keepWords});
    return transformed(action, text);
}

// The pieces of text between separators, sorted: equal for two texts that are permutations.
QStringList sortedPieces(const QString& text, QChar separator)
{
    QStringList pieces = text.split(separator);
    pieces.sort();
    return pieces;
}

QStringList sortedCharacters(QStringView text)
{
    const std::vector<qsizetype> boundaries = graphemeBoundaries(text);
    QStringList characters;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i)
        characters << text.sliced(boundaries[i], boundaries[i + 1] - boundaries[i]).toString();
    characters.sort();
    return characters;
}

const QString kText = u16(u"The quick brown fox\nju\u0301mps over\tthe  lazy dog \U0001F468\u200D\U0001F469\n\nend.");

} // namespace

TEST(Shuffle, EveryModeKeepsWhatItShuffles)
{
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(sortedPieces(shuffled(T::lines, true, true, kText), u'\n'), sortedPieces(kText, u'\n'));
        EXPECT_EQ(sortedPieces(shuffled(T::words, false, true, kText), u' '), sortedPieces(kText, u' '));
        EXPECT_EQ(sortedCharacters(shuffled(T::characters, false, false, kText)), sortedCharacters(kText));

        // Line by line: each line keeps its words or characters; the line count stays (no empty
        // lines at the start).
        const QStringList lines = kText.split(u'\n');
        const QStringList byWords = shuffled(T::words, true, true, kText).split(u'\n');
        const QStringList byCharacters = shuffled(T::characters, true, false, kText).split(u'\n');
        const QStringList insideWords = shuffled(T::characters, true, true, kText).split(u'\n');
        ASSERT_EQ(byWords.size(), lines.size());
        ASSERT_EQ(byCharacters.size(), lines.size());
        ASSERT_EQ(insideWords.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(sortedPieces(byWords[i], u' '), sortedPieces(lines[i], u' '));
            EXPECT_EQ(sortedCharacters(byCharacters[i]), sortedCharacters(lines[i]));
            // Inside words: each word keeps its characters and its last one; blanks at the ends go.
            const QStringList words = lines[i].trimmed().split(u' ');
            const QStringList shuffledWords = insideWords[i].split(u' ');
            ASSERT_EQ(shuffledWords.size(), words.size()) << insideWords[i].toStdString();
            for (qsizetype w = 0; w < words.size(); ++w) {
                EXPECT_EQ(sortedCharacters(shuffledWords[w]), sortedCharacters(words[w]));
                // An empty line or a run of blanks gives empty words, which have no last character.
                if (!words[w].isEmpty()) {
                    EXPECT_EQ(shuffledWords[w].back(), words[w].back());
                }
            }
        }
    }
}

TEST(Shuffle, EveryOrderComesUp)
{
    std::set<QString> seen;
    for (int round = 0; round < 600; ++round)
        seen.insert(shuffled(T::characters, true, false, QStringLiteral("abc")));
    EXPECT_EQ(seen.size(), 6u);
    seen.clear();
    for (int round = 0; round < 600; ++round)
        seen.insert(shuffled(T::characters, true, true, QStringLiteral("abcd")));
    EXPECT_EQ(seen, (std::set<QString>{"abcd", "acbd", "bacd", "bcad", "cabd", "cbad"}));
}

TEST(Shuffle, FixedCases)
{
    for (int round = 0; round < 20; ++round) {
        const QString hello = shuffled(T::characters, true, true, QStringLiteral("hello ok"));
        EXPECT_TRUE(hello.endsWith(QStringLiteral("o ok"))) << hello.toStdString();
        EXPECT_EQ(hello.size(), 8);
    }
    EXPECT_EQ(shuffled(T::characters, true, true, QStringLiteral("  ab  ")), QStringLiteral("ab"));
    EXPECT_EQ(shuffled(T::characters, false, true, u16(u"\u00A0 xy \t")), QStringLiteral("xy"));
    EXPECT_EQ(shuffled(T::characters, false, true, QStringLiteral("xy \n")), QStringLiteral("xy \n")); // line feeds stay
    EXPECT_EQ(shuffled(T::characters, true, false, QStringLiteral("\n\nx")), QStringLiteral("x"));
    EXPECT_EQ(shuffled(T::words, true, true, QStringLiteral("\n\nx\n\ny")), QStringLiteral("x\n\ny"));
    EXPECT_EQ(shuffled(T::lines, true, true, QStringLiteral("only")), QStringLiteral("only"));
    EXPECT_EQ(sortedPieces(shuffled(T::lines, true, true, QStringLiteral("a\n\nb")), u'\n'),
              QStringList({"", "a", "b"}));
    const QString across = shuffled(T::words, false, true, QStringLiteral("a b\nc d"));
    EXPECT_TRUE(across.split(u' ').contains(QStringLiteral("b\nc"))) << across.toStdString();
    for (const T type : {T::characters, T::words, T::lines}) {
        for (const bool separated : {false, true}) {
            for (const bool keepWords : {false, true})
                EXPECT_EQ(shuffled(type, separated, keepWords, QString()), QString());
        }
    }
}

// A list of pieces or characters beyond the working memory is not made: the text comes back as it
// is, and the log says why.
TEST(Shuffle, PiecesBeyondTheWorkingMemoryLeaveTheInput)
{
    // 34 million pieces of 16 bytes, and 54 million units, each of which may be a character of 8
    // bytes, besides a copy of them: each just past 512 MiB.
    const QString lineFeeds(34'000'000, u'\n');
    const QString spaces(34'000'000, u' ');
    const QString accented(54'000'000, QChar(0xE9));
    const struct {
        T type;
        bool separatedLines;
        bool keepWords;
        const QString& text;
    } cases[] = {
        {T::lines, true, true, lineFeeds},
        {T::words, false, true, spaces},
        {T::words, true, true, spaces},
        {T::characters, false, false, accented},
        {T::characters, true, true, accented},
    };
    for (const auto& c : cases) {
        TextActionShuffle action;
        action.setOptions({c.type, c.separatedLines, c.keepWords});
        const test::StepOutcome outcome = test::transformedAtLimit(action, c.text);
        EXPECT_TRUE(outcome.text == c.text) << int(c.type) << c.separatedLines << c.keepWords;
        EXPECT_EQ(outcome.limit, StepLimit::workingMemory);
    }

    // Below the limit the lines are shuffled.
    const QString lines = QStringLiteral("a\nb\n").repeated(1'000'000);
    TextActionShuffle action;
    action.setOptions({T::lines, true, true});
    const test::StepOutcome outcome = test::transformedAtLimit(action, lines);
    EXPECT_EQ(outcome.text.size(), lines.size());
    EXPECT_EQ(outcome.text.count(u'a'), 1'000'000);
    EXPECT_FALSE(outcome.text == lines);
    EXPECT_FALSE(outcome.limit);
}
