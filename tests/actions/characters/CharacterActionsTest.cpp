/*
 * Tests three character actions: TextActionRemoveCharacters through a table with one or more cases
 * for each RemoveCharactersType, TextActionRemoveAccents on several scripts together with the
 * clearing of its new-badge flag, and TextActionRemoveMultipleSpaces. Each case builds its QString
 * from a char16_t literal with u16 and runs it through test::transformed, with the expected text
 * as the only check.
 */
#include "tests/support/TestActions.h"

#include "engine/ActionFactory.h"
#include "actions/characters/TextActionRemoveAccents.h"
#include "actions/characters/TextActionRemoveCharacters.h"
#include "actions/characters/TextActionRemoveMultipleSpaces.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

} // namespace

TEST(RemoveCharacters, DeletesByRule)
{
    using T = RemoveCharactersType;
    struct Case {
        T type;
        const char16_t* text; // charactersForDelete or afterBeforeText
        // Only the position types read this; the other cases pass 10, the stored default.
        qint64 position;
        const char16_t* input;
        const char16_t* expected;
    };
    // Worked cases with position 3 on "abcdef\nxy": deleteAfterPosition keeps three characters per
    // line ("abc", "xy"), deleteBeforePosition drops three per line ("def", and an empty line),
    // and lastCharacters drops the last three per line, so "xy" becomes empty and "abc\n" is left.
    const Case cases[] = {
        {T::deleteCharacters, u"ab", 10, u"abcabc", u"cc"},
        {T::deleteCharacters, u"", 10, u"abc", u"abc"},
        // Each listed code point goes on its own, wherever it stands.
        {T::deleteCharacters, u"e\u0301", 10, u"\u00E9 e\u0301 e a\u0301", u"\u00E9   a"},
        {T::removeNonAlphanumeric, u"", 10, u"Hi, you! \U0001F44B #1", u"Hi you  1"},
        {T::removeNonAlphanumeric, u"", 10, u"e\u0301\t\u0663\n", u"e\u0301\t\u0663\n"},
        {T::removeNumeric, u"", 10, u"a1b2\u0663", u"ab\u0663"},
        {T::removeNonNumeric, u"", 10, u"a1b2\n\nc3\u0663", u"12\n\n3"},
        {T::removeTabs, u"", 10, u"a\tb\t", u"ab"},
        {T::removeSpaces, u"", 10, u"a b\u00A0c ", u"ab\u00A0c"},
        {T::removeEmojis, u"", 10, u"I \u2764\uFE0F you \U0001F600", u"I  you "},
        {T::removeEmojis, u"", 10, u"#1\u2122 \u00A9", u"#1\u2122 \u00A9"},
        {T::removeEmojis, u"", 10, u"\U0001F44D\U0001F3FD!", u"!"},
        {T::deleteAfterPosition, u"", 3, u"abcdef\nxy", u"abc\nxy"},
        {T::deleteBeforePosition, u"", 3, u"abcdef\nxy", u"def\n"},
        {T::lastCharacters, u"", 3, u"abcdef\nxy", u"abc\n"},
        // Positions count what a reader sees as one character.
        {T::deleteAfterPosition, u"", 2, u"e\u0301\U0001F468\u200D\U0001F469x", u"e\u0301\U0001F468\u200D\U0001F469"},
        {T::lastCharacters, u"", 1, u"xe\u0301", u"x"},
        {T::deleteBeforePosition, u"", 1, u"\U0001F1EB\U0001F1F7!", u"!"},
        // A negative stored position acts as zero.
        {T::deleteBeforePosition, u"", -2, u"ab\ncd", u"ab\ncd"},
        {T::lastCharacters, u"", -2, u"ab", u"ab"},
        {T::deleteAfterPosition, u"", -2, u"ab\n\ncd", u"\n\n"},
        {T::deleteAfterText, u"--", 10, u"a--b--c\nno", u"a--\nno"},
        {T::deleteAfterText, u"", 10, u"ab\r\n\rab\nab", u"ab\nab\nab"},
        {T::deleteAfterText, u"x", 10, u"a\u2028bx", u"a"},
        {T::deleteBeforeText, u"--", 10, u"a--b--c\nno", u"--b--c\nno"},
        {T::deleteBeforeText, u"", 10, u"abc", u"abc"},
        {T::deleteBeforeText, u"\u00E9", 10, u"cafe\u0301 \u00E9t\u00E9", u"e\u0301 \u00E9t\u00E9"},
        {T::nonASCII, u"", 10, u"na\u00EFve caf\u00E9 \U0001F600", u"nave caf "},
        {T::invisibleUnicodeCharacters, u"", 10, u"a\u00A0b\u200Bc\uFEFF\U000E0020",  u"abc"},
        {T::invisibleUnicodeCharacters, u"", 10, u"\U0001F468\u200D\U0001F469", u"\U0001F468\U0001F469"},
    };
    for (const Case& c : cases) {
        TextActionRemoveCharacters action;
        // The order is type, charactersForDelete, afterBeforeText, position; one text fills both
        // text fields because each type reads at most one of them.
        action.setOptions({c.type, u16(c.text), u16(c.text), c.position});
        EXPECT_EQ(transformed(action, u16(c.input)), u16(c.expected))
            << displayName(c.type).toStdString() << " on " << QString::fromUtf16(c.input).toStdString();
        // Every type must turn empty input into empty output, checked on the same configured
        // action.
        EXPECT_EQ(transformed(action, QString()), QString()) << displayName(c.type).toStdString();
    }
}

