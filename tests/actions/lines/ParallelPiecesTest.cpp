// Actions that cut a large text into pieces worked on in parallel give exactly what the whole text
// worked on at once gives: each is run with every text cut into many small pieces and with none.
#include "tests/support/TestActions.h"

#include "actions/characters/TextActionConvertCase.h"
#include "actions/encoding/TextActionEncodeDecode.h"
#include "actions/insert/TextActionAddPrefix.h"
#include "actions/insert/TextActionAddSuffix.h"
#include "actions/lines/TextActionBreakLines.h"
#include "actions/lines/TextActionNumberLines.h"
#include "actions/lines/TextActionRemoveEmptyLines.h"
#include "actions/lines/TextActionReorderLines.h"
#include "actions/words/TextActionReplaceString.h"
#include "actions/words/TextActionStats.h"
#include "base/Environment.h"
#include "base/ParallelWork.h"
#include "text/CharacterSets.h"
#include "text/Graphemes.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <unicode/coll.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace quillery;
using namespace Qt::StringLiterals;
using test::transformed;

namespace {

// Random lines drawn from words of one shape, about `units` long.
QString randomText(const std::vector<const char16_t*>& words, const char16_t* lineEnd, int wordsPerLine, qsizetype units,
                   unsigned seed)
{
    std::mt19937 random(seed);
    QString text;
    while (text.size() < units) {
        const int count = int(random() % (wordsPerLine + 1));
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += random() % 5 == 0 ? u"  " : u" ";
            text += QStringView(words[random() % words.size()]);
        }
        text += QStringView(lineEnd);
    }
    return text;
}

struct Shape {
    const char* name;
    QString text;
};

std::vector<Shape> shapes()
{
    const std::vector<const char16_t*> ascii{u"lorem", u"Ipsum", u"DOLOR", u"sit", u"amet,", u"42", u"x/y", u"end.",
                                             u"the", u"iphone", u"don't", u"note:", u"Q&A", u"a-b",
                                             u"n=42", u"key=", u"=7", u"x==1", u"foo=bar"};
    const std::vector<const char16_t*> accented{u"café", u"NAÏVE", u"Élan", u"über", u"ÇA", u"señor", u"déjà:",
                                                u"clé=12", u"é=é"};
    const std::vector<const char16_t*> sharpS{u"straße", u"STRASSE", u"ß", u"ẞ", u"Fuß", u"ǆemal", u"İstanbul"};
    const std::vector<const char16_t*> emoji{u"😀", u"a😀b", u"👍🏽", u"👨‍👩‍👧", u"🇫🇷", u"e\u0301", u"𝐀𝐁"};
    const std::vector<const char16_t*> greek{u"ΟΔΟΣ", u"ΣΟΦΟΣ", u"Σ", u"ΑΣ'", u"λόγος", u".ΣΑ"};
    std::vector<Shape> list{
        {"ASCII", randomText(ascii, u"\n", 10, 40000, 1)},
        {"accented", randomText(accented, u"\n", 8, 40000, 2)},
        {"sharp s and dotted I", randomText(sharpS, u"\n", 8, 40000, 3)},
        {"emoji", randomText(emoji, u"\n", 8, 40000, 4)},
        {"Greek sigma", randomText(greek, u"\n", 6, 40000, 5)},
        {"CR LF", randomText(accented, u"\r\n", 8, 40000, 6)},
        {"one long line", randomText(ascii, u" ", 1, 40000, 7)},
        {"mostly empty lines", randomText(emoji, u"\n\n\n\n", 1, 40000, 8)},
        {"empty", QString()},
        // Every piece starts with a word that title case writes otherwise than a colon raises it.
        {"a listed word at every line start", QString(u"iphone note: of the x\n"_s).repeated(2000)},
    };
    list.push_back({"all shapes", list[0].text + list[3].text + list[4].text + list[5].text});
    return list;
}

// Sets the piece threshold for the life of a test.
class ScopedPieceThreshold {
public:
    explicit ScopedPieceThreshold(qsizetype units) { setParallelPieceThreshold(units); }
    ~ScopedPieceThreshold() { setParallelPieceThreshold(0); }
};

QString whole(TextAction& action, const QString& text)
{
    ScopedPieceThreshold threshold(std::numeric_limits<qsizetype>::max());
    return transformed(action, text);
}

