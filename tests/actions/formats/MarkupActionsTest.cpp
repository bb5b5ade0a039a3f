#include "tests/support/TestActions.h"

#include "actions/formats/TextActionHTMLBeautify.h"
#include "actions/formats/TextActionMarkdownToHtml.h"
#include "actions/formats/TextActionRemoveHTML.h"
#include "actions/formats/TextActionRemoveMarkdown.h"
#include "base/ParallelWork.h"
#include "engine/ActionFactory.h"
#include "text/CharacterSets.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"
#include "tests/support/CapturedMessages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace quillery;
using test::transformed;

namespace {

std::string run(TextAction& action, const std::u16string& text)
{
    return transformed(action, QString::fromStdU16String(text)).toStdString();
}

std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Runs the action once on a worker thread and checks that its "new" flag is cleared only when the
// main thread handles the posted change.
void expectFlagClearedOnMainThread(TextActionType type, const QString& key, bool newAtCreation)
{
    test::ScopedFlagStore flags;
    const TextActionPtr action = makeAction(type);
    EXPECT_EQ(action->isNew(), newAtCreation);
    test::TestRun run;
    std::thread worker([&] { (void)run.transform(*action, QStringLiteral("<p>x</p>")); });
    worker.join();
    EXPECT_TRUE(FlagStore::current()->flag(key, true));
    EXPECT_EQ(action->isNew(), newAtCreation);
    run.applyReports();
    EXPECT_FALSE(FlagStore::current()->flag(key, true));
    EXPECT_FALSE(action->isNew());
    EXPECT_FALSE(makeAction(type)->isNew());
}

} // namespace

TEST(BeautifyHTML, IndentsByTwoAndUpperCasesThePlainDoctype)
{
    TextActionHTMLBeautify action;
    const std::pair<const char*, const char*> cases[] = {
        {"<!doctype html><title>T</title><p>a<p>b",
         "<!DOCTYPE html>\n<html>\n  <head>\n    <title>T</title>\n  </head>\n  <body>\n    <p>a</p>\n    <p>b</p>\n  </body>\n</html>"},
        {"<!DOCTYPE html>", "<!DOCTYPE html>\n<html>\n  <head></head>\n  <body></body>\n</html>"},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
         "<html>\n  <head></head>\n  <body></body>\n</html>"},
        // Only the exact doctype is replaced, not the same letters in text.
        {"<!DOCTYPE svg><p>&lt;!doctype html&gt;</p>",
         "<!doctype svg>\n<html>\n  <head></head>\n  <body>\n    <p>&lt;!doctype html&gt;</p>\n  </body>\n</html>"},
        {"Just text", "<html>\n  <head></head>\n  <body>Just text</body>\n</html>"},
    };
    for (const auto& [html, expected] : cases)
        EXPECT_EQ(TextActionHTMLBeautify::beautify(QString::fromUtf8(html), test::sharedRunContext()).toStdString(), expected) << html;
    EXPECT_FALSE(action.hasOptions());
    EXPECT_FALSE(action.showDetails());
}

TEST(MarkdownToHtml, ConvertsTheFirstTenThousandCharacters)
{
    TextActionMarkdownToHtml action;
    EXPECT_FALSE(action.hasOptions());
    EXPECT_EQ(run(action, u"# Title\n\nSome *text* <b>raw</b>\n\n- item\n"),
              "<html>\n <head></head>\n <body>\n  <h1>Title</h1>\n"
              "  <p>\n   Some <em>text</em>\n   <!-- raw HTML omitted -->\n   raw\n   <!-- raw HTML omitted -->\n  </p>\n"
              "  <ul>\n   <li>item</li>\n  </ul>\n </body>\n</html>");
    EXPECT_EQ(run(action, u""), "<html>\n <head></head>\n <body></body>\n</html>");

    // 9,999 letters and one emoji of five code points make 10,000 characters.
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::u16string limit = std::u16string(9999, u'a') + family;
    const std::string limitUtf8 = QString::fromStdU16String(limit).toStdString();
    const std::string wrapped = "<html>\n <head></head>\n <body>\n  <p>%</p>\n </body>\n</html>";
    const auto page = [&](const std::string& paragraph) {
        std::string text = wrapped;
        return text.replace(text.find('%'), 1, paragraph);
    };
    EXPECT_EQ(run(action, limit), page(limitUtf8));
    EXPECT_EQ(run(action, limit + u"b"), page(limitUtf8 + "..."));
    EXPECT_EQ(run(action, limit + std::u16string(1'000'000, u'b')), page(limitUtf8 + "..."));
}

