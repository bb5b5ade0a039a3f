/*
 * Tests the HTML beautifier and the Markdown-to-HTML converter. `beautified` runs beautifyHTML
 * with no output limit and returns the text written, recording a failure when there is none. The
 * layout cases check that the output is reshaped: a lowercased doctype, double-quoted and escaped
 * attributes, implied html, head, body and tbody elements, closed list and table cells, inline
 * content on one line, and whitespace-sensitive elements left as they are. Further tests run very
 * deep input on a thread with a small stack and check that a parse-time limit gives no text and
 * sets timedOut. The Markdown tests check that raw HTML and javascript links are dropped unless
 * keepRawHtml is set.
 */
#include "formats/markup/HTMLBeautifier.h"
#include "formats/markup/MarkdownToHTML.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>

using namespace quillery;
using namespace quillery::markup;

namespace {

std::string beautified(const std::string& html, int indentation)
{
    const BeautifiedHTML result = beautifyHTML(QString::fromStdString(html), {.indentation = indentation}, OutputLimit::none());
    EXPECT_TRUE(result.written.text);
    return result.written.text.value_or(QString()).toStdString();
}

// Reserving the final size up front avoids regrowing for the 100000-piece inputs below.
std::string repeated(const std::string& piece, int count)
{
    std::string text;
    text.reserve(piece.size() * std::size_t(count));
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(HTMLBeautifier, Layout)
{
    const std::string html =
        "<!DOCTYPE html><html><head><meta charset=utf-8><title>T</title></head><body>"
        "<div class=\"a&b\" hidden title='say \"hi\"'><p>Hello <b>big</b>\n   world&nbsp;&amp;&lt;</p>"
        "<!-- note --><pre>\n\nkeep   this\n</pre><script>if (a < b && c) x();</script>"
        "<textarea>\n x</textarea>text after<br>more</div>"
        "<p> a<b> spaced </b>b <img src=x.png alt=\"\"> </p>"
        "<div>  lead <span> x </span>  <div>inner</div> tail </div>"
        "<table><tr><td>a<td>b</table><ul><li>one<li>two <em>three</em></ul>"
        "</body></html>";
    // Note what changes: the & in a quoted attribute becomes &amp;, the single-quoted title is
    // requoted with &quot;, and alt="" becomes a bare alt. The textarea loses its leading newline
    // and the pre keeps its spacing. In a div that mixes text and blocks, each text run gets its
    // own line with the outer spaces trimmed.
    EXPECT_EQ(beautified(html, 2),
              "<!doctype html>\n"
              "<html>\n"
              "  <head>\n"
              "    <meta charset=\"utf-8\">\n"
              "    <title>T</title>\n"
              "  </head>\n"
              "  <body>\n"
              "    <div class=\"a&amp;b\" hidden title=\"say &quot;hi&quot;\">\n"
              "      <p>Hello <b>big</b> world&nbsp;&amp;&lt;</p>\n"
              "      <!-- note -->\n"
              "      <pre>\n"
              "\n"
              "keep   this\n"
              "</pre>\n"
              "      <script>if (a < b && c) x();</script>\n"
              "      <textarea> x</textarea>text after<br>more\n"
              "    </div>\n"
              "    <p>a<b> spaced </b>b <img src=\"x.png\" alt></p>\n"
              "    <div>\n"
              "      lead <span> x </span>\n"
              "      <div>inner</div>\n"
              "      tail\n"
              "    </div>\n"
              "    <table>\n"
              "      <tbody>\n"
              "        <tr>\n"
              "          <td>a</td>\n"
              "          <td>b</td>\n"
              "        </tr>\n"
              "      </tbody>\n"
              "    </table>\n"
              "    <ul>\n"
              "      <li>one</li>\n"
              "      <li>two <em>three</em></li>\n"
              "    </ul>\n"
              "  </body>\n"
              "</html>");
}

TEST(HTMLBeautifier, SkeletonsDoctypesAndForeignContent)
{
    // Input with no tags, even empty input, still gets the full html/head/body skeleton.
    EXPECT_EQ(beautified("Hello", 1), "<html>\n <head></head>\n <body>Hello</body>\n</html>");
    EXPECT_EQ(beautified("", 1), "<html>\n <head></head>\n <body></body>\n</html>");
    // A comment before any element is written above html, with the leading blanks dropped.
    EXPECT_EQ(beautified("  <!-- before -->\n<p>x", 1), "<!-- before -->\n<html>\n <head></head>\n <body>\n  <p>x</p>\n </body>\n</html>");

    // A bare html doctype is rewritten in lowercase, while doctypes with PUBLIC or SYSTEM
    // identifiers are kept verbatim.
    const std::pair<const char*, const char*> doctypes[] = {
        {"<!DOCTYPE html>", "<!doctype html>"},
        {"<!doctype HTML>", "<!doctype html>"},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">"},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">"},
        {"<!DOCTYPE html SYSTEM \"about:legacy-compat\">", "<!DOCTYPE html SYSTEM \"about:legacy-compat\">"},
    };
    for (const auto& [doctype, written] : doctypes)
        EXPECT_EQ(beautified(std::string(doctype) + "<p>x", 2), std::string(written) + "\n<html>\n  <head></head>\n  <body>\n    <p>x</p>\n  </body>\n</html>");

