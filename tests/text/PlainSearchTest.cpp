#include "text/PlainSearch.h"

#include "text/Graphemes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

using namespace quillery;

namespace {

struct Found {
    std::vector<std::pair<qsizetype, qsizetype>> matches;
    bool prefix = false;
    QString replaced;

    friend bool operator==(const Found&, const Found&) = default;
};

Found search(const QString& text, const QString& needle, Qt::CaseSensitivity cs, PlainSearch::Comparison comparison)
{
    PlainSearch searcher(needle, cs, comparison);
    Found found;
    searcher.forEachMatch(text, [&](PlainSearch::Match match) {
        found.matches.emplace_back(match.start, match.end);
        return true;
    });
    found.prefix = searcher.isPrefixOf(text);
    found.replaced = searcher.replaceAll(text, u"#");
    return found;
}

// The occurrences found without the matcher: at each character boundary, whether the text from
// there begins with the needle, and up to which boundary the two are equal. Quadratic; for short
// texts.
std::vector<std::pair<qsizetype, qsizetype>> occurrencesOneByOne(const QString& text, const QString& needle, Qt::CaseSensitivity cs)
{
    std::vector<std::pair<qsizetype, qsizetype>> found;
    PlainSearch searcher(needle, cs, PlainSearch::Comparison::fullOnly);
    if (searcher.needleIsEmpty())
        return found;
    // Character boundaries, and the place between "\r" and "\n", where a search sees two.
    std::vector<qsizetype> boundaries = graphemeBoundaries(text);
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'\r' && text[i + 1] == u'\n')
            boundaries.push_back(i + 1);
    }
    std::sort(boundaries.begin(), boundaries.end());
    qsizetype reportedEnd = 0;
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const qsizetype start = boundaries[i];
        if (start < reportedEnd || !searcher.isPrefixOf(QStringView(text).sliced(start)))
            continue;
        for (std::size_t j = i + 1; j < boundaries.size(); ++j) {
            const QStringView piece = QStringView(text).sliced(start, boundaries[j] - start);
            if (searcher.isPrefixOf(piece) && PlainSearch(piece, cs, PlainSearch::Comparison::fullOnly).isPrefixOf(needle)) {
                found.emplace_back(start, boundaries[j]);
                reportedEnd = boundaries[j];
                break;
            }
        }
    }
    return found;
}

std::string describe(const QString& text)
{
    std::string units;
    for (const QChar unit : text)
        units += QString::asprintf("%04X ", unit.unicode()).toStdString();
    return units;
}

// Pieces of text where the fast path could go wrong: accents, decomposed letters, joined emoji,
// CR LF, case-folding pairs and singletons that decompose to plain letters.
const char16_t* const kPieces[] = {
    u"a", u"e", u"E", u"s", u"S", u"x", u" ", u"\n", u"\r", u"\r\n", u"\t",
    u"\u00E9",                // é precomposed
    u"e\u0301", u"\u0301",    // é decomposed, a lone accent
    u"\u0323", u"\u00C9",     // dot below, É
    u"ss", u"SS", u"\u00DF", u"\u1E9E", // ß and capital ß
    u"fi", u"FI", u"\uFB01",  // the ligature folds to "fi"
    u"\u03C3", u"\u03C2", u"\u03A3", // σ, final ς, Σ
    u"\u2126", u"\u03A9", u"\u03C9", // ohm sign, Ω, ω
    u"\u212A", u"k", u"K",    // kelvin sign
    u"\u037E", u";",          // Greek question mark decomposes to ";"
    u"\u00B5", u"\u03BC",     // micro sign folds to μ
    u"\uD55C", u"\u1112\u1161\u11AB", // 한 precomposed and as jamo
    u"\U0001F600", u"\U0001F44D\U0001F3FD", u"\U0001F468\u200D\U0001F469", u"\u200D",
    u"\U0001F1EB\U0001F1F7",  // a flag
    u"\u00A9", u"\uFE0F",     // a pictograph and a variation selector
    u"1\uFE0F\u20E3",         // a keycap
    u"\u0600",                // a prepended mark
    u"\u4E00", u"\uF900",     // an ideograph, a compatibility ideograph
    u"\u0130", u"i\u0307",    // İ
    u"\u00E9\u0323", u"\u00EF", // a precomposed letter before a mark that sorts first
    u"\u212B", u"\u00C5",     // angstrom sign
    u"\uD558", u"\u1112", u"\u1161", u"\u11AB", // a syllable without a final, lone jamo
    u"\u0390", u"\u1F82", u"\u0149", // fold to three, four and two units
    u"\u0F73", u"\u0903",     // a vowel sign that decomposes to marks, a spacing mark
};

