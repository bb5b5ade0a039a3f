/*
 * Checks the text generator: where its text goes around the input, the form of generated
 * characters, words, sentences and paragraphs, how sentence and paragraph bounds are applied, and
 * that empty, negative or oversized counts give back the input. Output is random, so the tests
 * check shape rather than exact text. Words must be in loremWords, sentences are matched by a
 * regular expression, and counts are held against the bounds. Each call to the helper runs a fresh
 * action once through test::transformed.
 */
#include "tests/support/TestActions.h"

#include "actions/insert/TextActionTextGenerator.h"
#include "tests/support/CapturedMessages.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace quillery;
using test::transformed;

namespace {

using Type = TextGeneratorType;
using Position = TextGeneratorPositionType;

QString generated(const TextActionTextGeneratorOptions& options, const QString& input = QStringLiteral("in"))
{
    TextActionTextGenerator action;
    action.setOptions(options);
    return transformed(action, input);
}

// Starts from the default options and sets only these three, so the sentence and paragraph bounds
// keep their defaults.
TextActionTextGeneratorOptions with(Type type, qint64 count, Position position)
{
    TextActionTextGeneratorOptions options;
    options.generatorType = type;
    options.numberOfElements = count;
    options.positionType = position;
    return options;
}

bool isListWord(QStringView word)
{
    const auto words = loremWords();
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Words of the list, each followed by one space.
bool isWordRun(const QString& text, qsizetype count)
{
    // Each word item ends with one space. After chopping that space, splitting on single spaces
    // gives count list words only when no space is doubled; for example, "ab cd " gives two.
    if (!text.endsWith(u' '))
        return false;
    const QStringList words = text.chopped(1).split(u' ');
    return words.size() == count && std::all_of(words.begin(), words.end(), [](const QString& w) { return isListWord(w); });
}

// The word counts of the sentences in text (each ends with "."), checking their form.
std::vector<qsizetype> sentenceLengths(const QString& text)
{
    std::vector<qsizetype> lengths;
    // A capitalised word, then lowercase words joined by single spaces, then a period. The length
    // is the number of spaces plus one, so "Ab cd ef." counts three. Text of any other form is not
    // counted, and the checks on sentence counts catch that.
    static const QRegularExpression sentence(QStringLiteral("([A-Z][a-z]*(?: [a-z]+)*)\\."));
    auto matches = sentence.globalMatch(text);
    while (matches.hasNext())
        lengths.push_back(matches.next().captured(1).count(u' ') + 1);
    return lengths;
}

} // namespace

TEST(TextGenerator, Placements)
{
    // Pins the 249-word list that the other checks draw on.
    EXPECT_EQ(loremWords().size(), 249u);
    EXPECT_TRUE(isWordRun(generated(with(Type::words, 3, Position::replace)), 3));

    // A sentence on the last line follows the input with no break, so its capital stands at index
    // 3; it ends with a period and a space.
    const QString sentence = generated(with(Type::sentence, 1, Position::onLastLine), QStringLiteral("abc"));
    EXPECT_TRUE(sentence.startsWith(QStringLiteral("abc")) && sentence.endsWith(QStringLiteral(". ")));
    EXPECT_TRUE(sentence.at(3).isUpper()) << sentence.toStdString();

    const QString paragraphs = generated(with(Type::paragraph, 2, Position::firstLine), QStringLiteral("x"));
    EXPECT_TRUE(paragraphs.endsWith(QStringLiteral("\n\nx")));
    // Two paragraphs, each ended by a line break, then one more break before the input: three
    // breaks in all.
    EXPECT_EQ(paragraphs.count(u'\n'), 3);

    // The defaults: the input, a line break and three paragraphs of 3 to 9 sentences of 4 to 16
    // words, each paragraph ended by a line break.
    const QString defaults = generated(TextActionTextGeneratorOptions());
    ASSERT_TRUE(defaults.startsWith(QStringLiteral("in\n")));
    // After skipping "in" and its break, three break-ended paragraphs split into four parts, the
    // last one empty.
    const QStringList parts = defaults.mid(3).split(u'\n');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_TRUE(parts[3].isEmpty());
    for (qsizetype i = 0; i < 3; ++i) {
        const std::vector<qsizetype> lengths = sentenceLengths(parts[i]);
        EXPECT_TRUE(lengths.size() >= 3 && lengths.size() <= 9) << parts[i].toStdString();
        for (const qsizetype length : lengths)
            EXPECT_TRUE(length >= 4 && length <= 16);
    }

    TextActionTextGeneratorOptions eachOnItsLine = with(Type::words, 2, Position::replace);
    eachOnItsLine.newLineAfterEveryItem = true;
    // With a break after every item, two one-word items give a word, a space and a break twice, so
    // there are three parts and the last is empty.
    const QStringList items = generated(eachOnItsLine).split(u'\n');
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(isWordRun(items[0], 1) && isWordRun(items[1], 1) && items[2].isEmpty());

    // Every line: words replace each line; characters follow each line's text.
    const QStringList wordLines = generated(with(Type::words, 2, Position::everyLine), QStringLiteral("a\nb")).split(u'\n');
    ASSERT_EQ(wordLines.size(), 2);
    EXPECT_TRUE(isWordRun(wordLines[0], 2) && isWordRun(wordLines[1], 2));
    const QStringList characterLines =
        generated(with(Type::characters, 5, Position::everyLine), QStringLiteral("a\nb")).split(u'\n');
    ASSERT_EQ(characterLines.size(), 2);
    // Five characters added to each one-character line make lines of six.
    EXPECT_TRUE(characterLines[0].startsWith(u'a') && characterLines[0].size() == 6);
    EXPECT_TRUE(characterLines[1].startsWith(u'b') && characterLines[1].size() == 6);
    const QString replaced = generated(with(Type::paragraph, 1, Position::everyLine), QStringLiteral("keep\nme"));
    EXPECT_FALSE(replaced.contains(QStringLiteral("keep")));
    EXPECT_TRUE(replaced.endsWith(u'\n'));
}

TEST(TextGenerator, Characters)
{
    static const QRegularExpression mixed(QStringLiteral("^[a-zA-Z0-9]{10}$"));
    static const QRegularExpression broken(QStringLiteral("^[a-z0-9][a-z0-9 ]{9}$"));
    TextActionTextGeneratorOptions options = with(Type::characters, 10, Position::replace);
    bool sawSpace = false;
    // Fifty rounds are run because output is random; sawSpace makes sure breaking happened at
    // least once.
    for (int round = 0; round < 50; ++round) {
        options.breakCharactersInWords = false;
        const QString plain = generated(options);
        EXPECT_TRUE(mixed.match(plain).hasMatch()) << plain.toStdString();
        options.breakCharactersInWords = true;
        const QString words = generated(options);
        EXPECT_TRUE(broken.match(words).hasMatch()) << words.toStdString();
        sawSpace = sawSpace || words.contains(u' ');
    }
    EXPECT_TRUE(sawSpace);
    // Breaking stays linear on a long block: spaces stand no further apart than the longest word.
    options.numberOfElements = 2'000'000;
    const QString block = generated(options);
    EXPECT_EQ(block.size(), 2'000'000);
    const qsizetype longest = std::max_element(loremWords().begin(), loremWords().end(),
                                               [](QStringView a, QStringView b) { return a.size() < b.size(); })->size();
    qsizetype gap = 0, widest = 0;
    // gap counts the non-space characters since the last space, so widest is the longest unbroken
    // run, which must not exceed the longest list word.
    for (const QChar c : block) {
        gap = c == u' ' ? 0 : gap + 1;
        widest = std::max(widest, gap);
    }
    EXPECT_LE(widest, longest);
}

TEST(TextGenerator, Bounds)
{
    TextActionTextGeneratorOptions options = with(Type::sentence, 20, Position::replace);
    options.minWordPerSentence = options.maxWordPerSentence = 5;
    for (const qsizetype length : sentenceLengths(generated(options)))
        EXPECT_EQ(length, 5);
    // Swapped bounds are put in order.
    options.minWordPerSentence = 6;
    options.maxWordPerSentence = 2;
    const std::vector<qsizetype> swapped = sentenceLengths(generated(options));
    EXPECT_EQ(swapped.size(), 20u);
    for (const qsizetype length : swapped)
        EXPECT_TRUE(length >= 2 && length <= 6);
    // No words, or negative bounds: empty sentences, each item only its space.
    options.minWordPerSentence = options.maxWordPerSentence = 0;
    EXPECT_EQ(generated(options), QString(20, u' '));
    options.minWordPerSentence = -5;
    options.maxWordPerSentence = -1;
    EXPECT_EQ(generated(options), QString(20, u' '));
    TextActionTextGeneratorOptions noSentences = with(Type::paragraph, 2, Position::replace);
    noSentences.minSentencesPerParagraph = noSentences.maxSentencesPerParagraph = 0;
    // Two paragraphs without sentences leave just their two line breaks.
    EXPECT_EQ(generated(noSentences), QStringLiteral("\n\n"));
}

TEST(TextGenerator, NothingOrTooMuchGivesTheInput)
{
    // Each index below the counts is cast to its enum, covering every type and position pair with
    // all four counts.
    for (int type = 0; type < kTextGeneratorTypeCount; ++type) {
        for (int position = 0; position < kTextGeneratorPositionTypeCount; ++position) {
            for (const qint64 count : {qint64(0), qint64(-3), qint64(1'000'000'000'000), std::numeric_limits<qint64>::max()}) {
                EXPECT_EQ(generated(with(Type(type), count, Position(position)), QStringLiteral("a\nb")),
                          QStringLiteral("a\nb"))
                    << type << " " << position << " " << count;
            }
        }
    }
    // A sentence of 10^12 words is not started either.
    TextActionTextGeneratorOptions huge = with(Type::sentence, 1, Position::replace);
    huge.maxWordPerSentence = huge.minWordPerSentence = 1'000'000'000'000;
    EXPECT_EQ(generated(huge), QStringLiteral("in"));
}

// Counts whose smallest output fits but whose drawn lengths cannot: refused, with the reason, before
// anything is written.
TEST(TextGenerator, DrawnLengthsPastTheLimitGiveTheInput)
{
    // 2^24 sentences fixed at four words each; the other rows ask for nearly 2^27 words, and for
    // 2^22 words on each of 16 lines.
    TextActionTextGeneratorOptions sentences = with(Type::sentence, qint64(1) << 24, Position::asNewLine);
    sentences.minWordPerSentence = sentences.maxWordPerSentence = 4;
    TextActionTextGeneratorOptions lines = with(Type::words, qint64(1) << 22, Position::everyLine);
    for (const auto& [options, input] : {std::pair{with(Type::words, (qint64(1) << 27) - 100, Position::replace), u"in"_qs},
                                         std::pair{sentences, u"in"_qs}, std::pair{lines, u"line\n"_qs.repeated(16)}}) {
        TextActionTextGenerator action;
        action.setOptions(options);
        const test::StepOutcome outcome = test::transformedAtLimit(action, input);
        // EXPECT_TRUE on the comparison keeps a failure from printing texts this large.
        EXPECT_TRUE(outcome.text == input) << int(options.generatorType);
        EXPECT_EQ(outcome.limit, StepLimit::output);
    }
}