TEST(StripHTML, RemovesElementsAndTagsThenTidiesLines)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u""},
        {u"<STYLE type=\"text/css\">p { color: red }</Style>Text", u"Text"},
        {u"<p>one</p>\n<style>\na {}\n</style>\n<script src=x>\nrun();\n</script>\n<p>two</p>", u"one\ntwo"},
        {u"<style>a</style>kept<style>b</style>", u"kept"},
        // "ſ" folds to "s" under the patterns' case folding.
        {u"<\u017Ftyle>x</\u017FTYLE>after", u"after"},
        {u"<script>no end\nstays", u"no end\nstays"},
        {u"a < b and c > d", u"a  d"},
        {u"<a title=\"1 > 0\">link</a>", u"0\">link"},
        {u"<ul>\n  <li>one</li>\n\n  <li>two</li>\n</ul>\n", u"one\ntwo"},
        {u"<p>a</p>\r\n<p>b</p>\r\n", u"a\nb"},
        {u"<!-- c --><!DOCTYPE html>&amp; &lt;x&gt; &nbsp;", u"&amp; &lt;x&gt; &nbsp;"},
    };
    test::ScopedFlagStore flags;
    TextActionRemoveHTML action;
    for (const auto& [html, text] : cases)
        EXPECT_EQ(run(action, html), QString::fromUtf16(text).toStdString()) << QString::fromUtf16(html).toStdString();

    // Openings without a closing tag, and "<" without a later ">", cost no more than a pass each.
    EXPECT_EQ(run(action, QString::fromStdString(repeated("<style>", 100000) + "x").toStdU16String()), "x");
    EXPECT_EQ(run(action, QString::fromStdString("<b>x</b>" + repeated("a < b ", 100000)).toStdU16String()),
              "x" + repeated("a < b ", 100000).substr(0, 600000 - 1));
}