    // SVG keeps the case of names such as viewBox and linearGradient, and its self-closing
    // elements get explicit end tags. The custom element and its attribute are lowercased.
    EXPECT_EQ(beautified("<svg viewBox=\"0 0 1 1\"><foreignObject><p>a</p></foreignObject>"
                         "<path xlink:href=\"#a\" xml:lang=\"en\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"/>"
                         "<linearGradient/></svg><math><mi>x</mi></math><my-Element data-X=1>y</my-Element>",
                         1),
              "<html>\n"
              " <head></head>\n"
              " <body>\n"
              "  <svg viewBox=\"0 0 1 1\">\n"
              "   <foreignObject>\n"
              "    <p>a</p>\n"
              "   </foreignObject>\n"
              "   <path xlink:href=\"#a\" xml:lang=\"en\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"></path>\n"
              "   <linearGradient></linearGradient>\n"
              "  </svg>\n"
              "  <math>\n"
              "   <mi>x</mi>\n"
              "  </math>\n"
              "  <my-element data-x=\"1\">y</my-element>\n"
              " </body>\n"
              "</html>");
}

TEST(HTMLBeautifier, DeepNestingNeedsNoDeepStack)
{
    // Parse, layout and teardown on a thread with a small stack: nothing recurses per level.
    std::string spans;
    std::size_t divsLines = 0;
    std::string divs;
    // QThread::wait() synchronises through Qt's own locks, which ThreadSanitizer cannot see.
    std::promise<void> finished;
    QThread* thread = QThread::create([&] {
        spans = beautified(repeated("<span>", 100000) + "x", 2);
        const std::string deepDivs = beautified(repeated("<div>", 3000) + "x", 2);
        divsLines = std::size_t(std::count(deepDivs.begin(), deepDivs.end(), '\n')) + 1;
        divs = deepDivs.substr(0, 4000);
        // The indentation stops growing at its cap.
        EXPECT_NE(deepDivs.find("\n" + std::string(2 * kMaxIndentLevels, ' ') + "<div>"), std::string::npos);
        EXPECT_EQ(deepDivs.find("\n" + std::string(2 * kMaxIndentLevels + 1, ' ')), std::string::npos);
        finished.set_value();
    });
    // A 256 KiB stack would overflow if parsing, layout or teardown recursed once per level over
    // 100000 spans.
    thread->setStackSize(256 * 1024);
    thread->start();
    // The future is awaited first. thread->wait() then makes sure the thread has finished before
    // it is deleted.
    finished.get_future().wait();
    thread->wait();
    delete thread;
    // Spans are inline, so all 100000 of them, with their text, stay on the body's line.
    EXPECT_EQ(spans, "<html>\n  <head></head>\n  <body>" + repeated("<span>", 100000) + "x" + repeated("</span>", 100000) +
                         "</body>\n</html>");
    // html, head, body and the divs: one line for each opening and closing tag, and one for the
    // innermost div with its text.
    EXPECT_EQ(divsLines, 2u + 1u + 2u + 2u * 2999u + 1u);
    const std::string start = "<html>\n  <head></head>\n  <body>\n    <div>\n      <div>\n        <div>";
    EXPECT_EQ(divs.substr(0, start.size()), start);
}

TEST(HTMLBeautifier, PathologicalNestingEndsAtTheTimeLimit)
{
    // Tens of thousands of nested block elements take the parser time quadratic in their number.
    const QString html = QString::fromStdString(repeated("<div>", 100000));
    // With a 50 ms limit, 100000 nested divs cannot finish parsing. The result is no text and
    // timedOut, and no output limit is reported as passed.
    const BeautifiedHTML result =
        beautifyHTML(html, {.indentation = 2, .parseTimeLimit = std::chrono::milliseconds(50)}, OutputLimit::none());
    EXPECT_FALSE(result.written.text);
    EXPECT_FALSE(result.written.passedLimit);
    EXPECT_TRUE(result.timedOut);
}

TEST(MarkdownToHTML, SafeModeUnlessRawHTMLIsAsked)
{
    const QString markdown = u"# T\n\nSome *text* <b>raw</b> [l](javascript:alert(1))\n\n- a\n- b\n"_qs;
    // In the default mode each raw tag is replaced by an omission comment and the javascript: link
    // gets an empty href. The surrounding Markdown still converts.
    EXPECT_EQ(markdownToHtml(markdown).toStdString(),
              "<h1>T</h1>\n"
              "<p>Some <em>text</em> <!-- raw HTML omitted -->raw<!-- raw HTML omitted --> <a href=\"\">l</a></p>\n"
              "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n");
    EXPECT_EQ(markdownToHtml(markdown, {.keepRawHtml = true}).toStdString(),
              "<h1>T</h1>\n"
              "<p>Some <em>text</em> <b>raw</b> <a href=\"javascript:alert(1)\">l</a></p>\n"
              "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n");
    // A null QString converts to an empty result.
    EXPECT_EQ(markdownToHtml(QString()), QString());
    // toStdString gives UTF-8, so é is C3 A9 and U+1F600 is F0 9F 98 80.
    EXPECT_EQ(markdownToHtml(u"caf\u00E9 \U0001F600"_qs).toStdString(), "<p>caf\xC3\xA9 \xF0\x9F\x98\x80</p>\n");
}
