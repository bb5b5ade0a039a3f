/*
 * Checks word filtering for each filter type, with canonically equal accents, emoji,
 * whitespace-only input and an empty check text. A removed word takes the separators before it
 * with it.
 */
#include "tests/support/TestActions.h"

#include "actions/words/TextActionFilterWords.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

} // namespace

TEST(FilterWords, DeletesWordsWithTheSeparatorsBeforeThem)
{
    using T = FilterWordsType;
    struct Case {
        T type;
        const char16_t* checkText;
        const char16_t* input;
        const char16_t* expected;
    };
    // In This is fine, both This and is contain is, and is goes with the space before it, leaving
    // the space before fine. In b a, the first word has no separator before it, so the space after
    // it stays.
    const Case cases[] = {
        {T::containingText, u"is", u"This is fine", u" fine"},
        {T::startingWithText, u"b", u"a b c", u"a c"},
        {T::startingWithText, u"b", u"b a", u" a"},
        {T::notContainingText, u"a", u"cat dog bat\nmat  pot  ", u"cat bat\nmat  "},
        {T::notStartingWithText, u"c", u"cat\tdog\u2003cow\r\n", u"cat\u2003cow\r\n"},
        {T::startingWithText, u"A", u"apple Apple", u"apple"},
        {T::containingText, u"\u00E9", u"caf\u00E9 cafe\u0301 cafe", u" cafe"},  // canonically equal
        {T::containingText, u"e", u"caf\u00E9 cafe\u0301 bee", u"caf\u00E9 cafe\u0301"}, // "e" is not inside "é"
        {T::containingText, u"\U0001F600", u"a\U0001F600b c \U0001F600", u" c"},
        {T::containingText, u"x", u"", u""},
        {T::containingText, u"x", u"\n\n", u"\n\n"},
        {T::notContainingText, u"x", u"  \t ", u"  \t "},
        // An empty check text is in no word and starts every word.
        {T::containingText, u"", u" a  b ", u" a  b "},
        {T::startingWithText, u"", u" a  b \nc", u" \n"},
        {T::notContainingText, u"", u" a  b ", u" "},
        {T::notStartingWithText, u"", u" a  b ", u" a  b "},
    };
    // A fresh action per case keeps the options of one row from carrying into the next.
    for (const Case& c : cases) {
        TextActionFilterWords action;
        action.setOptions({c.type, u16(c.checkText)});
        EXPECT_EQ(transformed(action, u16(c.input)), u16(c.expected))
            << int(c.type) << " " << QString::fromUtf16(c.checkText).toStdString() << ": "
            << QString::fromUtf16(c.input).toStdString();
    }
}