// At least `units` units of pieces and plain "as", piecesInThree times in three a piece.
QString mixedText(std::mt19937& random, qsizetype units, int piecesInThree)
{
    QString text;
    while (text.size() < units)
        text += int(random() % 3) < piecesInThree ? QString::fromUtf16(kPieces[random() % std::size(kPieces)])
                                                  : QStringLiteral("as");
    return text;
}

} // namespace

// The fast path keys runs of plain characters without walking clusters; it must find exactly what
// the full canonical, cluster-aware comparison finds, wherever accents, decomposed letters, joined
// emoji, CR LF, case-folding pairs and singletons that decompose to plain letters stand. Both must
// find what comparing at every character boundary finds, which does without the matcher.
TEST(PlainSearch, FastPathFindsWhatTheFullComparisonFinds)
{
    std::mt19937 random(12);
    const auto piece = [&] { return QString::fromUtf16(kPieces[random() % std::size(kPieces)]); };
    const auto textOf = [&](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += random() % 3 == 0 ? piece() : QStringLiteral("as");
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const QString text = textOf(int(random() % 40));
        // Needles from the same pieces, and pieces of the text itself.
        QString needle = random() % 2 == 0 ? textOf(1 + int(random() % 3)) : QString();
        if (needle.isEmpty() && !text.isEmpty()) {
            const qsizetype start = qsizetype(random() % text.size());
            needle = text.sliced(start, std::min<qsizetype>(1 + random() % 4, text.size() - start));
        }
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            const Found fast = search(text, needle, cs, PlainSearch::Comparison::fastWhereEquivalent);
            EXPECT_EQ(fast, search(text, needle, cs, PlainSearch::Comparison::fullOnly))
                << "text " << describe(text) << "\nneedle " << describe(needle) << "\ncase-sensitive " << (cs == Qt::CaseSensitive);
            EXPECT_EQ(fast.matches, occurrencesOneByOne(text, needle, cs))
                << "text " << describe(text) << "\nneedle " << describe(needle) << "\ncase-sensitive " << (cs == Qt::CaseSensitive);
        }
    }
}

// Long texts are keyed a chunk at a time: occurrences across the cuts, needles longer than a chunk,
// texts without a place to cut and periodic texts whose occurrences overlap a cut give what the
// full comparison of the whole text gives.
TEST(PlainSearch, ChunkedKeyingFindsWhatTheWholeTextFinds)
{
    std::mt19937 random(7);
    const auto textOf = [&](qsizetype units, int piecesInThree) { return mixedText(random, units, piecesInThree); };
    const QString texts[] = {
        textOf(140000, 1),
        textOf(140000, 3),
        // Nothing but emoji: no place to cut at all.
        [] {
            QString emoji;
            while (emoji.size() < 140000)
                emoji += QString::fromUtf16(u"\U0001F44D\U0001F3FD\U0001F600");
            return emoji;
        }(),
        QString(140000, u'a') + QString::fromUtf16(u"\u0301"),
    };
    for (const QString& text : texts) {
        std::vector<QString> needles = {QStringLiteral("as"), QString::fromUtf16(u"\u00E9"),
                                        QString::fromUtf16(u"\U0001F3FD\U0001F600"), QStringLiteral("aaa")};
        // Across the first cuts.
        for (const auto& [around, length] : {std::pair<qsizetype, qsizetype>{1 << 16, 3}, {1 << 16, 200}, {1 << 17, 17}})
            needles.push_back(text.sliced(around - qsizetype(random() % 100), length));
        needles.push_back(text.sliced(1000, 70000)); // longer than a chunk
        for (const QString& needle : needles) {
            for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                EXPECT_TRUE(search(text, needle, cs, PlainSearch::Comparison::fastWhereEquivalent)
                            == search(text, needle, cs, PlainSearch::Comparison::fullOnly))
                    << "text of " << text.size() << " units starting " << describe(text.first(20)) << "\nneedle of "
                    << needle.size() << " units starting " << describe(needle.first(std::min<qsizetype>(20, needle.size())))
                    << "\ncase-sensitive " << (cs == Qt::CaseSensitive);
            }
        }
    }
}

