/*
 * Checks the extract text action for each extraction type: regex matches, email addresses, links,
 * phone numbers and dates, joined by a separator typed with backslash escapes. Each call builds a
 * fresh action through the extracted helper. Unusable patterns give the empty text, and the new
 * flag is cleared only when a run's reports are applied on the main thread.
 */
#include "tests/support/TestActions.h"

#include "actions/words/TextActionExtractText.h"
#include "engine/ActionFactory.h"
#include "tests/support/Utf16.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

// The default separator is typed as a backslash followed by n, which the action resolves to a line
// feed.
QString extracted(ExtractTextType type, const QString& input, const QString& regex = QString(),
                  const QString& separator = QStringLiteral("\\n"))
{
    TextActionExtractText action;
    action.setOptions({type, regex, separator});
    return transformed(action, input);
}

} // namespace

TEST(ExtractText, PatternMatchesJoinedWithTheResolvedSeparator)
{
    struct Case {
        const char16_t* pattern;
        const char16_t* separator; // as typed
        const char16_t* input;
        const char16_t* expected;
    };
    // The empty pattern matches at offsets 0, 1 and 2 of ab, so three empty matches joined by two
    // separators give two line feeds. A doubled backslash in the separator keeps a backslash and
    // the letter after it.
    const Case cases[] = {
        {u"\\d+", u"\\n", u"a1 b22 \u00FC c333", u"1\n22\n333"},
        {u"^\\w", u"\\n", u"ab\ncd", u"a\nc"},     // "^" at every line start
        {u"", u"\\n", u"ab", u"\n\n"},             // the empty pattern matches empty everywhere
        {u"x", u"\\n", u"abc", u""},
        {u"\\d", u", ", u"1a2", u"1, 2"},
        {u"\\d", u"", u"1a2", u"12"},
        {u"\\d", u"\\n\\t", u"1a2", u"1\n\t2"},
        {u"\\d", u"\\\\n", u"1a2", u"1\\n2"},
        {u"\\d", u"a\\\\nb\\nc", u"12", u"1a\\nb\\nc2"}, // the doubled form switches line feeds off
        {u"\\d", u"\\\\t|\\t", u"12", u"1\\t|\\t2"},
        {u".", u"", u"\U0001F600a", u"\U0001F600a"},
        {u"(\\w)(\\d)", u"-", u"a1 b2", u"a1-b2"},  // the whole match, not its groups
    };
    for (const Case& c : cases)
        EXPECT_EQ(extracted(ExtractTextType::regex, u16(c.input), u16(c.pattern), u16(c.separator)), u16(c.expected))
            << QString::fromUtf16(c.pattern).toStdString() << " / " << QString::fromUtf16(c.separator).toStdString();
}

TEST(ExtractText, UnusablePatternsGiveTheEmptyText)
{
    EXPECT_EQ(extracted(ExtractTextType::regex, QStringLiteral("a(b"), QStringLiteral("(")), QString());
    // A nested quantifier on 28 letters followed by a character that ends every match gives the
    // same empty text as a pattern that does not compile.
    EXPECT_EQ(extracted(ExtractTextType::regex, QString(28, u'a') + u'!', QStringLiteral("(a+)+$")), QString());
}

TEST(ExtractText, EmailAddressesNeedADotAfterTheAt)
{
    const QString input = u16(u"\u00FCber jo.doe@mail.example.com, x@localhost; \u00E9@b.c (a_b-c@d-e.io)\n"
                              u"ß z@z.z.");
    EXPECT_EQ(extracted(ExtractTextType::email, input), QStringLiteral("jo.doe@mail.example.com\na_b-c@d-e.io\nz@z.z"));
    EXPECT_EQ(extracted(ExtractTextType::email, QStringLiteral("no address @ all.")), QString());
}

TEST(ExtractText, DetectorsFindLinksPhoneNumbersAndDates)
{
    const QString input = u16(u"\u00FC see https://example.com/a_(b)). \u00DF www.test.org, \u00E9 me@x.org\n"
                              u"\U0001F600 call (650) 253-0000 \u00E4 on 2024-03-05 or \u00F6 March 5, 2024.");
    // The link detector also returns the email address, and it drops the closing bracket and full
    // stop after a_(b).
    EXPECT_EQ(extracted(ExtractTextType::urls, input, {}, QStringLiteral(" | ")),
              QStringLiteral("https://example.com/a_(b) | www.test.org | me@x.org"));
    EXPECT_EQ(extracted(ExtractTextType::phoneNumbers, input), QStringLiteral("(650) 253-0000"));
    EXPECT_EQ(extracted(ExtractTextType::dates, input), QStringLiteral("2024-03-05\nMarch 5, 2024"));

    // Every type, regex included with pattern \d, finds nothing in a text without digits.
    for (int raw = 0; raw < kExtractTextTypeCount; ++raw)
        EXPECT_EQ(extracted(ExtractTextType(raw), QStringLiteral("nothing here"), QStringLiteral("\\d")), QString()) << raw;
}

TEST(ExtractText, ARunClearsTheNewFlagOnTheMainThread)
{
    test::ScopedFlagStore flags;
    EXPECT_FALSE(TextActionExtractText::isExtractTextActionNew());
    FlagStore::current()->setFlag(TextActionExtractText::kNewBadge.key(), true);
    const TextActionPtr action = makeAction(TextActionType::extractText);
    EXPECT_FALSE(action->isNew()); // a new action does not consult the flag
    action->setIsNew(true);

    test::TestRun run;
    std::thread worker([&] { run.transform(*action, QStringLiteral("1")); });
    worker.join();
    EXPECT_TRUE(TextActionExtractText::isExtractTextActionNew());
    EXPECT_TRUE(action->isNew());
    run.applyReports();
    EXPECT_FALSE(TextActionExtractText::isExtractTextActionNew());
    EXPECT_FALSE(action->isNew());
}
