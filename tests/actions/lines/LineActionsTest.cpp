/*
 * Checks the line actions Delete Lines, Remove Empty Lines, Remove Line Breaks, Trim Lines and
 * Remove Line Numbers, mostly through case tables. Each case sets options on a fresh action, runs
 * it through test::transformed and compares the result with the expected UTF-16 text, printing the
 * options and input on failure. The last test runs Remove Line Numbers on a worker thread through
 * test::TestRun. It shows that the action's "new" badge changes only when the run's reports are
 * applied, and that the cleared flag then holds for actions made later. Both Remove Line Numbers
 * tests hold a ScopedFlagStore for their whole run.
 */
#include "tests/support/TestActions.h"

#include "engine/ActionFactory.h"
#include "actions/lines/TextActionDeleteLines.h"
#include "actions/lines/TextActionRemoveEmptyLines.h"
#include "actions/lines/TextActionRemoveLineBreaks.h"
#include "actions/lines/TextActionRemoveLineNumbers.h"
#include "actions/lines/TextActionTrimLines.h"
#include "text/CharacterRemoval.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

} // namespace

TEST(DeleteLines, DeletesByTextOrPosition)
{
    using T = DeleteLinesType;
    // These limits show that line counts clamp instead of overflowing: afterLineNumber with kMax
    // keeps all three lines, and firstLineNumber with kMax deletes all of them.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    struct Case {
        T type;
        const char16_t* checkText;
        qint64 lineNumber;
        const char16_t* input;
        const char16_t* expected;
    };
    // As the cases show, firstLineNumber n deletes the first n lines, lastNumberLines n deletes
    // the last n, and afterLineNumber n keeps only the first n. A count of zero or less deletes
    // nothing for the first two but everything for afterLineNumber. A trailing "\n" ends an empty
    // last line, so lastNumberLines 1 on "a\nb\n" leaves "a\nb".
    const Case cases[] = {
        {T::lastNumberLines, u"", 1, u"a\nb\nc", u"a\nb"},
        {T::firstLineNumber, u"", 1, u"a\nb\nc", u"b\nc"},
        {T::afterLineNumber, u"", 1, u"a\nb\nc", u"a"},
        {T::afterLineNumber, u"", 0, u"a\nb\nc", u""},
        {T::afterLineNumber, u"", -3, u"a\nb\nc", u""},
        {T::afterLineNumber, u"", kMax, u"a\nb\nc", u"a\nb\nc"},
        {T::firstLineNumber, u"", 0, u"a\nb\nc", u"a\nb\nc"},
        {T::firstLineNumber, u"", kMin, u"a\nb\nc", u"a\nb\nc"},
        {T::firstLineNumber, u"", kMax, u"a\nb\nc", u""},
        {T::lastNumberLines, u"", 3, u"a\nb\nc", u""},
        {T::lastNumberLines, u"", kMax, u"a\nb\nc", u""},
        {T::lastNumberLines, u"", 0, u"a\nb\nc", u"a\nb\nc"},
        {T::lastNumberLines, u"", kMin, u"a\nb\nc", u"a\nb\nc"},
        {T::lastNumberLines, u"", 1, u"a\nb\n", u"a\nb"},
        // Text tests: case-sensitive, whole characters, canonically equivalent.
        {T::containingText, u"x", 1, u"x1\ny\nz\n", u"y\nz\n"},
        {T::containingText, u"Cat", 1, u"cat\nCat", u"cat"},
        {T::containingText, u"caf\u00E9", 1, u"cafe\u0301\ncafe", u"cafe"},
        {T::containingText, u"e", 1, u"cafe\u0301\ncafe", u"cafe\u0301"},
        {T::startingWithText, u"e", 1, u"e\u0301x\nex", u"e\u0301x"},
        {T::startingWithText, u"a", 1, u"a\r\nb", u"b"},
        {T::notContainingText, u"b", 1, u"abc\nd", u"abc"},
        {T::notStartingWithText, u"#", 1, u"# h\ntext\n#x", u"# h\n#x"},
        // An empty text is found in no line but is a prefix of every line.
        {T::containingText, u"", 1, u"a\nb", u"a\nb"},
        {T::notContainingText, u"", 1, u"a\nb", u""},
        {T::startingWithText, u"", 1, u"a\nb", u""},
        {T::notStartingWithText, u"", 1, u"a\nb", u"a\nb"},
        // An empty input is one empty line, deleted or kept.
        {T::containingText, u"x", 1, u"", u""},
        {T::notContainingText, u"x", 1, u"", u""},
        {T::lastNumberLines, u"", 5, u"", u""},
    };
    for (const Case& c : cases) {
        TextActionDeleteLines action;
        action.setOptions({c.type, u16(c.checkText), c.lineNumber});
        // The type is printed as an int, so a failing case is identified by its enum value.
        EXPECT_EQ(transformed(action, u16(c.input)), u16(c.expected))
            << int(c.type) << " " << QString::fromUtf16(c.checkText).toStdString() << " " << c.lineNumber << " on "
            << QString::fromUtf16(c.input).toStdString();
    }
}