// The table of keys is shared by every search and filled as texts need it: searches that start at
// once on threads of their own, in scripts no other search used before, find what a search alone
// finds (the thread sanitizer build checks the filling for races).
TEST(PlainSearch, SearchesOnManyThreadsAtOnce)
{
    const std::vector<std::pair<QString, QString>> cases = {
        // Cyrillic with a decomposed short i, Georgian and Cherokee (which fold), Ethiopic,
        // Armenian with its ligature that folds to two letters.
        {QString::fromUtf16(u"\u0419\u0439 \u0418\u0306 \u0439"), QString::fromUtf16(u"\u0439")},
        {QString::fromUtf16(u"\u10A0\u2D00 \u1C90\u10D0"), QString::fromUtf16(u"\u2D00")},
        {QString::fromUtf16(u"\u13A0\uAB70 \u13F5\u13FD"), QString::fromUtf16(u"\uAB70")},
        {QString::fromUtf16(u"\u1200\u1208 \u1208"), QString::fromUtf16(u"\u1208")},
        {QString::fromUtf16(u"\u0587 \u0565\u0582 \u0535\u0552"), QString::fromUtf16(u"\u0565\u0582")},
    };
    std::vector<std::thread> threads;
    std::vector<std::vector<Found>> results(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        threads.emplace_back([&, i] {
            for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
                results[i].push_back(search(cases[i].first, cases[i].second, cs, PlainSearch::Comparison::fastWhereEquivalent));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [text, needle] = cases[i];
        EXPECT_EQ(results[i][0], search(text, needle, Qt::CaseSensitive, PlainSearch::Comparison::fullOnly)) << i;
        EXPECT_EQ(results[i][1], search(text, needle, Qt::CaseInsensitive, PlainSearch::Comparison::fullOnly)) << i;
        EXPECT_FALSE(results[i][0].matches.empty()) << i;
    }
}

// A million matches: sizing the result again per match would copy the whole text each time.
TEST(PlainSearch, ReplacingManyMatchesStaysLinear)
{
    const QString as(1 << 20, u'a');
    EXPECT_EQ(plainReplaceAll(as, u"a", u""), QString());
    EXPECT_EQ(plainReplaceAll(as, u"A", u"", Qt::CaseInsensitive), QString());
    EXPECT_EQ(plainReplaceAll(as, u"aa", u"b"), QString(1 << 19, u'b'));
    EXPECT_EQ(plainReplaceAll(as + u'x', u"a", u""), QStringLiteral("x"));
}

// Replacing in the text's own storage writes over text the search may read again (a long text is
// searched in pieces that can start before the last occurrence found): it must give what building
// the result beside the text gives, for replacements shorter than, as long as and longer than
// their occurrences, and leave a text shared with another holder as it was.
TEST(PlainSearch, ReplacingInPlaceGivesWhatReplacingBesideGives)
{
    std::mt19937 random(3);
    const auto textOf = [&](qsizetype units, int piecesInThree) { return mixedText(random, units, piecesInThree); };
    std::vector<std::pair<QString, QString>> cases; // text, needle
    for (int round = 0; round < 1500; ++round) {
        const QString text = textOf(qsizetype(random() % 60), 1 + int(random() % 3));
        const qsizetype start = text.isEmpty() ? 0 : qsizetype(random() % text.size());
        cases.emplace_back(text, text.sliced(start, std::min<qsizetype>(1 + random() % 3, text.size() - start)));
    }
    for (const int piecesInThree : {1, 3}) {
        const QString text = textOf(200000, piecesInThree);
        for (const qsizetype around : {qsizetype(1) << 16, qsizetype(1) << 17})
            cases.emplace_back(text, text.sliced(around - qsizetype(random() % 50), 1 + qsizetype(random() % 4)));
        cases.emplace_back(text, QStringLiteral("s"));
        cases.emplace_back(text, QString::fromUtf16(u"\u00E9"));
    }
    for (const auto& [text, needle] : cases) {
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            PlainSearch search(needle, cs);
            for (const QString& replacement : {QString(), QStringLiteral("#"), QString(needle.size(), u'#'),
                                               needle + QStringLiteral("##")}) {
                const QString expected = search.replaceAll(text, replacement);
                QString alone(text.constData(), text.size());
                EXPECT_EQ(search.replaceAllInPlace(alone, replacement), search.isFoundIn(text));
                EXPECT_TRUE(alone == expected)
                    << "text of " << text.size() << " units starting " << describe(text.first(std::min<qsizetype>(20, text.size())))
                    << "\nneedle " << describe(needle) << "\nreplacement of " << replacement.size() << " units"
                    << "\ncase-sensitive " << (cs == Qt::CaseSensitive);
                const QString before(text.constData(), text.size());
                QString shared = text;
                [[maybe_unused]] const bool found = search.replaceAllInPlace(shared, replacement);
                EXPECT_TRUE(shared == expected && text == before);
            }
        }
    }
}