// Strip HTML finds elements and tags by hand and tidies the lines in one pass, a large text in pieces
// on several threads: on texts of every shape, drawn from pieces that make and break elements and
// tags, whole or cut into pieces of a few units, it gives what the three patterns replaced one after
// the other, then the lines trimmed twice with the empty ones dropped, give.
TEST(StripHTML, GivesWhatThePatternsGive)
{
    std::vector<UserRegex> patterns;
    for (const char* pattern : {R"(<style[^>]*>[\s\S]*?</style>)", R"(<script[^>]*>[\s\S]*?</script>)", "<[^>]*>"})
        patterns.push_back(*UserRegex::compile(QString::fromLatin1(pattern), UREGEX_CASE_INSENSITIVE | UREGEX_MULTILINE));
    const auto byPatterns = [&](const QString& html) {
        QString text = html;
        for (const UserRegex& regex : patterns)
            text = *replaceAllMatches(regex, text, ReplacementTemplate(QStringView(), regex.groupCount()));
        for (int pass = 0; pass < 2; ++pass) {
            QStringList lines;
            for (const QString& line : text.split(u'\n')) {
                const QStringView trimmed = trimWhitespacesAndNewlines(line);
                if (pass == 0 || !trimmed.isEmpty())
                    lines << trimmed.toString();
            }
            text = lines.join(u'\n');
        }
        return text;
    };
    const std::vector<QString> pieces{
        u"<style>"_qs, u"</style>"_qs, u"<STYLE type=\"a>b\">"_qs, u"</StYlE>"_qs, u"<script>"_qs, u"</SCRIPT>"_qs,
        u"<script src=x>"_qs, u"</script >"_qs, u"<b>"_qs, u"</b>"_qs, u"<a href=\"1 > 0\">"_qs, u"<"_qs, u">"_qs, u"</"_qs,
        u"<!-- c -->"_qs, u"<s"_qs, u"<sty"_qs, u"</scr"_qs, u"text"_qs, u"café"_qs, u"straße"_qs, u"😀"_qs, u"e\u0301"_qs,
        u" "_qs, u"  "_qs, u"\t"_qs, u"\n"_qs, u"\n\n"_qs, u"\r\n"_qs, u"\u2028"_qs, u"\u00A0"_qs, u"&amp;"_qs,
        u"<é>"_qs, u"</é"_qs, u"<😀>"_qs,
        // Last, those that the patterns' case folding takes to ASCII letters ("K" to "k", "ſ" to "s",
        // "ﬆ" to "st"); half the texts go without the last three, which only the patterns decide.
        u"<\u212A>"_qs, u"<ſtyle>"_qs, u"</ſcript>"_qs, u"<\uFB06yle>"_qs,
    };
    std::vector<QString> texts{QString(), u"one long line <b>with</b> tags "_qs.repeated(500),
                               u"<p>\n\n  line\r\n\t<style>\na\n</style>\n<script>\nb\n</script>\n"_qs};
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        QString text;
        for (int n = int(random() % 60); n > 0; --n)
            text += pieces[random() % (pieces.size() - (i % 2 == 0 ? 3 : 0))];
        texts.push_back(text);
    }
    test::ScopedFlagStore flags;
    TextActionRemoveHTML action;
    for (const qsizetype pieceUnits : {0, 8}) {
        setParallelPieceThreshold(pieceUnits);
        for (const QString& text : texts)
            ASSERT_EQ(transformed(action, text), byPatterns(text)) << pieceUnits << ": " << text.toStdString();
    }
    setParallelPieceThreshold(0);

    // Where a pattern decides and runs out of time, the text comes back whole, the style elements
    // found by hand included.
    const QString slow = u"<style>s</style></script><ſcript>"_qs + u"<script>"_qs.repeated(5000);
    EXPECT_TRUE(transformed(action, slow) == slow);
}

TEST(RemoveMarkdown, RemovesMarksGroupByGroup)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"# Title", u"Title"},
        {u"## Title ##", u"Title"},
        {u"A# and B#", u"Aand B"},
        {u"# # x  \t#", u"x"},
        {u"Title\n====", u"Title\n"},
        {u"  - item\n12. item", u"item\nitem"},
        {u"***\n\n\nnext", u"next"},
        {u"**bold** *it* ~~del~~ _under_ snake_case_name", u"bold it del under snake_case_name"},
        {u"`code` here", u"code` here"},
        {u"> quote\ntext", u"quote\ntext"},
        // The last fence has no line feed; the code rule then takes two of its backticks.
        {u"```\ncode\n```", u"code\n`"},
        {u"intro ~~~ rest\nnext", u"intro next"},
        {u"# T\r\n- a", u"T\r\na"},
    };
    test::ScopedFlagStore flags;
    TextActionRemoveMarkdown action;
    for (const auto& [markdown, text] : cases)
        EXPECT_EQ(run(action, markdown), QString::fromUtf16(text).toStdString()) << QString::fromUtf16(markdown).toStdString();

    // Each option gates its own rules.
    TextActionRemoveMarkdownOptions onlyHeaders{true, false, false, false, false, false};
    action.setOptions(onlyHeaders);
    EXPECT_EQ(run(action, u"# T\n- *a*\n> q"), "T\n- *a*\n> q");
    action.setOptions({false, false, false, false, false, false});
    const std::u16string all = u"# T\n===\n- a\n***\n> q\n```\nx\n**b** _c_ `d`";
    EXPECT_EQ(run(action, all), QString::fromStdU16String(all).toStdString());

    // On a megabyte of "*" on one line the rules' backtracking outgrows the engine's stack at once:
    // the text comes back as it was.
    action.setOptions({});
    EXPECT_EQ(run(action, std::u16string(1 << 20, u'*')), std::string(1 << 20, '*'));
}