TEST(RemoveEmptyLines, DropsEmptyOrRepeatedEmptyLines)
{
    struct Case {
        bool onlyDouble;
        bool trim;
        const char16_t* input;
        const char16_t* expected;
    };
    // onlyDouble keeps the first empty line of each run and drops the rest: "a\n\n\n\nb\n\n"
    // becomes "a\n\nb\n". With trim, blank lines count as empty, kept lines lose their outer white
    // space, and "\r" is stripped. Without trim, "  " is a kept line.
    const Case cases[] = {
        {false, true, u"a\n\n  \nb", u"a\nb"},
        {true, true, u"a\n\n  \nb", u"a\n\nb"},
        {true, true, u"\na", u"\na"},
        {true, true, u"a\n", u"a\n"},
        {true, true, u"a\n\n\n\nb\n\n", u"a\n\nb\n"},
        {false, false, u"a\n  \n\nb", u"a\n  \nb"},
        {false, true, u"  a\n\tb \u3000", u"a\nb"},
        {false, true, u"a\r\n\r\nb", u"a\nb"},
        {false, true, u"", u""},
        {true, false, u"", u""},
    };
    for (const Case& c : cases) {
        TextActionRemoveEmptyLines action;
        action.setOptions({c.onlyDouble, c.trim});
        EXPECT_EQ(transformed(action, u16(c.input)), u16(c.expected))
            << c.onlyDouble << c.trim << " on " << QString::fromUtf16(c.input).toStdString();
    }
}

TEST(RemoveLineBreaks, JoinsTheNonEmptyLines)
{
    TextActionRemoveLineBreaks action;
    // Empty lines vanish before the rest are joined, so "a\n\nb" gives "ab" and "\n\n" gives an
    // empty string.
    EXPECT_EQ(transformed(action, QStringLiteral("a\n\nb")), QStringLiteral("ab"));
    EXPECT_EQ(transformed(action, QStringLiteral("\n\n")), QString());
    // Only "\n" separates lines here, so the "\r" of "\r\n" stays and the trailing empty line is
    // dropped.
    EXPECT_EQ(transformed(action, QStringLiteral("a\r\nb\n")), QStringLiteral("a\rb"));
    EXPECT_EQ(transformed(action, QString()), QString());
    // The free function gives the same join without an action.
    EXPECT_EQ(removeLineBreaks(QStringLiteral("x\ny")), QStringLiteral("xy"));
}

