#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

// Reproducible documents of about a given size in bytes, for the format benchmarks and for the
// peer tools they are compared with (quillery_bench_inputs writes them to files).
namespace quillery::bench {

class Draw {
public:
    explicit Draw(std::uint32_t seed = 1) : state_(seed) {}
    std::uint32_t operator()()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    template <typename T, std::size_t N>
    const T& from(const T (&choices)[N])
    {
        return choices[(*this)() % N];
    }

private:
    std::uint32_t state_;
};

// Six to fifteen words of the list joined by blanks. decorated(kind) gives a marked-up word for a
// draw of 0 to 11, or the empty text for a plain word.
template <std::size_t N, typename Decorated>
std::string sentence(Draw& draw, const char* const (&words)[N], Decorated decorated)
{
    std::string s;
    for (int i = 0, n = 6 + int(draw() % 10); i < n; ++i) {
        if (i > 0)
            s += ' ';
        std::string word = decorated(draw() % 12);
        s += word.empty() ? std::string(draw.from(words)) : std::move(word);
    }
    return s;
}

// A compact JSON array of small records with integers, doubles, Bools, null, nested containers,
// escapes and non-ASCII text.
inline std::string generatedJson(std::size_t bytes)
{
    static const char* const words[] = {"lorem", "ipsum", "caf\xc3\xa9", "x/y", "na\\\"ive", "42", "\xf0\x9f\x98\x80"};
    std::string text = "[";
    text.reserve(bytes + 256);
    Draw draw;
    for (int id = 0; text.size() < bytes; ++id) {
        if (id > 0)
            text += ',';
        text += "{\"id\":" + std::to_string(id);
        text += ",\"name\":\"" + std::string(draw.from(words)) + ' ' + draw.from(words) + '"';
        text += ",\"price\":" + std::to_string(draw() % 100000) + '.' + std::to_string(draw() % 100);
        text += ",\"active\":" + std::string(draw() % 2 ? "true" : "false");
        text += ",\"tags\":[\"" + std::string(draw.from(words)) + "\",\"t" + std::to_string(draw() % 10) + "\"]";
        text += ",\"meta\":{\"parent\":null,\"scores\":[" + std::to_string(draw() % 1000) + ",-" +
                std::to_string(draw() % 1000) + "],\"empty\":{}}}";
    }
    text += ']';
    return text;
}

// A YAML sequence of records in block style with some flow collections, quoted and plain texts,
// numbers, Bools, null and a folded block scalar now and then.
inline std::string generatedYaml(std::size_t bytes)
{
    static const char* const words[] = {"lorem", "ipsum", "caf\xc3\xa9", "x/y", "\"quoted: text\"", "'single'", "dolor sit"};
    std::string text;
    text.reserve(bytes + 512);
    Draw draw;
    for (int id = 0; text.size() < bytes; ++id) {
        text += "- id: " + std::to_string(id) + '\n';
        text += "  name: " + std::string(draw.from(words)) + '\n';
        text += "  price: " + std::to_string(draw() % 100000) + '.' + std::to_string(draw() % 100) + '\n';
        text += "  active: " + std::string(draw() % 2 ? "true" : "no") + '\n';
        text += "  tags:\n  - " + std::string(draw.from(words)) + "\n  - t" + std::to_string(draw() % 10) + '\n';
        text += "  meta:\n    parent: ~\n    scores: [" + std::to_string(draw() % 1000) + ", -" + std::to_string(draw() % 1000) +
                "]\n    empty: {}\n";
        if (draw() % 8 == 0)
            text += "  note: >\n    folded text that goes\n    on for two lines\n";
    }
    return text;
}

// An HTML document: a head, then sections of headings, paragraphs with inline markup and
// entities, lists, tables, preformatted text, comments and scripts.
inline std::string generatedHtml(std::size_t bytes)
{
    static const char* const words[] = {"lorem", "ipsum", "caf\xc3\xa9", "dolor", "sit &amp; amet", "na\xc3\xafve", "42"};
    std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Generated</title>\n"
                       "<style>body { margin: 0 } p > a { color: red }</style>\n</head>\n<body>\n";
    text.reserve(bytes + 1024);
    Draw draw;
    const auto sentence = [&] {
        return bench::sentence(draw, words, [&](std::uint32_t kind) -> std::string {
            switch (kind) {
            case 0: return "<b>" + std::string(draw.from(words)) + "</b>";
            case 1: return "<a href=\"https://example.com/" + std::to_string(draw() % 1000) + "?a=1&amp;b=2\">" + draw.from(words) + "</a>";
            case 2: return "<code>x &lt; y</code>";
            default: return {};
            }
        });
    };
    for (int section = 0; text.size() < bytes; ++section) {
        text += "<div class=\"section\" id=\"s" + std::to_string(section) + "\">\n  <h2>" + sentence() + "</h2>\n";
        for (int i = 0, n = 1 + int(draw() % 3); i < n; ++i)
            text += "  <p>" + sentence() + "\n  " + sentence() + "</p>\n";
        switch (draw() % 5) {
        case 0:
            text += "  <ul>\n    <li>" + sentence() + "</li>\n    <li>" + sentence() + "\n    <li>" + sentence() + "</ul>\n";
            break;
        case 1:
            text += "  <table>\n    <tr><th>Name</th><th>Value</th></tr>\n    <tr><td>" + std::string(draw.from(words)) +
                    "</td><td>" + std::to_string(draw() % 1000) + "</td></tr>\n  </table>\n";
            break;
        case 2:
            text += "  <pre>  line one\n    line two &lt;tag&gt;\n</pre>\n";
            break;
        case 3:
            text += "  <!-- a comment -->\n  <img src=\"i" + std::to_string(draw() % 100) + ".png\" alt=\"\"><br>\n";
            break;
        default:
            text += "  <script>if (a < b && c > d) { run(" + std::to_string(draw() % 100) + "); }</script>\n";
        }
        text += "</div>\n";
    }
    text += "</body>\n</html>\n";
    return text;
}

// Markdown: headings, paragraphs with emphasis, code spans and links, lists, block quotes, code
// fences and rules.
inline std::string generatedMarkdown(std::size_t bytes)
{
    static const char* const words[] = {"lorem", "ipsum", "caf\xc3\xa9", "dolor", "sit_amet", "na\xc3\xafve", "42", "a < b"};
    std::string text;
    text.reserve(bytes + 512);
    Draw draw;
    const auto sentence = [&] {
        return bench::sentence(draw, words, [&](std::uint32_t kind) -> std::string {
            switch (kind) {
            case 0: return "**" + std::string(draw.from(words)) + "**";
            case 1: return "*" + std::string(draw.from(words)) + "*";
            case 2: return "`code " + std::to_string(draw() % 100) + "`";
            case 3: return "[" + std::string(draw.from(words)) + "](https://example.com/" + std::to_string(draw() % 1000) + ")";
            case 4: return "~~" + std::string(draw.from(words)) + "~~";
            default: return {};
            }
        });
    };
    for (int section = 0; text.size() < bytes; ++section) {
        text += std::string(1 + draw() % 3, '#') + ' ' + sentence() + "\n\n";
        text += sentence() + '\n' + sentence() + "\n\n";
        switch (draw() % 5) {
        case 0: text += "- " + sentence() + "\n  - " + sentence() + "\n12. " + sentence() + "\n\n"; break;
        case 1: text += "> " + sentence() + "\n> " + sentence() + "\n\n"; break;
        case 2: text += "```\nint main() { return 0; }\n```\n\n"; break;
        case 3: text += "***\n\n"; break;
        default: text += "Title\n=====\n\n";
        }
    }
    return text;
}

// A reproducible indented document of about `bytes` bytes: records with attributes (a namespaced
// one among them), entity and character references, non-ASCII text and emoji, mixed content, a
// comment and a CDATA section now and then, and runs of same-named children.
inline std::string generatedXml(std::size_t bytes)
{
    static const char* const words[] = {"lorem", "ipsum", "caf\xc3\xa9", "na\xc3\xafve", "Zo\xc3\xab", "&amp;",
                                        "&lt;tag&gt;", "&#233;t\xc3\xa9", "\xf0\x9f\x98\x80", "x/y", "42", "3.14"};
    std::uint32_t state = 1;
    const auto draw = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const auto word = [&] { return std::string(words[draw() % std::size(words)]); };

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog xmlns:x=\"urn:example:x\">\n";
    text.reserve(bytes + 1024);
    for (int id = 0; text.size() < bytes; ++id) {
        text += "  <record id=\"r" + std::to_string(id) + "\" lang=\"" + (draw() % 2 ? "fr" : "de") +
                "\" x:rank=\"" + std::to_string(draw() % 100) + "\">\n";
        text += "    <title>" + word() + ' ' + word() + " n\xc2\xb0" + std::to_string(id) + "</title>\n";
        text += "    <price currency=\"EUR\" note=\"" + word() + "\">" + std::to_string(draw() % 1000) + '.' +
                std::to_string(draw() % 100) + "</price>\n";
        text += "    <note>" + word() + " <b>" + word() + "</b> and <i>" + word() + "</i> " + word() + "</note>\n";
        text += "    <tags>";
        for (unsigned i = 0, n = 1 + draw() % 4; i < n; ++i)
            text += "<tag>" + word() + "</tag>";
        text += "</tags>\n";
        if (id % 16 == 0)
            text += "    <!-- " + word() + " -->\n    <raw><![CDATA[" + word() + " <not a tag>]]></raw>\n";
        text += "    <empty/>\n  </record>\n";
    }
    return text + "</catalog>\n";
}

// A reproducible CSV text of about `bytes` UTF-8 bytes with a header row: CR LF line ends, quoted
// fields holding the delimiter, doubled quotes and line breaks, empty fields, numbers of several
// forms and non-ASCII text. Every row has the header's six fields.
inline std::string generatedCsv(std::size_t bytes)
{
    static const char* const names[] = {"Ann", "Bj\xc3\xb6rn", "Zo\xc3\xab", "\xe6\x9d\x8e\xe9\x9b\xb7", "Mar\xc3\xad" "a",
                                        "O'Neil", "\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd"};
    static const char* const notes[] = {"\"said \"\"hi\"\"\"", "\"12, Main St\"", "", "plain note",
                                        "\"two\nlines\"", "caf\xc3\xa9 \xf0\x9f\x98\x80", "\"a,b,c\""};
    std::string text = "id,name,age,score,note,city\r\n";
    text.reserve(bytes + 256);
    std::uint32_t state = 7;
    const auto draw = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int id = 0; text.size() < bytes; ++id) {
        text += std::to_string(id) + ',';
        text += names[draw() % std::size(names)];
        text += ',';
        if (draw() % 5 != 0)
            text += std::to_string(int(draw() % 100));
        text += ',';
        char score[32];
        std::snprintf(score, sizeof score, "%.10g,", double(draw() % 100000) / 100.0);
        text += score;
        text += notes[draw() % std::size(notes)];
        text += draw() % 3 == 0 ? ",\r\n" : ",Rome\r\n";
    }
    return text;
}


} // namespace quillery::bench