// The output in pieces, which the action gives alike when it may write over the text.
QString inPieces(TextAction& action, const QString& text)
{
    ScopedPieceThreshold threshold(64);
    test::TestRun run;
    const QString output = run.transform(action, text);
    EXPECT_EQ(action.transformTaking(QString(text.constData(), text.size()), run.context()), output) << "taken";
    run.applyReports();
    return output;
}

struct Case {
    const char* name;
    std::function<std::shared_ptr<TextAction>()> make;
};

template <typename Action, typename Options>
Case with(const char* name, Options options)
{
    return {name, [options] {
                auto action = std::make_shared<Action>();
                action->setOptions(options);
                return std::static_pointer_cast<TextAction>(action);
            }};
}

} // namespace

TEST(ParallelPieces, GiveWhatTheWholeTextGives)
{
    using Case_ = ConvertCaseType;
    using Numbers = TextActionNumberLinesOptions;
    Numbers ignoringEmpty;
    ignoringEmpty.ignoreEmptyLines = true;
    ignoringEmpty.startValue = std::numeric_limits<qint64>::max() - 3000; // saturates within the text
    ignoringEmpty.stepValue = 7;
    Numbers roman;
    roman.romanNumerals = true;
    roman.numberPositionType = NumberLinePositionType::addNumberOnEnd;
    const std::vector<Case> cases{
        with<TextActionConvertCase>("upper case", TextActionConvertCaseOptions{Case_::upperCase}),
        with<TextActionConvertCase>("lower case", TextActionConvertCaseOptions{Case_::lowerCase}),
        with<TextActionConvertCase>("capitalized", TextActionConvertCaseOptions{Case_::capitalizeWords}),
        with<TextActionConvertCase>("title case", TextActionConvertCaseOptions{Case_::titleCase}),
        with<TextActionNumberLines>("numbers", Numbers{}),
        with<TextActionNumberLines>("numbers past the largest", ignoringEmpty),
        with<TextActionNumberLines>("Roman numbers", roman),
        with<TextActionAddPrefix>("prefix", TextActionAddPrefixOptions{QStringLiteral("> ")}),
        with<TextActionAddSuffix>("suffix", TextActionAddSuffixOptions{QStringLiteral(" ←")}),
        {"statistics", [] { return std::make_shared<TextActionStats>(); }},
        with<TextActionReorderLines>("reversed lines", TextActionReorderLinesOptions{ReorderLinesType::reverse}),
        with<TextActionReorderLines>("sorted lines", TextActionReorderLinesOptions{ReorderLinesType::alphabetical}),
        with<TextActionReorderLines>("lines by length", TextActionReorderLinesOptions{ReorderLinesType::length}),
        with<TextActionEncodeDecode>("Base64", TextActionEncodeDecodeOptions{EncodeDecodeType::base64, EncodeORDecode::encode}),
    };
    TextActionEncodeDecode decoder;
    decoder.setOptions({EncodeDecodeType::base64, EncodeORDecode::decode});
    for (const Shape& shape : shapes()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(shape.name) + ", " + c.name);
            const std::shared_ptr<TextAction> action = c.make();
            const QString expected = whole(*action, shape.text);
            EXPECT_EQ(inPieces(*action, shape.text), expected);
        }
        SCOPED_TRACE(std::string(shape.name) + ", Base64 decoded");
        const QString encoded = whole(*cases.back().make(), shape.text);
        EXPECT_EQ(inPieces(decoder, encoded), shape.text);
        if (encoded.size() > 8) {
            SCOPED_TRACE("broken Base64");
            QString broken = encoded;
            broken[broken.size() / 2 + 1] = u'*';
            EXPECT_EQ(inPieces(decoder, broken), whole(decoder, broken));
        }
    }
}

// Title case of a text given up is written over it where its lines keep their length, so that the
// text and its title case are not held at once.
TEST(ParallelPieces, TitleCaseOfATextGivenUpIsWrittenOverIt)
{
    ScopedPieceThreshold threshold(64);
    TextActionConvertCase action;
    action.setOptions({ConvertCaseType::titleCase});
    test::TestRun run;
    QString text = QString(u"the iphone of a fox\nnote: q&a\n"_s).repeated(1000);
    const QString expected = action.transform(text, run.context());
    const QChar* const storage = text.constData();
    const QString result = action.transformTaking(std::move(text), run.context());
    EXPECT_EQ(result, expected);
    EXPECT_EQ(result.constData(), storage);
}