TEST(TrimLines, TrimsEachSideByItsOwnRule)
{
    struct Case {
        bool left;
        bool right;
        const char16_t* input;
        const char16_t* expected;
    };
    // A line of blanks survives left trimming alone but is emptied by right trimming, because the
    // two sides follow different rules.
    const Case cases[] = {
        {true, true, u"  a  \n\tb\t\n   ", u"a\nb\n"},
        {true, false, u"   ", u"   "},
        {false, true, u"   ", u""},
        {true, true, u"   ", u""},
        {true, false, u"  a  ", u"a  "},
        {false, true, u"  a  ", u"  a"},
        {false, false, u"  a  ", u"  a  "},
        // Left: whole blank characters only; "\r" is no blank.
        {true, false, u"\ra", u"\ra"},
        {true, true, u"\ra", u"a"},
        {true, false, u"\u3000\ta", u"a"},
        {true, false, u" \u0301a", u" \u0301a"},
        // Right: the regex engine's white space, line separators and "\r" included.
        {false, true, u"a \r", u"a"},
        {false, true, u"a\u00A0\u2028", u"a"},
        {false, true, u"a\u200B", u"a\u200B"},
        {true, true, u"a \n", u"a\n"},
        {true, true, u"", u""},
    };
    for (const Case& c : cases) {
        TextActionTrimLines action;
        action.setOptions({c.left, c.right});
        EXPECT_EQ(transformed(action, u16(c.input)), u16(c.expected))
            << c.left << c.right << " on " << QString::fromUtf16(c.input).toStdString();
    }
}

TEST(RemoveLineNumbers, RemovesNumberMarkersAtLineStarts)
{
    // A marker is leading white space, digits and one of ")", ".", ":", "]" or a space. The
    // terminator is removed but what follows stays, so "  12) word" becomes " word". Only the
    // first number goes, so "3.14 pi" keeps "14 pi". Digits with no terminator, or after other
    // text, are left alone.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"  12) word", u" word"},
        {u"3 apples", u"apples"},
        {u"4: x", u" x"},
        {u"5] y\n6.z", u" y\nz"},
        {u"a1. b", u"a1. b"},
        {u"3.14 pi", u"14 pi"},
        {u"12", u"12"},
        {u"1)x\r\n\t2.y\r3]z\u20284:w", u"x\r\ny\rz\u2028w"},
        {u"", u""},
    };
    test::ScopedFlagStore flags;
    TextActionRemoveLineNumbers action;
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(transformed(action, u16(input)), u16(expected)) << QString::fromUtf16(input).toStdString();
    // Equal dictionary sizes show the action writes no fields beyond those of a bare TextAction of
    // its type.
    EXPECT_EQ(action.toDictionary().size(), TextAction(TextActionType::removeLineNumbers, QString()).toDictionary().size());
}

TEST(RemoveLineNumbers, FirstRunClearsTheNewBadgeOnTheMainThread)
{
    test::ScopedFlagStore flags;
    const TextActionPtr action = makeAction(TextActionType::removeLineNumbers);
    // A fresh action starts new and reports options.
    EXPECT_TRUE(action->isNew());
    EXPECT_TRUE(action->hasOptions());
    EXPECT_TRUE(TextActionRemoveLineNumbers::isActionNew());

    test::TestRun run;
    std::thread worker([&] {
        for (const char* line : {"1. a", "2. b"})
            run.transform(*action, QString::fromUtf8(line));
    });
    worker.join();
    // The run only reported the change.
    EXPECT_TRUE(TextActionRemoveLineNumbers::isActionNew());
    EXPECT_TRUE(action->isNew());
    int announcements = 0;
    // The connection is made after the worker finished, so only the announcements from
    // applyReports are counted: one, although two lines were transformed.
    QObject::connect(action.get(), &TextAction::isNewChanged, [&] { ++announcements; });
    run.applyReports();
    EXPECT_EQ(announcements, 1);
    EXPECT_FALSE(TextActionRemoveLineNumbers::isActionNew());
    EXPECT_FALSE(action->isNew());
    // The default of true means a false result proves the flag was written as cleared, not merely
    // absent.
    EXPECT_FALSE(FlagStore::current()->flag(TextActionRemoveLineNumbers::kNewBadge.key(), true));
    // A newly made action reads the cleared flag and starts as not new.
    EXPECT_FALSE(makeAction(TextActionType::removeLineNumbers)->isNew());
}