TEST(RemoveCharacters, Labels)
{
    EXPECT_EQ(displayName(RemoveCharactersType::deleteCharacters), QStringLiteral("selected characters"));
    EXPECT_EQ(displayName(RemoveCharactersType::invisibleUnicodeCharacters), QStringLiteral("invisible unicode characters"));
    // The last entry of the type list is the last option offered.
    EXPECT_EQ(allRemoveCharactersTypes().back(), RemoveCharactersType::invisibleUnicodeCharacters);
}

TEST(RemoveAccents, DropsDiacriticMarksOnly)
{
    // Only combining marks go: letters without a decomposition such as ß, ø, ł and Đ stay, and the
    // Greek accented letter loses its tonos.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Cr\u00E8me Br\u00FBl\u00E9e, se\u00F1or, \u00C5ngstr\u00F6m", u"Creme Brulee, senor, Angstrom"},
        {u"cafe\u0301 \u212B", u"cafe A"},
        {u"Ti\u1EBFng Vi\u1EC7t", u"Tieng Viet"},
        {u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03B1"},
        {u"stra\u00DFe \u00F8 \u0142 \u0110", u"stra\u00DFe \u00F8 \u0142 \u0110"},
        // Composed Hangul stays composed; nothing without a mark is touched, not even its form.
        {u"\uD55C\uAD6D\uC5B4 \u1100\u1161 \uF900", u"\uD55C\uAD6D\uC5B4 \u1100\u1161 \uF900"},
        {u"\u2764\uFE0F 1\uFE0F\u20E3 \u0915\u094D\u0937", u"\u2764\uFE0F 1\uFE0F\u20E3 \u0915\u094D\u0937"},
        {u"a\nb\r\n", u"a\nb\r\n"},
        {u"", u""},
    };
    test::ScopedFlagStore flags;
    TextActionRemoveAccents action;
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(transformed(action, u16(input)), u16(expected)) << QString::fromUtf16(input).toStdString();
}

TEST(RemoveAccents, RunClearsTheNewFlagOnTheMainThread)
{
    test::ScopedFlagStore flags;
    const TextActionPtr action = makeAction(TextActionType::removeAccents);
    // The factory-made action reports itself as not new and has no options, yet the class-wide
    // flag below is still set.
    EXPECT_FALSE(action->isNew());
    EXPECT_FALSE(action->hasOptions());
    EXPECT_TRUE(TextActionRemoveAccents::isTextActionRemoveAccentsNew());

    test::TestRun run;
    // A run on a worker thread only records reports; the flag stays set until applyReports runs on
    // this, the main, thread.
    std::thread worker([&] { run.transform(*action, QStringLiteral("\u00E9")); });
    worker.join();
    EXPECT_TRUE(TextActionRemoveAccents::isTextActionRemoveAccentsNew());
    run.applyReports();
    EXPECT_FALSE(TextActionRemoveAccents::isTextActionRemoveAccentsNew());
    // After clearing, the stored flag reads false even when asked with true as its default.
    EXPECT_FALSE(FlagStore::current()->flag(TextActionRemoveAccents::kNewBadge.key(), true));
}

TEST(RemoveMultipleSpaces, ShrinksRunsOfSpacesOnly)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a    b", u"a b"},
        {u"a     b", u"a b"},
        {u"  lead", u" lead"},
        {u"trail  \nx  y", u"trail \nx y"},
        {u"a\t\tb", u"a\t\tb"},
        {u"a \u00A0 b", u"a \u00A0 b"},
        {u"a b", u"a b"},
        {u"", u""},
    };
    TextActionRemoveMultipleSpaces action;
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(transformed(action, u16(input)), u16(expected)) << QString::fromUtf16(input).toStdString();
}