// The actions that lengthen every line give a text taken whole back as they write, megabytes at a
// time: what they write from it must be what they write from a text they keep, in pieces and whole.
TEST(ParallelPieces, LengthenedLinesOfATextGivenBackAreWhatTheKeptTextGives)
{
    QString large;
    for (const Shape& shape : shapes())
        large += shape.text + u'\n';
    large = large.repeated(24); // about 14 MiB of UTF-16, beyond several huge pages per piece
    ASSERT_GT(large.size(), qsizetype(6) << 20);
    TextActionNumberLinesOptions numbersAtTheEnd;
    numbersAtTheEnd.numberPositionType = NumberLinePositionType::addNumberOnEnd;
    const std::vector<Case> cases{
        with<TextActionNumberLines>("numbers", TextActionNumberLinesOptions{}),
        with<TextActionNumberLines>("numbers at the end", numbersAtTheEnd),
        with<TextActionAddPrefix>("prefix", TextActionAddPrefixOptions{QStringLiteral("> ")}),
        with<TextActionAddSuffix>("suffix", TextActionAddSuffixOptions{QStringLiteral(" \u2190")}),
    };
    // Two pieces, each long enough to give pages back; then the whole text.
    for (const qsizetype threshold : {large.size() / 2, std::numeric_limits<qsizetype>::max()}) {
        ScopedPieceThreshold pieces(threshold);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (threshold == large.size() / 2 ? ", in two pieces" : ", whole"));
            const std::shared_ptr<TextAction> action = c.make();
            test::TestRun run;
            const QString kept = action->transform(large, run.context());
            EXPECT_EQ(action->transformTaking(QString(large.constData(), large.size()), run.context()), kept);
        }
    }
}

// Number Lines sizes each piece of its output before writing it: what it writes is what numbering
// line by line, with the labels formatted as printf formats them, gives.
TEST(ParallelPieces, NumberedLinesAreWhatNumberingLineByLineGives)
{
    const auto lineByLine = [](const QString& text, const TextActionNumberLinesOptions& options) {
        const auto blank = [](const QString& line) {
            return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; });
        };
        const auto roman = [](qint64 n) {
            if (n > 3999)
                return u"??"_s;
            const std::pair<int, const char16_t*> table[] = {{1000, u"M"}, {900, u"CM"}, {500, u"D"}, {400, u"CD"},
                {100, u"C"}, {90, u"XC"}, {50, u"L"}, {40, u"XL"}, {10, u"X"}, {9, u"IX"}, {5, u"V"}, {4, u"IV"}, {1, u"I"}};
            QString numeral;
            for (const auto& [value, symbol] : table)
                for (; n >= value; n -= value)
                    numeral += QStringView(symbol);
            return numeral;
        };
        qint64 counter = options.startValue;
        QStringList lines;
        for (const QString& line : text.split(u'\n')) {
            if (options.ignoreEmptyLines && blank(line)) {
                lines << line;
                continue;
            }
            char decimal[64];
            std::snprintf(decimal, sizeof decimal, "%0*lld", int(options.numberOfDigits), static_cast<long long>(counter));
            const QString number = options.romanNumerals ? roman(counter) : QString::fromLatin1(decimal);
            const QString label = options.numberPrefix + number + options.numberSuffix;
            lines << (options.numberPositionType == NumberLinePositionType::addNumberOnStart ? label + line : line + label);
            if (__builtin_add_overflow(counter, options.stepValue, &counter))
                counter = options.stepValue > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        }
        return lines.join(u'\n');
    };
    using Numbers = TextActionNumberLinesOptions;
    const auto with = [](auto change) {
        Numbers options;
        change(options);
        return options;
    };
    const Numbers table[] = {
        Numbers{},
        with([](Numbers& o) { o.numberOfDigits = 4; o.startValue = -120; o.stepValue = 3; }),
        with([](Numbers& o) { o.numberOfDigits = -6; o.startValue = 995; o.numberPrefix = u"%d ["_s; o.numberSuffix = u"]\t"_s; }),
        with([](Numbers& o) { o.stepValue = -1; o.startValue = 0; o.numberPositionType = NumberLinePositionType::addNumberOnEnd; }),
        with([](Numbers& o) { o.ignoreEmptyLines = true; o.startValue = std::numeric_limits<qint64>::min() + 40; o.stepValue = -9; }),
        with([](Numbers& o) { o.romanNumerals = true; o.ignoreEmptyLines = true; o.startValue = 3990; o.numberSuffix = u"→"_s; }),
        with([](Numbers& o) { o.romanNumerals = true; o.startValue = -3; o.stepValue = 2; o.numberPrefix = u"\n"_s; }),
    };
    for (const Shape& shape : shapes()) {
        for (const Numbers& options : table) {
            SCOPED_TRACE(std::string(shape.name) + ", start " + std::to_string(options.startValue));
            TextActionNumberLines action;
            action.setOptions(options);
            const QString expected = lineByLine(shape.text, options);
            EXPECT_EQ(whole(action, shape.text), expected);
            EXPECT_EQ(inPieces(action, shape.text), expected);
        }
    }
}

