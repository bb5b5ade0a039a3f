/*
 * Tests the case mappings against fixed results and against ICU's mapping of the whole text, which
 * serves as the reference. Random texts mix context-dependent letters, letters that grow, marks,
 * ASCII punctuation and lone surrogates. Wherever the code maps a text in stretches, the result
 * must match mapping it whole. The in-place fast path must stop cleanly, and the locale-free table
 * must hold in eight locales.
 */
#include "text/CaseMapping.h"
#include "tests/support/Utf16.h"

#include <unicode/ustring.h>

#include <gtest/gtest.h>

#include <random>
#include <string_view>

using namespace quillery;
using namespace Qt::StringLiterals;

namespace {

using quillery::test::u16;

// ICU's mapping of the whole text at once, the reference for the stretch-by-stretch mapping.
QString icuWhole(const QString& text, bool upper)
{
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = int32_t(text.size());
    UErrorCode status = U_ZERO_ERROR;
    // With a null buffer of capacity zero, ICU only returns the length it needs; for non-empty
    // text it also sets an overflow error, which is why status is reset before the second call
    // writes into a string of exactly that length. The locale "" selects ICU's root locale, with
    // no language tailoring.
    const int32_t needed = upper ? u_strToUpper(nullptr, 0, source, length, "", &status)
                                 : u_strToLower(nullptr, 0, source, length, "", &status);
    QString result(needed, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    if (upper)
        u_strToUpper(reinterpret_cast<UChar*>(result.data()), needed, source, length, "", &status);
    else
        u_strToLower(reinterpret_cast<UChar*>(result.data()), needed, source, length, "", &status);
    return result;
}

} // namespace

TEST(CaseMapping, FinalSigmaSeesItsContextAcrossAscii)
{
    const std::pair<const char16_t*, const char16_t*> lower[] = {
        {u"A\u03A3", u"a\u03C2"},          // after a letter, at the end: final
        {u"A\u03A3 B", u"a\u03C2 b"},      // a blank ends the word
        {u"A\u03A3'B", u"a\u03C3'b"},      // an apostrophe does not
        {u"A\u03A3.B", u"a\u03C3.b"},      // nor a full stop (Case_Ignorable)
        {u"A'\u03A3", u"a'\u03C2"},        // looking back over it too
        {u"1\u03A3", u"1\u03C3"},          // no letter before
        {u"\u039F\u0394\u039F\u03A3", u"\u03BF\u03B4\u03BF\u03C2"},
        {u"\u0130x", u"i\u0307x"},
        {u"\u00C9COLE", u"\u00E9cole"},
    };
    for (const auto& [text, expected] : lower)
        EXPECT_EQ(lowerCased(u16(text)), u16(expected)) << QString::fromUtf16(text).toStdString();
    // ß and the ﬁ ligature each become two letters when raised, so the result is longer than the
    // input.
    EXPECT_EQ(upperCased(u16(u"stra\u00DFe \uFB01x")), QStringLiteral("STRASSE FIX"));
    EXPECT_EQ(upperCased(QStringView(u"")), QString());
}

TEST(CaseMapping, AgreesWithIcuOnTheWholeText)
{
    // Letters, Case_Ignorable ASCII and marks, cuts, growing and context-dependent letters,
    // supplementary letters and lone surrogates, in random order.
    std::vector<QString> pieces = {QString(QChar(0xD800)), QString(QChar(0xDC00))};
    for (const char16_t* piece : {u"a", u"Q", u" ", u"'", u".", u":", u"-", u"1", u"\u03A3", u"\u00DF", u"\u0130",
                                  u"\u01C5", u"\u0301", u"\u00AD", u"\U00010400", u"\U00010428", u"\u1E9E", u"\u0390",
                                  u"\u4E2D", u"\u02B0", u"\u00E9", u"\u00C9", u"\u00FF", u"\u00B5", u"\u017F",
                                  u"\u00CC", u"\u0149", u"\u01F0", u"\u0131", u"\u0180", u"\u023F", u"\u00D7",
                                  u"\u00AA", u"\u00A8", u"\u00B4", u"\u0307", u"caf\u00E9 na\u00EFve ", u"\n", u"\r\n"})
        pieces.push_back(u16(piece));
    // A fixed seed makes every failing text reproducible; each round joins up to 39 pieces.
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int i = int(random() % 40); i > 0; --i)
            text += pieces[random() % pieces.size()];
        ASSERT_EQ(lowerCased(text), icuWhole(text, false)) << text.toStdString();
        ASSERT_EQ(upperCased(text), icuWhole(text, true)) << text.toStdString();
        ASSERT_EQ(lowerCased(QStringView(text)), icuWhole(text, false)) << text.toStdString();
        for (const bool upper : {false, true}) {
            QString inPlace = text;
            char16_t* const units = reinterpret_cast<char16_t*>(inPlace.data());
            // The return value is the number of leading units mapped in place. The two assertions
            // after it require that every unit from there on is untouched, and that the stop lies
            // where no context crosses, so ICU on the rest completes the mapping.
            const qsizetype stop = mapCaseInPlaceWhileSimple(units, inPlace.size(), upper);
            ASSERT_EQ(inPlace.sliced(stop), text.sliced(stop)) << text.toStdString();
            ASSERT_EQ(inPlace.first(stop) + icuWhole(text.sliced(stop), upper), icuWhole(text, upper)) << text.toStdString();
        }
    }
}

