/*
 * Tests the text helpers against references. Grapheme boundaries and counts are compared with
 * ICU's character break iterator, and whitespace with ICU's \s. Plain search is checked against
 * canonical-equivalence and case-folding examples, and replacement templates in their in-place and
 * pieced forms against building the result beside the text. Escape resolution, line splitting and
 * joining, strict UTF-8 decoding and validation split at every place, and full case mapping are
 * covered too. Random texts come from small alphabets of edge characters with fixed seeds, so a
 * failure repeats and prints its text.
 */
#include "text/CaseMapping.h"
#include "base/Limits.h"
#include "text/CharacterSets.h"
#include "text/EscapeSequences.h"
#include "text/Graphemes.h"
#include "text/Lines.h"
#include "text/PlainSearch.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"
#include "base/Utf8.h"
#include "tests/support/Utf16.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <random>

using namespace quillery;

namespace {

using quillery::test::u16;

// Lists the grapheme cluster boundaries of text as ICU's root-locale character iterator finds
// them, as positions in UTF-16 units.
std::vector<qsizetype> icuBoundaries(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString view = icuView(text);
    iterator->setText(view);
    std::vector<qsizetype> boundaries;
    // first() yields 0 and next() walks to the end. An empty text gives just {0}, and n clusters
    // give n+1 entries, which is why the count test subtracts one.
    for (int32_t b = iterator->first(); b != icu::BreakIterator::DONE; b = iterator->next())
        boundaries.push_back(b);
    return boundaries;
}

} // namespace

TEST(Graphemes, WalkerAgreesWithIcuOnMixedText)
{
    // Characters that exercise every cluster rule, including the ones next to ASCII.
    std::vector<QString> alphabet;
    for (const char16_t* c : {u"a", u" ", u"1", u"\r", u"\n", u"\t", u"\u0301", u"\u0903", u"\u0600", u"\u200D",
                              u"\U0001F468", u"\U0001F3FB", u"\u2764", u"\uFE0F", u"\U0001F1EB", u"\U0001F1F7",
                              u"\u1100", u"\u1161", u"\u11A8", u"\uAC00", u"\u00E9", u"\u0915", u"\u094D", u"\u0085",
                              u"\u0434", u"\u4E2D", u"\u3030", u"\u05B0", u"\u00A9", u"#", u"\u20E3"})
        alphabet.push_back(u16(c));
    // Lone high and low surrogates are added as units. Random joining can also pair U+D800 with
    // U+DC00, so both paired and unpaired forms meet the walker.
    alphabet.push_back(QString(QChar(0xD800)));
    alphabet.push_back(QString(QChar(0xDC00)));
    // A fixed seed makes every failing text reproducible.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // Lengths run from 0 to 11, so the empty text is tested too.
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        ASSERT_EQ(graphemeBoundaries(text), icuBoundaries(text)) << text.toStdString();
    }
}

// Texts of units below U+0300 are counted without walking them: the count is ICU's for them and
// for texts that mix in the first units above (marks, joiners), in lengths across the scan's blocks.
TEST(Graphemes, CountAgreesWithIcu)
{
    // graphemeCount skips walking texts below U+0300 on the premise that every such unit is Other,
    // Control, CR or LF. This loop checks that premise against the ICU in use.
    for (char16_t unit = 0; unit < 0x300; ++unit) {
        const auto kind = u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK);
        EXPECT_TRUE(kind == U_GCB_OTHER || kind == U_GCB_CONTROL || kind == U_GCB_CR || kind == U_GCB_LF) << int(unit);
    }
    // The first nine units are all below U+0300. The last three (combining grave, zero-width
    // joiner, variation selector) extend clusters.
    const char16_t alphabet[] = {u'a', u' ', u'\r', u'\n', u'\t', 0x00A9, 0x00AD, 0x00E9, 0x02FF, 0x0300, 0x200D, 0xFE0F};
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random() % 40);
        // Even rounds draw from the first nine units only, odd rounds from all twelve.
        const unsigned letters = round % 2 == 0 ? 9 : 12; // every other text below U+0300 alone
        for (int i = 0; i < length; ++i)
            text += QChar(alphabet[random() % letters]);
        ASSERT_EQ(graphemeCount(text), qsizetype(icuBoundaries(text).size()) - 1) << text.toStdString();
    }
}