// Remove Markdown runs the rules that stay within lines only on the lines that hold their mark, and
// a large text in pieces scanned on several threads: on texts of every shape, drawn from pieces that
// make and break marks across line ends, whole or cut into pieces of a few units, it gives what
// every rule run over the whole text gives.
TEST(RemoveMarkdown, GivesWhatThePatternsOverTheWholeTextGive)
{
    const std::pair<const char16_t*, const char16_t*> rules[] = {
        {u"(?:\\G|(?<![ \t]))[ \t]*+#{1,6}[ \t]*+( (.+))?", u""}, {u"^[=\\-]{2,}\\s*$", u""},
        {u"^([ \t]*+)([\\*\\-\\+]|\\d+\\.)\\s", u""}, {u"^(-\\s*?|\\*\\s*?|_\\s*?){3,}\\s*", u""}, {u"~{3}.*\n", u""},
        {u"`{3}.*\n", u""}, {u"~~", u""}, {u"([\\*]+)(\\S)(.*?\\S)??\\1", u"$2$3"}, {u"([\\`]+)(\\S)", u"$2"},
        {u"(^|\\W)([_]+)(\\S)(.*?\\S)??\\2($|\\W)", u"$1$3$4$5"}, {u"^(\n)?\\s{0,3}>\\s?", u"$1"},
    };
    std::vector<std::pair<UserRegex, ReplacementTemplate>> patterns;
    for (const auto& [pattern, replacement] : rules) {
        const std::optional<UserRegex> regex = UserRegex::compile(QString::fromUtf16(pattern), UREGEX_MULTILINE);
        patterns.emplace_back(*regex, ReplacementTemplate(QStringView(replacement), regex->groupCount()));
    }
    const auto byPatterns = [&](QString text) {
        for (const auto& [regex, replacement] : patterns)
            text = *replaceAllMatches(regex, text, replacement);
        return text;
    };
    const std::vector<QString> pieces{
        u"# "_qs, u"## "_qs, u"#"_qs, u" # "_qs, u"\t#"_qs, u"==="_qs, u"---"_qs, u"- "_qs, u"* "_qs, u"12. "_qs, u"***"_qs,
        u"~~~"_qs, u"```"_qs, u"~~"_qs, u"**"_qs, u"*"_qs, u"`"_qs, u"_"_qs, u"__"_qs, u"> "_qs, u">"_qs, u"word"_qs,
        u"café"_qs, u"straße"_qs, u"😀"_qs, u"e\u0301"_qs, u" "_qs, u"   "_qs, u"\t"_qs, u"\n"_qs, u"\n\n"_qs,
        u"\r\n"_qs, u"\u2028"_qs, u"snake_case"_qs, u"[link](x)"_qs, u"\nWord"_qs, u"\nß"_qs, u"-\n"_qs, u"_\n"_qs,
        u">\n"_qs, u"==\n"_qs, u"\r"_qs, u"\u0085"_qs, u"😀_"_qs, u"\u00A0"_qs, u"``😀"_qs,
    };
    std::vector<QString> texts{QString(), u"one long line with **marks** and `code` # and ~~x~~ "_qs.repeated(300)};
    std::mt19937 random(11);
    for (int i = 0; i < 1000; ++i) {
        QString text;
        for (int n = int(random() % 50); n > 0; --n)
            text += pieces[random() % pieces.size()];
        texts.push_back(text);
    }
    test::ScopedFlagStore flags;
    TextActionRemoveMarkdown action;
    for (const qsizetype pieceUnits : {0, 8}) {
        setParallelPieceThreshold(pieceUnits);
        for (const QString& text : texts)
            ASSERT_EQ(transformed(action, text), byPatterns(text)) << pieceUnits << ": " << text.toStdString();
    }
    setParallelPieceThreshold(0);
}