// The Latin letters mapped without ICU map so in every locale, those whose mappings differ among
// them included, alone and between letters; the common ones are among them.
TEST(CaseMapping, LatinLettersMappedWithoutIcuMapSoInEveryLocale)
{
    // A 16-unit buffer holds one letter between two x's; a failed status yields an empty string,
    // which never equals the one-letter expectation.
    const auto icu = [](const QString& text, bool upper, const char* locale) {
        UChar out[16];
        UErrorCode status = U_ZERO_ERROR;
        const auto* source = reinterpret_cast<const UChar*>(text.utf16());
        const int32_t length = upper ? u_strToUpper(out, 16, source, int32_t(text.size()), locale, &status)
                                     : u_strToLower(out, 16, source, int32_t(text.size()), locale, &status);
        return U_SUCCESS(status) ? QString::fromUtf16(reinterpret_cast<const char16_t*>(out), length) : QString();
    };
    int claimed = 0;
    // 0x80 up to 0x24F is 464 units, each tried in both directions; a missing value leaves that
    // mapping to ICU and is skipped.
    for (char16_t unit = 0x80; unit < 0x250; ++unit) {
        for (const bool upper : {false, true}) {
            const std::optional<char16_t> mapped = localeFreeCaseMapping(unit, upper);
            if (!mapped)
                continue;
            ++claimed;
            for (const char* locale : {"", "en", "tr", "az", "lt", "el", "nl", "de"}) {
                ASSERT_EQ(icu(QString(QChar(unit)), upper, locale), QString(QChar(*mapped)))
                    << std::hex << int(unit) << " " << locale;
                // Placed between two x's, a mapping that depends on its neighbours would show in
                // the middle unit.
                ASSERT_EQ(icu(u"x"_s + QChar(unit) + u"x"_s, upper, locale).sliced(1, 1), QString(QChar(*mapped)))
                    << std::hex << int(unit) << " " << locale;
            }
        }
    }
    // Of the 928 unit-and-direction pairs tried, more than 700 must be claimed.
    EXPECT_GT(claimed, 700);
    for (const char16_t common : std::u16string_view(u"\u00E9\u00C9\u00EF\u00FC\u00F1\u00E7\u0141\u0151\u00FF\u00E5"))
        EXPECT_TRUE(localeFreeCaseMapping(common, true) && localeFreeCaseMapping(common, false)) << int(common);
    // These grow when mapped or have locale-tailored mappings, so at least one direction must be
    // left to ICU.
    for (const char16_t special : {u'\u00DF', u'\u0130', u'\u00CC', u'\u00CD', u'\u0128', u'\u0149', u'\u01F0'})
        EXPECT_FALSE(localeFreeCaseMapping(special, true) && localeFreeCaseMapping(special, false)) << int(special);
}

TEST(CaseMapping, LongStretchesWithoutCutsMapLikeIcu)
{
    // Longer than the stretch ICU is given at once, with no ASCII cut: the stretch is split where
    // no context crosses, and "ß" doubles as it goes.
    QString text;
    // This gives about 1.4 million units. The last round, 524292, is a multiple of 3, so the text
    // ends in Σß.
    for (int i = 0; i < (1 << 19) + 5; ++i)
        text += u16(i % 3 == 0 ? u"\u03A3\u00DF" : u"A\u00C0'");
    // This Σ follows ß at the very end, so lowering must turn it into final ς.
    text += u16(u"\u03A3");
    EXPECT_EQ(lowerCased(text), icuWhole(text, false));
    EXPECT_EQ(upperCased(text), icuWhole(text, true));
    // Apostrophes join words, so the whole text is one word: only its first letter is title-cased,
    // and everything after the first three units maps like plain lowering.
    EXPECT_EQ(capitalized(text), capitalized(text.first(3)) + lowerCased(text.sliced(3)));
}

TEST(CaseMapping, UnchangedTextIsShared)
{
    const QString text = QString::fromUtf8("already lower, 42."); // not a literal: those are never shared
    // Lowering changes nothing here, so the result shares the input's data; raising changes
    // letters and must not share it.
    EXPECT_TRUE(lowerCased(text).isSharedWith(text));
    EXPECT_FALSE(upperCased(text).isSharedWith(text));
}

TEST(CaseMapping, CapitalizedTitleCasesEachWord)
{
    // A hyphen and a blank start a new word, while an apostrophe and a full stop do not; a letter
    // after a digit is raised. ǆ takes its title-case form ǅ, ß becomes Ss, and ﬁ becomes Fi.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"hELLO wORLD", u"Hello World"},
        {u"don't", u"Don't"},
        {u"hello-world e-mail", u"Hello-World E-Mail"},
        {u"3rd x.y", u"3Rd X.y"},
        {u"\u01C6emal \u00DFa \uFB01sh", u"\u01C5emal Ssa Fish"},
        {u"\u039F\u0394\u039F\u03A3 \u03B1\u03A3", u"\u039F\u03B4\u03BF\u03C2 \u0391\u03C2"},
        {u"  \u00E9T\u00C9 \U00010428\U00010400", u"  \u00C9t\u00E9 \U00010400\U00010428"},
        {u"42 !? \U0001F600", u"42 !? \U0001F600"},
        {u"", u""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(capitalized(u16(text)), u16(expected)) << QString::fromUtf16(text).toStdString();
}

TEST(CaseMapping, CapitalizeFirstRaisesTheFirstCharacterOnly)
{
    // Only the first character changes, even when it is ß and grows to SS; a following mark stays,
    // and a leading digit leaves the text as it was.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"\u00E9lan vital", u"\u00C9lan vital"},
        {u"e\u0301x", u"E\u0301x"},
        {u"\u00DFx", u"SSx"},
        {u"1a", u"1a"},
        {u"aBC", u"ABC"},
        {u"", u""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(capitalizeFirst(u16(text)), u16(expected)) << QString::fromUtf16(text).toStdString();
}