TEST(Graphemes, PrefixAndSuffixCounts)
{
    // Nine units in four clusters: a | e+U+0301 | man+ZWJ+woman | b. The first two clusters take 3
    // units. The last two start at unit 3, all four start at 0, and zero clusters start at the
    // end. Counts past the total clamp to the size, and a negative count gives 0.
    const QString text = u16(u"ae\u0301\U0001F468\u200D\U0001F469b");
    EXPECT_EQ(graphemeCount(text), 4);
    EXPECT_EQ(graphemePrefixLength(text, 2), 3);
    EXPECT_EQ(graphemePrefixLength(text, 99), text.size());
    EXPECT_EQ(graphemePrefixLength(text, -1), 0);
    EXPECT_EQ(graphemeSuffixStart(text, 2), 3);
    EXPECT_EQ(graphemeSuffixStart(text, 4), 0);
    EXPECT_EQ(graphemeSuffixStart(text, 0), text.size());
}

TEST(CharacterSets, BlanksAndLineBreaks)
{
    // whitespace excludes line breaks and whitespaceOrNewline adds them. U+000B, U+0085, U+2028
    // and U+2029 count only as breaks, no-break and ideographic spaces as whitespace, and
    // zero-width space U+200B as neither.
    struct Case {
        char32_t c;
        bool whitespace, whitespaceOrNewline;
    };
    const Case cases[] = {
        {u' ', true, true},       {u'\t', true, true},       {0x00A0, true, true},  {0x3000, true, true},
        {u'\n', false, true},     {u'\r', false, true},      {0x0B, false, true},   {0x85, false, true},
        {0x2028, false, true},    {0x2029, false, true},     {0x200B, false, false}, {u'a', false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isWhitespace(c.c), c.whitespace) << std::hex << uint32_t(c.c);
        EXPECT_EQ(isWhitespaceOrNewline(c.c), c.whitespaceOrNewline) << std::hex << uint32_t(c.c);
    }
    // ! and the inverted question mark are punctuation; $ is not.
    EXPECT_TRUE(isPunctuation(u'!') && isPunctuation(0x00BF) && !isPunctuation(u'$'));
    // The combining acute and the Arabic-Indic digit three count as alphanumeric, underscore does
    // not. Superscript two is not a decimal digit even though it is a digit character.
    EXPECT_TRUE(isAlphanumeric(0x0301) && isAlphanumeric(0x0663) && !isAlphanumeric(u'_'));
    EXPECT_TRUE(isDecimalDigit(0x0663) && !isDecimalDigit(0x00B2));
    // Trimming removes ideographic space, tab, CR LF and U+2028 at the ends but keeps the inner
    // space.
    EXPECT_EQ(trimWhitespacesAndNewlines(u16(u"\u3000\t a b\r\n\u2028")), QStringLiteral("a b"));
}

TEST(CharacterSets, RegexWhitespaceIsIcusBackslashS)
{
    const std::optional<UserRegex> space = UserRegex::compile(QStringLiteral("\\s"), 0);
    ASSERT_TRUE(space);
    // Every BMP code point is tested on its own, except surrogates, which are not characters.
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const QString text{QChar(char16_t(c))};
        bool matched = false;
        // The callback sets matched and returns false, so the scan stops after the first match.
        // The assertion only requires that the scan did not fail.
        ASSERT_NE(space->forEachMatch(text, [&](const icu::RegexMatcher&) { return !(matched = true); }),
                  UserRegex::Outcome::failed);
        ASSERT_EQ(isRegexWhitespace(c), matched) << std::hex << uint32_t(c);
    }
}