// Patterns that stay within lines are searched in line pieces, and only on the lines that hold
// their literal: the same pattern behind an empty lookahead (which matches alike but is searched
// over the whole text at once) gives the expected output.
TEST(ParallelPieces, PatternsGiveWhatTheWholeTextSearchGives)
{
    struct Pattern {
        QString pattern;
        QString replacement;
        bool caseSensitive;
    };
    const Pattern patterns[] = {
        {u"(\\w+)=(\\d+)"_s, u"$2:$1"_s, true},
        {u"^(\\w+)="_s, u"$1:"_s, true},
        {u"^(\\w*)"_s, u"<$1>"_s, true},
        {u"[a-zé]+=é?"_s, u"[$0]"_s, false},
        {u"\\bfo+\\b"_s, u"F"_s, false},
        {u"x*"_s, u"-"_s, true},
        {u"\\s+="_s, u"="_s, true},
    };
    for (const Shape& shape : shapes()) {
        for (const Pattern& p : patterns) {
            SCOPED_TRACE(std::string(shape.name) + ", " + p.pattern.toStdString());
            TextActionReplaceString action;
            action.setOptions({p.pattern + u"(?=)"_s, p.replacement, p.caseSensitive, true});
            const QString expected = whole(action, shape.text);
            action.setOptions({p.pattern, p.replacement, p.caseSensitive, true});
            EXPECT_EQ(whole(action, shape.text), expected);
            EXPECT_EQ(inPieces(action, shape.text), expected);
        }
    }
}

// Sort Lines makes its keys, sorts and writes its output in pieces, and reverses in the text's own
// storage: the lines come out as a stable sort by the collator's comparison and as the split lines
// reversed give them.
TEST(ParallelPieces, SortedAndReversedLinesAreWhatTheLinesOneByOneGive)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("en_US"), status));
    collator->setStrength(icu::Collator::TERTIARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    ASSERT_TRUE(U_SUCCESS(status));
    const auto less = [&](const QString& a, const QString& b) {
        UErrorCode error = U_ZERO_ERROR;
        return collator->compare(reinterpret_cast<const UChar*>(a.utf16()), int32_t(a.size()),
                                 reinterpret_cast<const UChar*>(b.utf16()), int32_t(b.size()), error) == UCOL_LESS;
    };
    std::vector<Shape> all = shapes();
    // A lone surrogate has no UTF-8 form: the lines stay UTF-16 throughout.
    all.push_back({"lone surrogates", all[3].text.first(2000) + QChar(0xD800) + u"x\n\n"_s + QChar(0xDC00) + all[1].text.first(2000)});
    all.push_back({"equal lines", u"b\na\nB\na\nb\n"_s.repeated(300)});
    for (const Shape& shape : all) {
        SCOPED_TRACE(shape.name);
        QStringList lines = shape.text.split(u'\n');
        std::reverse(lines.begin(), lines.end());
        TextActionReorderLines action;
        action.setOptions({ReorderLinesType::reverse});
        EXPECT_EQ(inPieces(action, shape.text), lines.join(u'\n'));
        lines = shape.text.split(u'\n');
        std::stable_sort(lines.begin(), lines.end(), less);
        action.setOptions({ReorderLinesType::alphabetical});
        EXPECT_EQ(inPieces(action, shape.text), lines.join(u'\n'));
    }
}