// Long runs of blanks around a mark are taken once, not again from every blank: a thousand lines
// of 4,000 blanks are stripped in one pass instead of running out of time and coming back as they
// were.
TEST(RemoveMarkdown, LongRunsOfBlanksAreStripped)
{
    const std::u16string blanks(4000, u' ');
    const std::u16string tabs(4000, u'\t');
    const std::pair<std::u16string, std::u16string> cases[] = {
        {blanks + u"- a", u"a"},
        {tabs + u"12. a", u"a"},
        {blanks + u"## a", u"a"},
        {blanks + u"a" + tabs + u"#" + blanks + u"b", blanks + u"ab"},
        {blanks + u"a", blanks + u"a"},
    };
    const auto lines = [](const std::u16string& line) {
        std::u16string text;
        for (int i = 0; i < 1000; ++i)
            text += (i > 0 ? u"\n" : u"") + line;
        return text;
    };
    test::ScopedFlagStore flags;
    TextActionRemoveMarkdown action;
    for (const auto& [line, stripped] : cases)
        EXPECT_EQ(run(action, lines(line)), QString::fromStdU16String(lines(stripped)).toStdString())
            << QString::fromStdU16String(line).trimmed().toStdString();
}

// The logs of the patterns' matches are working memory: past a lowered limit the text comes back as
// it was and the step says why; a text whose logs fit is stripped as with the default. Strip HTML
// logs only where its patterns decide (here for the "<ſ" that may fold to a style element).
TEST(FormatActions, MatchLogsPastTheWorkingMemoryLeaveTheInput)
{
    constexpr qint64 kLimit = qint64(16) << 10;
    test::TestRun run;
    const QString markdown = QStringLiteral("**a** _b_ ~~c~~\n");
    const QString html = QStringLiteral("<style>a</style>\n");
    const QString folded = QString::fromUtf16(u"<\u017F>\n");
    for (const int copies : {20'000, 100}) {
        const bool refused = copies > 100;
        const QString markdownText = markdown.repeated(copies);
        const QString htmlText = folded + html.repeated(copies);
        const auto limitReached = [&run] {
            const std::optional<LimitReached> reached = run.context().takeLimitReached();
            return reached ? std::optional(reached->limit) : std::nullopt;
        };
        const std::optional<StepLimit> expected = refused ? std::optional(StepLimit::workingMemory) : std::nullopt;
        const QString withoutMarkdown =
            TextActionRemoveMarkdown::withoutMarkdown(markdownText, {}, run.context(), kLimit);
        EXPECT_EQ(withoutMarkdown == markdownText, refused);
        EXPECT_EQ(limitReached(), expected);
        const QString withoutHTML = TextActionRemoveHTML::stripHTML(QString(htmlText), run.context(), kLimit);
        EXPECT_EQ(withoutHTML == htmlText, refused);
        EXPECT_EQ(limitReached(), expected);
        if (!refused) {
            EXPECT_EQ(withoutMarkdown, TextActionRemoveMarkdown::withoutMarkdown(markdownText, {}, run.context()));
            EXPECT_EQ(withoutHTML, TextActionRemoveHTML::stripHTML(QString(htmlText), run.context()));
        }
    }
}

TEST(FormatActions, NewFlagsAreClearedOnTheMainThread)
{
    expectFlagClearedOnMainThread(TextActionType::htmlBeautify, TextActionHTMLBeautify::kNewBadge.key(), false);
    expectFlagClearedOnMainThread(TextActionType::removeHTML, TextActionRemoveHTML::kNewBadge.key(), false);
    expectFlagClearedOnMainThread(TextActionType::removeMarkdown, TextActionRemoveMarkdown::kNewBadge.key(), true);
}