TEST(PlainSearch, ReplacesWholeCharactersUpToCanonicalEquivalence)
{
    struct Case {
        const char16_t* text;
        const char16_t* needle;
        Qt::CaseSensitivity cs;
        const char16_t* expected; // occurrences replaced by "#"
    };
    // Canonical equivalence: marks of different classes match in either order, and angstrom sign,
    // Å and A+ring all match Å, but Å+acute does not. Hangul 하 plus final ㄴ matches 한, while 하
    // alone does not. Case folding maps ẞ, ß and SS to ss, and the ligature ﬁ+x to fix. Σ, ς and σ
    // all fold to σ. İ stays unmatched by i.
    const Case cases[] = {
        {u"cafe\u0301 caf\u00E9", u"caf\u00E9", Qt::CaseSensitive, u"# #"},
        {u"cafe\u0301 caf\u00E9", u"cafe", Qt::CaseSensitive, u"cafe\u0301 caf\u00E9"},
        {u"x\u0301\u0323", u"x\u0323\u0301", Qt::CaseSensitive, u"#"},
        {u"\uD55C\uAD6D", u"\u1112\u1161\u11AB", Qt::CaseSensitive, u"#\uAD6D"},
        {u"Cat cat CAT", u"cat", Qt::CaseSensitive, u"Cat # CAT"},
        {u"Cat cat CAT", u"cat", Qt::CaseInsensitive, u"# # #"},
        {u"STRASSE stra\u00DFe", u"stra\u00DFe", Qt::CaseInsensitive, u"# #"},
        {u"\u00C9t\u00C9", u"e\u0301", Qt::CaseInsensitive, u"#t#"},
        {u"a\r\nb\nc", u"\n", Qt::CaseSensitive, u"a\r#b#c"},
        {u"\U0001F468\u200D\U0001F469 \U0001F468", u"\U0001F468", Qt::CaseSensitive, u"\U0001F468\u200D\U0001F469 #"},
        {u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", u"\U0001F1F7\U0001F1E9", Qt::CaseSensitive,
         u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA"},
        // Precomposed letters, singletons and Hangul syllables keyed as their decompositions, and
        // marks that join or reorder with them.
        {u"\u00E9\u0323 \u00E9", u"\u00E9", Qt::CaseSensitive, u"\u00E9\u0323 #"},
        {u"e\u0323\u0301", u"\u00E9\u0323", Qt::CaseSensitive, u"#"},
        {u"\u212B \u00C5 A\u030A \u00C5\u0301", u"\u00C5", Qt::CaseSensitive, u"# # # \u00C5\u0301"},
        {u"\uD558\u11AB \uD55C \uD558", u"\uD55C", Qt::CaseSensitive, u"# # \uD558"},
        {u"\u1E9E \u00DF SS s", u"ss", Qt::CaseInsensitive, u"# # # s"},
        {u"\u0130 I i", u"i", Qt::CaseInsensitive, u"\u0130 # #"},
        {u"\uFB01x FIX fi", u"fix", Qt::CaseInsensitive, u"# # fi"},
        {u"\u03A3\u03C2\u03C3", u"\u03C3", Qt::CaseInsensitive, u"###"},
        {u"aaaa", u"aa", Qt::CaseSensitive, u"##"},
        {u"abababc", u"ababc", Qt::CaseSensitive, u"ab#"},
        {u"aa\u0301aa", u"aa", Qt::CaseSensitive, u"aa\u0301#"},
        {u"xxa", u"ab", Qt::CaseSensitive, u"xxa"},
        {u"aaab", u"aab", Qt::CaseSensitive, u"a#"},
        {u"abc", u"", Qt::CaseSensitive, u"abc"},
        {u"", u"a", Qt::CaseSensitive, u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plainReplaceAll(u16(c.text), u16(c.needle), u"#", c.cs), u16(c.expected))
            << QString::fromUtf16(c.text).toStdString() << " / " << QString::fromUtf16(c.needle).toStdString();
    }
}

TEST(PlainSearch, PrefixesAndPositions)
{
    // A precomposed é does not start with e, nor does e+U+0301, since the accent makes one cluster
    // with the e. The decomposed form does start with é.
    EXPECT_FALSE(plainStartsWith(u16(u"\u00E9a"), u"e"));
    EXPECT_FALSE(plainStartsWith(u16(u"e\u0301a"), u"e"));
    EXPECT_TRUE(plainStartsWith(u16(u"e\u0301a"), u16(u"\u00E9")));
    // An empty needle is a prefix of any text, yet plainContains reports it absent, as the
    // empty-needle replacement row also replaces nothing.
    EXPECT_TRUE(plainStartsWith(u"abc", u""));
    EXPECT_TRUE(plainStartsWith(u"abc", u"abc"));
    EXPECT_FALSE(plainStartsWith(u"ab", u"abc"));
    EXPECT_FALSE(plainContains(u"abc", u""));

    PlainSearch search(u16(u"\u00E9"));
    // The first match is the decomposed é at units 1 to 3 (end exclusive, past the accent), not
    // the precomposed é at unit 4.
    const std::optional<PlainSearch::Match> found = search.firstMatch(u16(u"xe\u0301 \u00E9"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, 1);
    EXPECT_EQ(found->end, 3);
    // The same searcher serves many texts.
    EXPECT_TRUE(search.isFoundIn(u16(u"caf\u00E9")));
    EXPECT_FALSE(search.isFoundIn(u"cafe"));
}

TEST(ReplacementTemplate, GroupsEscapesAndLiterals)
{
    struct Case {
        const char* pattern;
        const char* replacement;
        const char* expected; // on "abcd"
    };
    const Case cases[] = {
        {"(b)(c)", "[$2$1]", "a[cb]d"},
        {"(b)(c)", "[$0]", "a[bc]d"},
        {"(b)(c)", "[$12]", "a[b2]d"},
        {"(b)(c)", "[$5]", "a[]d"},
        {"(b)(c)", "[\\$1]", "a[$1]d"},
        {"(b)(c)", "[$x$]", "a[$x$]d"},
        {"(b)(c)", "[\\\\]", "a[\\]d"},
        {"(b)(c)", "[\\n]", "a[n]d"},
        {"(b)(c)", "\\", "a\\d"},
        {"(b)(x)?", "[$2]", "a[]cd"},
        {"(a)(b)(c)(d)()()()()()()(.?)", "<$11>", "<>"},
        {"(a)(b)(c)(d)()()()()()()(.?)", "<$12>", "<a2>"},
        {"^", "-", "-abcd"},
    };
    for (const Case& c : cases) {
        const std::optional<UserRegex> regex = UserRegex::compile(QString::fromUtf8(c.pattern), 0);
        ASSERT_TRUE(regex) << c.pattern;
        const ReplacementTemplate replacement(QString::fromUtf8(c.replacement), regex->groupCount());
        EXPECT_EQ(replaceAllMatches(*regex, QStringLiteral("abcd"), replacement), QString::fromUtf8(c.expected))
            << c.pattern << " with " << c.replacement;
        QString inPlace = QStringLiteral("abcd");
        // The in-place form must report finished and leave the same text.
        EXPECT_EQ(replaceAllMatchesInPlace(*regex, inPlace, replacement), UserRegex::Outcome::finished);
        EXPECT_EQ(inPlace, QString::fromUtf8(c.expected)) << c.pattern << " with " << c.replacement;
    }
}

// Writing over the text's own storage gives what building beside it gives, whether the result
// grows, shrinks or both along the text, across many matches, with groups inside, before and after
// the match, and for a shared text.
TEST(ReplacementTemplate, InPlaceGivesWhatBuildingBesideGives)
{
    std::mt19937 random(11);
    const QStringList pieces = {QStringLiteral("fox"), QStringLiteral("ann@example"), QStringLiteral(" "),
                                QStringLiteral("  "),  QStringLiteral("\r\n"),        QStringLiteral("\n"),
                                u16(u"caf\u00E9"),     u16(u"\U0001F600"),            QStringLiteral("x"),
                                QStringLiteral("abc"), QStringLiteral("b@c")};
    // About 6000 units of words, addresses, spaces, CR LF, LF, an accented letter and an emoji, so
    // matches are dense and varied.
    QString text;
    while (text.size() < 6000)
        text += pieces[random() % pieces.size()];
    // x* matches empty at every position and grows the text. ^ with MULTILINE matches at each line
    // start. The lookaround patterns capture text outside the match. \p{So} matches the emoji's
    // surrogate pair.
    const char* patterns[] = {"(\\w+)@(\\w+)", "\\w", "x*", "(\\w+)|(\\s)", "^", "\\n", "(?<=(a))b", "b(?=(c))", "\\p{So}"};
    // The templates shrink, copy and triple each match, reorder groups, and name groups some
    // patterns lack, which give nothing.
    const char* templates[] = {"", "$0", "$0$0$0", "[$2 at $1]", "$2$2$2", "$1"};
    for (const char* pattern : patterns) {
        const std::optional<UserRegex> regex = UserRegex::compile(QString::fromUtf8(pattern), UREGEX_MULTILINE);
        ASSERT_TRUE(regex) << pattern;
        for (const char* templateText : templates) {
            const ReplacementTemplate replacement(QString::fromUtf8(templateText), regex->groupCount());
            const QString expected = replaceAllMatches(*regex, text, replacement).value();
            // QString built from constData and size is a deep copy with storage of its own.
            // `shared` below holds text's storage through Qt's implicit sharing, so writing it
            // must leave text intact.
            QString alone(text.constData(), text.size());
            EXPECT_EQ(replaceAllMatchesInPlace(*regex, alone, replacement), UserRegex::Outcome::finished);
            EXPECT_EQ(alone, expected) << pattern << " with " << templateText;
            QString shared = text;
            EXPECT_EQ(replaceAllMatchesInPlace(*regex, shared, replacement), UserRegex::Outcome::finished);
            EXPECT_EQ(shared, expected) << pattern << " with " << templateText;
        }
    }
}

// The log of the matches, kept for the second pass, is working memory: an allowance one byte short
// of what it takes stops the scan early and leaves the text as it was, whether it is scanned whole
// or in pieces on several threads; the allowance it takes replaces as before. Every unit matches,
// so the log spans many blocks and segments.
TEST(ReplacementTemplate, LogPastTheWorkingMemoryLeavesTheText)
{
    // 300,000 units with a line feed at every 64th place and letters a to z elsewhere. Without
    // DOTALL, . skips line feeds, so every other unit is a match.
    QString text;
    for (int i = 0; i < 300'000; ++i)
        text += QChar(i % 64 == 63 ? u'\n' : u'a' + i % 26);
    // Builds the expected text by expanding every unit but the line feeds.
    const auto each = [&](auto expansion) {
        QString out;
        for (const QChar c : text)
            out += c == u'\n' ? QString(c) : expansion(c);
        return out;
    };
    // Three threads run the pieces. Cuts fall every 40,000 units from 40,000 to 280,000, seven
    // cuts in all.
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    std::vector<qsizetype> cuts;
    for (qsizetype cut = 40'000; cut < text.size(); cut += 40'000)
        cuts.push_back(cut);
    const struct {
        const char* pattern;
        const char* templateText;
        QString expected;
    } cases[] = {
        {".", "", each([](QChar) { return QString(); })},
        {".", "xy", each([](QChar) { return QStringLiteral("xy"); })},
        {"(.)", "[$1]", each([](QChar c) { return u'[' + QString(c) + u']'; })},
        {"(.)(.)?", "$2$1", QString()}, // a group that may take no part: what the whole scan gives
    };
    for (const auto& c : cases) {
        const std::optional<UserRegex> regex = UserRegex::compile(QString::fromUtf8(c.pattern), 0);
        ASSERT_TRUE(regex) << c.pattern;
        const ReplacementTemplate replacement(QString::fromUtf8(c.templateText), regex->groupCount());
        // An empty expected text means the whole-text replaceAllMatches result is the reference,
        // since the optional second group makes matches pair up.
        const QString expected = c.expected.isEmpty() ? replaceAllMatches(*regex, text, replacement).value() : c.expected;
        for (const bool inPieces : {false, true}) {
            SCOPED_TRACE(std::string(c.pattern) + " with " + c.templateText + (inPieces ? " in pieces" : " whole"));
            // Returns the outcome and the steps the scan spent, leaving the result in `result`.
            const auto replace = [&](QString& result, WorkingMemoryAllowance& memory) {
                // A fresh budget per call, so stepsSpent counts this run's steps alone.
                RegexBudget budget;
                result = QString(text.constData(), text.size());
                const UserRegex::Outcome outcome =
                    inPieces ? replaceAllMatchesInPieces(*regex, result, replacement, budget, cuts, pool, {}, nullptr,
                                                         nullptr, &memory)
                             : replaceAllMatchesInPlace(*regex, result, replacement, &budget, {}, nullptr, &memory);
                return std::pair(outcome, budget.stepsSpent(*regex));
            };
            QString result;
            WorkingMemoryAllowance plenty;
            const auto [outcome, fullSteps] = replace(result, plenty);
            EXPECT_EQ(outcome, UserRegex::Outcome::finished);
            EXPECT_EQ(result, expected);
            // What the unlimited run drew, found as kWorkingMemoryLimit less what its allowance
            // has left.
            const qint64 needed = kWorkingMemoryLimit - plenty.left();
            // 300,000 units less 4,687 line feeds gives 295,313 matches, so at two bytes each at
            // least 590,626 bytes.
            EXPECT_GE(needed, 2 * (text.size() - text.size() / 64)); // two bytes a match at least

            WorkingMemoryAllowance enough(needed);
            EXPECT_EQ(replace(result, enough).first, UserRegex::Outcome::finished);
            EXPECT_FALSE(enough.refused());
            EXPECT_EQ(result, expected);

            // One byte short is refused, but the outcome still reads finished. The refusal shows
            // only in refused() and in the text left untouched.
            WorkingMemoryAllowance short1(needed - 1);
            EXPECT_EQ(replace(result, short1).first, UserRegex::Outcome::finished);
            EXPECT_TRUE(short1.refused());
            EXPECT_TRUE(result == text);

            WorkingMemoryAllowance quarter(needed / 4);
            const auto [stopped, stoppedSteps] = replace(result, quarter);
            EXPECT_EQ(stopped, UserRegex::Outcome::finished);
            EXPECT_TRUE(quarter.refused());
            EXPECT_TRUE(result == text);
            // With a quarter of the memory the scan must stop soon after refusing, spending fewer
            // than half the steps of the full run.
            EXPECT_LT(stoppedSteps, fullSteps / 2) << "the scan goes on past the refusal";
        }
    }
}

TEST(EscapeSequences, DoubledFormsKeepTheBackslash)
{
    // A doubled backslash before n or t keeps one backslash and the letter. \r and \N are not
    // resolved and stay as typed.
    const std::pair<const char*, const char*> cases[] = {
        {"a\\nb", "a\nb"},
        {"a\\\\nb", "a\\nb"},
        {"a\\\\nb\\nc", "a\\nb\\nc"},
        {"a\\tb", "a\tb"},
        {"a\\\\tb", "a\\tb"},
        {"\\\\n\\t", "\\n\t"},
        {"\\n\\\\t", "\n\\t"},
        {"\\r\\N", "\\r\\N"},
    };
    for (const auto& [typed, resolved] : cases)
        EXPECT_EQ(resolveTypedEscapes(QString::fromUtf8(typed)), QString::fromUtf8(resolved)) << typed;
}

TEST(EscapeSequences, PlainRuleHasNoDoubledForm)
{
    // Here a doubled backslash is no escape. The first backslash stays, and the second with the n
    // or t after it resolves. A trailing backslash and \r or \N stay as typed, and text without
    // backslashes is unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"a\\nb", "a\nb"},
        {"\\\\n", "\\\n"}, // a typed backslash, backslash, n: a backslash and a line feed
        {"\\t\\n", "\t\n"},
        {"\\\\t", "\\\t"},
        {"\\r\\N\\", "\\r\\N\\"},
        {", ", ", "},
    };
    for (const auto& [typed, resolved] : cases)
        EXPECT_EQ(resolvePlainEscapes(QString::fromUtf8(typed)), QString::fromUtf8(resolved)) << typed;
}

TEST(Lines, SplitKeepsEmptyPiecesAndJoinRestoresThem)
{
    const QStringList texts = {QString(), QStringLiteral("a"), QStringLiteral("a\n"), QStringLiteral("\n\nb\r\nc")};
    // Lines split on LF only: CR stays with its line, a trailing LF gives an empty last line, and
    // the empty text gives one empty line. So lineCount is line feeds plus one, and joining with
    // LF restores the text.
    const QList<QStringList> expected = {{QString()}, {"a"}, {"a", ""}, {"", "", "b\r", "c"}};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        QStringList lines;
        LineJoiner joined;
        forEachLine(texts[i], [&](QStringView line) {
            lines << line.toString();
            joined.append(line);
        });
        EXPECT_EQ(lines, expected[i]);
        EXPECT_EQ(lineCount(texts[i]), lines.size());
        EXPECT_EQ(joined.take(), texts[i]);
    }
}

// Line feeds at every place within and across the blocks the scans look at, among units that share
// a byte with a line feed (U+0A0A, U+010A) and long runs without one, give what a plain split gives.
TEST(Lines, ScansFindEveryLineFeed)
{
    std::mt19937 random(3);
    // U+0A0A and U+010A share a byte with a line feed. The first entry, the line feed itself, is
    // drawn only through the odds below, since the other draw starts at index 1.
    const char16_t units[] = {u'\n', u'a', u'\r', u'\u0A0A', u'\u010A', u'\u0A00', u'\uFFFF', u' '};
    for (int round = 0; round < 400; ++round) {
        QString text;
        const int length = int(random() % 80);
        // Odds from 1 to 30: with odds 1 every unit is a line feed; with 30, runs without one grow
        // long.
        const int lineFeedOdds = 1 + int(random() % 30);
        for (int i = 0; i < length; ++i)
            text += QChar(random() % lineFeedOdds == 0 ? u'\n' : units[1 + random() % 7]);
        // Every fiftieth round puts 100,000 or more units without a line feed in front.
        if (round % 50 == 0)
            text = QString(100000 + round, u'x') + text; // far more blocks than one counter takes
        for (const qsizetype start : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            // Starting at units 1 and 7 shifts the view off any alignment. std::min keeps a short
            // text's view empty rather than out of range, and an empty view is one empty line.
            const QStringView view = QStringView(text).sliced(std::min(start, text.size()));
            QStringList lines;
            forEachLine(view, [&](QStringView line) { lines << line.toString(); });
            EXPECT_EQ(lines, view.toString().split(u'\n')) << round;
            EXPECT_EQ(lineCount(view), view.count(u'\n') + 1) << round;
        }
    }
}

TEST(Lines, JoinerCanSkipBreaksUntilTextIsWritten)
{
    const QList<QStringList> lines = {{"", "", "a", "", "b"}, {"", ""}, {"a", "", ""}, {}};
    // Breaks are held back until a line with text is written. Leading empty lines vanish, lines
    // that are all empty give an empty text, and empty lines after text still add their breaks, so
    // "a", "", "" gives "a\n\n".
    const QStringList expected = {"a\n\nb", "", "a\n\n", ""};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        LineJoiner joined(0, LineJoiner::Separation::onlyAfterText);
        for (const QString& line : lines[i])
            joined.append(line);
        EXPECT_EQ(joined.take(), expected[i]) << lines[i].join(u'|').toStdString();
    }
}