// Shuffled lines are moved in pieces, from the text kept as UTF-8 where it is taken whole: for the
// same random source they come out as the shared text, kept whole, gives them.
TEST(ParallelPieces, ShuffledLinesMoveAsTheWholeTextMovesThem)
{
    const std::shared_ptr<const Environment> previous = Environment::current();
    const auto shuffled = [](const QString& text, qsizetype threshold, bool taken) {
        ScopedPieceThreshold pieces(threshold);
        Environment::install(Environment::pinned(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()), 7));
        test::TestRun run;
        TextActionReorderLines action;
        action.setOptions({ReorderLinesType::random});
        return taken ? action.transformTaking(QString(text.constData(), text.size()), run.context())
                     : run.transform(action, text);
    };
    std::vector<Shape> all = shapes();
    all.push_back({"lone surrogates", all[3].text.first(2000) + QChar(0xD800) + u"x\n\n"_s + QChar(0xDC00) + all[1].text.first(2000)});
    for (const Shape& shape : all) {
        SCOPED_TRACE(shape.name);
        const QString expected = shuffled(shape.text, std::numeric_limits<qsizetype>::max(), false);
        EXPECT_EQ(shuffled(shape.text, 64, true), expected);
        EXPECT_EQ(shuffled(shape.text, 64, false), expected);
        QStringList lines = shape.text.split(u'\n');
        QStringList moved = expected.split(u'\n');
        std::sort(lines.begin(), lines.end());
        std::sort(moved.begin(), moved.end());
        EXPECT_EQ(moved, lines);
    }
    Environment::install(previous);
}

// Remove Empty Lines compacts each piece in its own storage and then moves the pieces together;
// Break Lines cuts lines of single-unit characters by units. Both give what the lines worked on one
// by one give: empty lines dropped by the line before them, and cuts at every `position`-th
// character boundary.
TEST(ParallelPieces, RemovedEmptyAndBrokenLinesAreWhatTheLinesOneByOneGive)
{
    const auto withoutEmptyLines = [](const QString& text, const TextActionRemoveEmptyLinesOptions& options) {
        QStringList kept;
        bool previousWasEmpty = false;
        for (const QString& line : text.split(u'\n')) {
            const QString checked = options.trimLinesBeforeApply ? trimWhitespacesAndNewlines(line).toString() : line;
            if (!checked.isEmpty() || (options.onlyDoubleEmptyLines && !previousWasEmpty))
                kept << checked;
            previousWasEmpty = checked.isEmpty();
        }
        return kept.join(u'\n');
    };
    const auto broken = [](const QString& text, qsizetype position) {
        QStringList lines;
        for (const QString& line : text.split(u'\n')) {
            const std::vector<qsizetype> bounds = graphemeBoundaries(line);
            QString cut;
            qsizetype start = 0;
            for (std::size_t i = std::size_t(position); i + 1 < bounds.size(); i += std::size_t(position)) {
                cut += line.sliced(start, bounds[i] - start) + u'\n';
                start = bounds[i];
            }
            lines << cut + line.sliced(start);
        }
        return lines.join(u'\n');
    };
    std::vector<Shape> all = shapes();
    const std::vector<const char16_t*> blanks{u" ", u"\t", u"\u3000", u"\u2028", u"a", u"\r", u"e\u0301", u"\u00a0"};
    all.push_back({"blank lines", randomText(blanks, u"\n", 3, 40000, 9)});
    for (const Shape& shape : all) {
        for (const bool onlyDouble : {false, true}) {
            for (const bool trim : {false, true}) {
                SCOPED_TRACE(std::string(shape.name) + (onlyDouble ? ", only double" : "") + (trim ? ", trimmed" : ""));
                TextActionRemoveEmptyLines action;
                action.setOptions({onlyDouble, trim});
                const QString expected = withoutEmptyLines(shape.text, action.options());
                EXPECT_EQ(whole(action, shape.text), expected);
                EXPECT_EQ(inPieces(action, shape.text), expected);
            }
        }
        for (const qint64 position : {1, 2, 15}) {
            SCOPED_TRACE(std::string(shape.name) + ", every " + std::to_string(position));
            TextActionBreakLines action;
            action.setOptions({BreakLinesActionTypes::atMaxPosition, QString(), position});
            const QString expected = broken(shape.text, position);
            EXPECT_EQ(whole(action, shape.text), expected);
            EXPECT_EQ(inPieces(action, shape.text), expected);
        }
    }
    // A text taken whole gives its memory back in steps of megabytes as it is written.
    ScopedPieceThreshold onePiece(std::numeric_limits<qsizetype>::max());
    const QString large = (all[all.size() - 2].text + all.back().text).repeated(25);
    TextActionBreakLines action;
    action.setOptions({BreakLinesActionTypes::atMaxPosition, QString(), 7});
    test::TestRun run;
    EXPECT_EQ(action.transformTaking(QString(large.constData(), large.size()), run.context()), broken(large, 7));
}
