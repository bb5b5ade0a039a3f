/*
 * Checks that canonicalKey gives canonically equivalent texts one key, whether composed,
 * decomposed, with marks in either order or as Hangul jamo. Case, blanks, full-width forms and
 * compatibility forms keep texts apart. Text that is already composed, including a supplementary
 * emoji, comes back as it was.
 */
#include "text/CanonicalKey.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

using namespace quillery;

namespace {

using quillery::test::u16;

} // namespace

TEST(CanonicalKey, CanonicallyEquivalentTextsShareAKey)
{
    const std::pair<const char16_t*, const char16_t*> equal[] = {
        {u"caf\u00E9", u"cafe\u0301"},
        {u"x\u0323\u0301", u"x\u0301\u0323"},          // marks in either order
        {u"\uD55C", u"\u1112\u1161\u11AB"},            // Hangul syllable and its jamo
        {u"\u212B", u"\u00C5"},                        // ANGSTROM SIGN
        {u"long ascii prefix then e\u0301", u"long ascii prefix then \u00E9"},
        {u"", u""},
    };
    for (const auto& [a, b] : equal)
        EXPECT_EQ(canonicalKey(u16(a)), canonicalKey(u16(b))) << QString::fromUtf16(a).toStdString();

    const std::pair<const char16_t*, const char16_t*> different[] = {
        {u"a", u"A"},
        {u"\uFB01", u"fi"},   // compatibility forms stay apart
        {u"a ", u"a"},
        {u"\uFF41", u"a"},
    };
    for (const auto& [a, b] : different)
        EXPECT_NE(canonicalKey(u16(a)), canonicalKey(u16(b))) << QString::fromUtf16(a).toStdString();

    EXPECT_EQ(canonicalKey(u16(u"plain \u00E9\U0001F600")), u16(u"plain \u00E9\U0001F600"));
    // A lone high surrogate is kept as it is, and it does not stop the e plus U+0301 after it from
    // composing to é.
    EXPECT_EQ(canonicalKey(QString(QChar(0xD800)) + u16(u"e\u0301")), QString(QChar(0xD800)) + u16(u"\u00E9"));
}