TEST(Utf8, StrictDecodingRefusesWhatALenientDecoderWouldReplace)
{
    // A byte order mark decodes to U+FEFF when kept and is dropped when skipped. Empty input
    // decodes to an empty text, not a refusal.
    EXPECT_EQ(decodeUtf8Strictly("caf\xc3\xa9", ByteOrderMark::keep), QString::fromUtf16(u"caf\u00E9"));
    EXPECT_EQ(decodeUtf8Strictly("\xef\xbb\xbfx", ByteOrderMark::keep), QChar(0xFEFF) + QStringLiteral("x"));
    EXPECT_EQ(decodeUtf8Strictly("\xef\xbb\xbfx", ByteOrderMark::skip), QStringLiteral("x"));
    EXPECT_EQ(decodeUtf8Strictly("", ByteOrderMark::keep), QString());
    // Truncated sequence, overlong "/", an encoded surrogate, a stray continuation byte.
    for (const char* bytes : {"a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\x80"})
        EXPECT_FALSE(decodeUtf8Strictly(bytes, ByteOrderMark::keep)) << bytes;
}

// Blocks may split sequences anywhere; the outcome is that of decoding all the bytes at once,
// refusals and byte order marks included.
TEST(Utf8, BlockDecodingSplitAnywhereDecodesAsAWhole)
{
    const QByteArray inputs[] = {
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80!", "\xef\xbb\xbfx\xef\xbb\xbf", "\xef\xbb\xbf", "",
        "a\xc3", "\xc0\xaf", "\xed\xa0\x80", "\x80", "\xf0\x9f\x98", "\xf0\x9f\x98x", "\xe2x\x82\xac", "\xf8\x88\x80\x80\x80",
    };
    for (const QByteArray& bytes : inputs) {
        for (const ByteOrderMark mark : {ByteOrderMark::keep, ByteOrderMark::skip}) {
            const std::optional<QString> whole = decodeUtf8Strictly(bytes, mark);
            // Every pair i ≤ j cuts the input into three blocks, some empty, so each sequence is
            // split at every place.
            for (qsizetype i = 0; i <= bytes.size(); ++i) {
                for (qsizetype j = i; j <= bytes.size(); ++j) {
                    // The second argument alternates between the input's size and 1, so both
                    // settings meet every split.
                    StrictUtf8BlockDecoder decoder(mark, j % 2 == 0 ? bytes.size() : 1);
                    decoder.decode(bytes.first(i));
                    decoder.decode(bytes.sliced(i, j - i));
                    decoder.decode(bytes.sliced(j));
                    EXPECT_EQ(decoder.finish(), whole) << bytes.toHex().constData() << " split at " << i << ", " << j;
                }
            }
        }
    }
}

// Checking without decoding accepts exactly what decoding accepts, whole or in blocks split anywhere.
TEST(Utf8, ValidationAgreesWithStrictDecoding)
{
    std::vector<QByteArray> inputs = {
        "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80!", "\xef\xbb\xbfx", "", "plain ascii longer than a word",
        "a\xc3", "\xc0\xaf", "\xc1\xbf", "\xe0\x9f\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xed\xa0\x80",
        "\xee\x80\x80", "\xef\xbf\xbe", "\xef\xbf\xbf", "\xf0\x8f\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf",
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\x80", "\xc2\x80", "\xdf\xbf", "\xe2x\x82\xac",
        QByteArray("a\0b", 3), "0123456\xc3\xa9", "01234567\xa9",
    };
    // Bytes drawn mostly from the edges of the ranges that matter.
    const unsigned char edges[] = {0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2,
                                   0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    // A fixed linear congruential generator, so the 20,000 random inputs are the same on every
    // run.
    std::uint32_t state = 12345;
    for (int n = 0; n < 20000; ++n) {
        QByteArray bytes;
        // i starts at 0 to 11 and counts down to 0, so each input has 1 to 12 bytes.
        for (int i = int((state = state * 1103515245u + 12345u) >> 16) % 12; i >= 0; --i)
            bytes += char(edges[((state = state * 1103515245u + 12345u) >> 16) % sizeof edges]);
        inputs.push_back(bytes);
    }
    for (const QByteArray& bytes : inputs) {
        const bool decodes = decodeUtf8Strictly(bytes, ByteOrderMark::keep).has_value();
        ASSERT_EQ(isStrictUtf8(bytes), decodes) << bytes.toHex().constData();
        for (qsizetype i = 0; i <= bytes.size(); ++i) {
            StrictUtf8Validator validator;
            // Two blocks split at every place, the empty split included.
            validator.check(bytes.first(i));
            validator.check(bytes.sliced(i));
            ASSERT_EQ(validator.finish(), decodes) << bytes.toHex().constData() << " split at " << i;
        }
    }
}

TEST(CaseMapping, FullMappingInTheRootLocale)
{
    // Full, root-locale mappings. ß uppercases to SS, and İ lowercases to i plus a combining dot.
    // Σ at a word's end becomes final ς, and × and ÷ stay as they are.
    EXPECT_EQ(lowerCased("Hello, World"), "hello, world");
    EXPECT_EQ(upperCased(u16(u"Stra\u00DFe")), "STRASSE");
    EXPECT_EQ(lowerCased(u16(u"\u0130")), u16(u"i\u0307"));
    EXPECT_EQ(lowerCased(u16(u"\u03A3\u0391\u03A3")), u16(u"\u03C3\u03B1\u03C2"));
    EXPECT_EQ(lowerCased(u16(u"\u00D7\u00F7 \u00C9")), u16(u"\u00D7\u00F7 \u00E9"));
    EXPECT_EQ(upperCased(""), "");
}
