/*
 * Writes a parsed Gumbo document back as indented HTML text. A first pass, multiLineElements,
 * marks every element that cannot be written on one line. The Serializer then walks the tree with
 * blockContent, giving each child of a multi-line element its own indented line, and hands
 * one-line content to inlineNode, which writes it into the current line. Both walks keep explicit
 * stacks rather than recursing, so deep nesting cannot overflow the call stack. Each line start is
 * checked against the output limit, counted in UTF-16 units, and the walk stops at the first line
 * that would pass it.
 */
#include "formats/markup/HTMLSerializer.h"

#include "base/Utf8.h"

#include <QByteArrayView>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillery::markup {

namespace {

using TagSet = std::array<bool, GUMBO_TAG_LAST + 1>;

// Builds a lookup table indexed by GumboTag, so each membership test in the sets below is a single
// array read.
constexpr TagSet tagSet(std::initializer_list<GumboTag> tags)
{
    TagSet set{};
    for (GumboTag tag : tags)
        set[tag] = true;
    return set;
}

// Elements that may stay on the line of their parent's text.
constexpr TagSet kPhrasing = tagSet({
    GUMBO_TAG_A, GUMBO_TAG_ABBR, GUMBO_TAG_B, GUMBO_TAG_BDI, GUMBO_TAG_BDO, GUMBO_TAG_BR, GUMBO_TAG_BUTTON,
    GUMBO_TAG_CITE, GUMBO_TAG_CODE, GUMBO_TAG_DATA, GUMBO_TAG_DEL, GUMBO_TAG_DFN, GUMBO_TAG_EM, GUMBO_TAG_FONT,
    GUMBO_TAG_I, GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_INS, GUMBO_TAG_KBD, GUMBO_TAG_LABEL, GUMBO_TAG_MARK,
    GUMBO_TAG_Q, GUMBO_TAG_S, GUMBO_TAG_SAMP, GUMBO_TAG_SMALL, GUMBO_TAG_SPAN, GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG,
    GUMBO_TAG_SUB, GUMBO_TAG_SUP, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TIME, GUMBO_TAG_TT, GUMBO_TAG_U, GUMBO_TAG_VAR,
    GUMBO_TAG_WBR,
});

// Void elements: their start tag is written, and no content or end tag follows.
constexpr TagSet kVoid = tagSet({
    GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR, GUMBO_TAG_COL,
    GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR, GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN,
    GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR,
});

// Their text is the source text, not decoded, so it is written without escapes.
constexpr TagSet kRawText = tagSet({
    GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES,
    GUMBO_TAG_PLAINTEXT,
});

// Their white space is content.
constexpr TagSet kVerbatim = tagSet({
    GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_TEXTAREA, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP,
    GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES, GUMBO_TAG_PLAINTEXT,
});

// The parser drops a line feed right after their start tag, so one there must be doubled.
constexpr TagSet kDropsLeadingLineFeed = tagSet({GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_TEXTAREA});

// Template nodes count as elements; both kinds keep their tag and children in v.element.
bool isElement(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE; }

bool isText(const GumboNode* node)
{
    // White-space and CDATA nodes count as text, so they can join a run of inline content.
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

bool htmlElementIn(const TagSet& set, const GumboNode* node)
{
    // Only HTML-namespace elements belong to the sets, so an element of another namespace whose
    // tag id matches is not a member.
    return isElement(node) && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML && set[node->v.element.tag];
}

const GumboVector& childrenOf(const GumboNode* node)
{
    // Any node other than the document is read as an element; the callers pass only the document
    // or elements.
    return node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
}

// Gumbo vectors hold untyped pointers; callers keep i below the vector's length.
const GumboNode* childAt(const GumboVector& children, unsigned i) { return static_cast<const GumboNode*>(children.data[i]); }

bool isHtmlWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Elements that cannot stay on one line: those holding a comment, or an element that is not
// phrasing or not on one line itself. Found bottom-up, without recursion.
std::unordered_set<const GumboNode*> multiLineElements(const GumboNode* document)
{
    // One frame per open element: the next child to visit, and whether the element can still stay
    // on one line.
    struct Visit {
        const GumboNode* node;
        unsigned next;
        bool oneLine;
    };
    std::unordered_set<const GumboNode*> multiLine;
    // The walk starts at the document, and each element starts as one-line until a child shows
    // otherwise.
    std::vector<Visit> stack{{document, 0, true}};
    while (!stack.empty()) {
        Visit& visit = stack.back();
        const GumboVector& children = childrenOf(visit.node);
        // A child element is pushed and finished before its parent continues. Text leaves oneLine
        // as it is, and a comment clears it.
        if (visit.next < children.length) {
            const GumboNode* child = childAt(children, visit.next++);
            if (isElement(child))
                stack.push_back({child, 0, true});
            else if (child->type == GUMBO_NODE_COMMENT)
                visit.oneLine = false;
            continue;
        }
        const GumboNode* node = visit.node;
        const bool oneLine = visit.oneLine;
        // The node and flag are copied out first, because visit refers into the vector and dangles
        // after pop_back.
        stack.pop_back();
        if (!oneLine)
            multiLine.insert(node);
        // A parent stays one-line only when this child is a phrasing element that is one-line
        // itself. For example, p holding em holding text keeps both on one line, while p holding
        // div marks p multi-line.
        if (!stack.empty() && !(oneLine && htmlElementIn(kPhrasing, node)))
            stack.back().oneLine = false;
    }
    return multiLine;
}

class Serializer {
public:
    // A negative indentation counts as zero. The multi-line set is computed once, for the whole
    // tree, before anything is written.
    Serializer(const GumboNode* document, int indentation, OutputLimit limit)
        : multiLine_(multiLineElements(document)), indentation_(std::max(indentation, 0)), limit_(limit)
    {
    }

    LimitedText<std::string> write(const GumboNode* document)
    {
        // The doctype comes first, then the document's children at depth 0, since the document
        // frame has depth -1.
        doctype(document->v.document);
        blockContent(document);
        // passedLimit_ means a line start was refused. The withinLimit(0) check also counts text
        // written after the last line start, such as a final end tag.
        if (passedLimit_ || !withinLimit(0))
            return LimitedText<std::string>::overLimit();
        // Leading and trailing white space is trimmed. A text that is all white space gives an
        // empty string rather than an over-limit result.
        const std::size_t first = out_.find_first_not_of(" \t\n\r\f");
        if (first == std::string::npos)
            return {std::string()};
        const std::size_t last = out_.find_last_not_of(" \t\n\r\f");
        // The end is erased before the start, so that last, counted from the start, still points
        // at the right byte.
        out_.erase(last + 1);
        out_.erase(0, first);
        return {std::move(out_)};
    }

private:
    struct BlockFrame {
        const GumboNode* node;
        unsigned next;
        int depth; // of the node's own tags; -1 for the document
    };

    // verbatim is inherited: inside pre or another verbatim element, the text of every descendant
    // keeps its white space.
    struct InlineFrame {
        const GumboNode* node;
        unsigned next;
        bool verbatim;
    };

    void doctype(const GumboDocument& document)
    {
        if (!document.has_doctype)
            return;
        // Null fields of the doctype are read as empty.
        const std::string_view name = document.name ? document.name : "";
        const std::string_view publicId = document.public_identifier ? document.public_identifier : "";
        const std::string_view systemId = document.system_identifier ? document.system_identifier : "";
        // The lower-case form is used only when there are no identifiers. A public id is written
        // with PUBLIC and, if present, the system id after it; a system id alone is written with
        // SYSTEM.
        if (publicId.empty() && systemId.empty()) {
            out_ += "<!doctype";
        } else {
            out_ += "<!DOCTYPE";
        }
        if (!name.empty()) {
            out_ += ' ';
            out_ += name;
        }
        if (!publicId.empty()) {
            out_ += " PUBLIC \"";
            out_ += publicId;
            out_ += '"';
            if (!systemId.empty()) {
                out_ += " \"";
                out_ += systemId;
                out_ += '"';
            }
        } else if (!systemId.empty()) {
            out_ += " SYSTEM \"";
            out_ += systemId;
            out_ += '"';
        }
        out_ += '>';
    }

    // Whether the text so far, in UTF-16 units, and units more stay within the limit: the UTF-8
    // written since the last time is counted once.
    bool withinLimit(qsizetype units)
    {
        // Only the bytes added since the previous call are measured, so repeated checks cost
        // linear time overall. For example, if out_ grew from 100 to 130 bytes, only those 30 are
        // converted.
        units_ += utf16Length(QByteArrayView(out_).sliced(qsizetype(counted_)));
        counted_ = out_.size();
        return limit_.fitsMore(units_, units);
    }

    // False, with nothing written, once the indentation would take the text past the limit: that is
    // what makes the text longer than the document.
    bool startLine(int depth)
    {
        // Depth is capped at kMaxIndentLevels. With indentation 2, a line at depth 150 gets 200
        // blanks, the same as one at depth 100.
        const std::size_t blanks = std::size_t(std::min(depth, kMaxIndentLevels) * indentation_);
        // The extra unit is the line feed.
        if (!withinLimit(qsizetype(blanks) + 1)) {
            passedLimit_ = true;
            return false;
        }
        // No line feed is written before the very first line, so the text does not start with an
        // empty line.
        if (!out_.empty())
            out_ += '\n';
        out_.append(blanks, ' ');
        return true;
    }

    bool isInline(const GumboNode* node) const
    {
        if (isText(node))
            return true;
        // A phrasing element marked multi-line, such as a span holding a div, gets block treatment
        // instead.
        return htmlElementIn(kPhrasing, node) && !multiLine_.contains(node);
    }

    // The children of the document or of a multi-line element, one line each.
    void blockContent(const GumboNode* root)
    {
        // Frames are copied rather than referenced, since the push_back below may reallocate the
        // stack.
        std::vector<BlockFrame> stack{{root, 0, -1}};
        while (!stack.empty()) {
            const BlockFrame frame = stack.back();
            const GumboVector& children = childrenOf(frame.node);
            if (frame.next >= children.length) {
                stack.pop_back();
                // Once all its children are written, an element's end tag goes on its own line at
                // the element's depth; the document has no tags.
                if (frame.node->type != GUMBO_NODE_DOCUMENT) {
                    if (!startLine(frame.depth))
                        return;
                    endTag(frame.node, out_);
                }
                continue;
            }
            const int depth = frame.depth + 1;
            const GumboNode* child = childAt(children, frame.next);
            if (isInline(child)) {
                // Consecutive inline children (text and one-line phrasing elements) are gathered
                // into run_ and written as one line. For example, "Hello <b>world</b>!" inside a
                // multi-line div becomes a single line one level deeper than the div.
                unsigned next = frame.next;
                run_.clear();
                while (next < children.length && isInline(childAt(children, next)))
                    inlineNode(childAt(children, next++), run_);
                stack.back().next = next;
                // A run that is only white space collapses to blanks and is dropped here, so white
                // space between block elements makes no empty lines.
                const std::string_view line = trimmedBlanks(run_);
                if (!line.empty()) {
                    if (!startLine(depth))
                        return;
                    out_ += line;
                }
                continue;
            }
            // next is advanced while stack.back() is still this frame, before a push_back can add
            // another.
            stack.back().next = frame.next + 1;
            if (!startLine(depth))
                return;
            if (child->type == GUMBO_NODE_COMMENT) {
                comment(child, out_);
            } else if (multiLine_.contains(child) && !htmlElementIn(kVerbatim, child)) {
                startTag(child, out_);
                stack.push_back({child, 0, depth});
            } else {
                // Verbatim and one-line elements; void ones have no children and no end tag.
                inlineNode(child, out_, TrimContent::yes);
            }
        }
    }

    enum class TrimContent { no, yes };

    // Writes a node with all it holds on the current line. The blanks at the ends of an element's
    // content are dropped only where the element fills a line; inside a line they separate words.
    void inlineNode(const GumboNode* node, std::string& out, TrimContent trim = TrimContent::no)
    {
        // A node that is not an element is written by leaf, with white space collapsed and text
        // escaped.
        if (!isElement(node)) {
            leaf(node, false, false, out);
            return;
        }
        // Verbatim elements keep their content exactly, including white space at the ends, so only
        // other elements are ever trimmed.
        const bool oneLineContent = !htmlElementIn(kVerbatim, node);
        startTag(node, out);
        // A void element stops after its start tag: no content and no end tag.
        if (htmlElementIn(kVoid, node))
            return;
        const std::size_t contentStart = out.size();
        // inlineNode never calls itself, so one member stack is reused across calls and keeps its
        // capacity.
        std::vector<InlineFrame>& stack = inlineStack_;
        stack.clear();
        stack.push_back({node, 0, !oneLineContent});
        while (!stack.empty()) {
            InlineFrame& frame = stack.back();
            const GumboVector& children = childrenOf(frame.node);
            if (frame.next >= children.length) {
                const GumboNode* finished = frame.node;
                stack.pop_back();
                // Only the outermost element is trimmed, and only when it fills a line. For
                // example, <li> <b>x</b> </li> is written as <li><b>x</b></li>.
                if (finished == node && oneLineContent && trim == TrimContent::yes)
                    trimBlanksFrom(out, contentStart);
                endTag(finished, out);
                continue;
            }
            const GumboNode* child = childAt(children, frame.next++);
            const bool childVerbatim = frame.verbatim;
            if (!isElement(child)) {
                // The direct parent decides how text is written: as it is inside raw-text
                // elements, escaped with white space kept inside verbatim ones, and escaped and
                // collapsed elsewhere.
                leaf(child, childVerbatim, htmlElementIn(kRawText, frame.node), out);
                continue;
            }
            startTag(child, out);
            if (htmlElementIn(kVoid, child))
                continue;
            // push_back may reallocate and leave frame dangling, so it is the last step of the
            // iteration.
            stack.push_back({child, 0, childVerbatim || htmlElementIn(kVerbatim, child)});
        }
    }

    void leaf(const GumboNode* node, bool verbatim, bool raw, std::string& out)
    {
        // Comment, CDATA and text nodes all keep their text in v.text; a null text is read as
        // empty.
        const char* text = node->v.text.text;
        const std::string_view content(text, text ? std::strlen(text) : 0);
        switch (node->type) {
        case GUMBO_NODE_COMMENT:
            comment(node, out);
            return;
        case GUMBO_NODE_CDATA:
            out += "<![CDATA[";
            out += content;
            out += "]]>";
            return;
        default:
            break;
        }
        if (raw)
            out += content;
        else if (verbatim)
            escapeText(content, out);
        else
            collapseText(content, out);
    }

    static void comment(const GumboNode* node, std::string& out)
    {
        out += "<!--";
        if (node->v.text.text)
            out += node->v.text.text;
        out += "-->";
    }

    void startTag(const GumboNode* node, std::string& out)
    {
        const GumboElement& element = node->v.element;
        out += '<';
        out += tagName(element);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            out += ' ';
            // Foreign attributes get their prefix back. An attribute in the xmlns namespace that
            // is named xmlns itself is written bare; others are written as xmlns:name.
            switch (attribute->attr_namespace) {
            case GUMBO_ATTR_NAMESPACE_XLINK:
                out += "xlink:";
                break;
            case GUMBO_ATTR_NAMESPACE_XML:
                out += "xml:";
                break;
            case GUMBO_ATTR_NAMESPACE_XMLNS:
                if (std::strcmp(attribute->name, "xmlns") != 0)
                    out += "xmlns:";
                break;
            case GUMBO_ATTR_NAMESPACE_NONE:
                break;
            }
            out += attribute->name;
            // An empty value is written as a bare attribute name; for example, disabled="" becomes
            // disabled.
            if (attribute->value && *attribute->value) {
                out += "=\"";
                escapeAttribute(attribute->value, out);
                out += '"';
            }
        }
        out += '>';
        // For example, "<pre>\n\nx" parses to the text "\nx". Writing <pre>, then an extra "\n",
        // then that text gives "<pre>\n\nx", which reads back the same.
        if (htmlElementIn(kDropsLeadingLineFeed, node) && element.children.length > 0) {
            const GumboNode* first = childAt(element.children, 0);
            if (isText(first) && first->v.text.text && first->v.text.text[0] == '\n')
                out += '\n';
        }
    }

    void endTag(const GumboNode* node, std::string& out)
    {
        if (htmlElementIn(kVoid, node))
            return;
        out += "</";
        out += tagName(node->v.element);
        out += '>';
    }

    std::string_view tagName(const GumboElement& element)
    {
        // Known tags outside SVG use Gumbo's normalized name; unknown tags and SVG tags take their
        // name from the source text.
        if (element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace != GUMBO_NAMESPACE_SVG)
            return gumbo_normalized_tagname(element.tag);
        // The name as written, lower case; SVG's camel-case names get their own case back.
        nameScratch_.clear();
        const GumboStringPiece& original = element.original_tag;
        // original_tag spans the tag as written, such as "<Foo bar>" or "</Foo>". The name runs
        // from after "<" or "</" up to the first white space, "/" or ">".
        if (original.data && original.length >= 2 && original.data[0] == '<') {
            std::size_t i = original.data[1] == '/' ? 2 : 1;
            for (; i < original.length; ++i) {
                const char c = original.data[i];
                if (isHtmlWhitespace(c) || c == '/' || c == '>')
                    break;
                nameScratch_ += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
            }
        }
        // When no name can be read from the source, the normalized name is used, or "unknown" for
        // an unknown tag.
        if (nameScratch_.empty())
            return element.tag != GUMBO_TAG_UNKNOWN ? gumbo_normalized_tagname(element.tag) : "unknown";
        if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
            const GumboStringPiece piece{nameScratch_.data(), nameScratch_.size()};
            // For example, "foreignobject" becomes "foreignObject". A name without a known
            // mixed-case form keeps the lower-case text.
            if (const char* svgName = gumbo_normalize_svg_tagname(&piece))
                return svgName;
        }
        // The view points into nameScratch_, so it is valid only until the next tagName call;
        // callers append it at once.
        return nameScratch_;
    }

    template <typename Replace>
    static void escape(std::string_view text, std::string& out, Replace&& replacement)
    {
        // Unchanged bytes are copied in runs, and a replacement is inserted where one applies.
        // U+00A0, the UTF-8 bytes C2 A0, becomes &nbsp; in both text and attribute values.
        std::size_t runStart = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            std::string_view replaced;
            std::size_t length = 1;
            if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
                replaced = "&nbsp;";
                length = 2;
            } else {
                replaced = replacement(c);
            }
            if (replaced.empty())
                continue;
            out.append(text.data() + runStart, i - runStart);
            out += replaced;
            // After a two-byte match, the loop skips the second byte, and runStart moves past the
            // replaced bytes.
            i += length - 1;
            runStart = i + 1;
        }
        out.append(text.data() + runStart, text.size() - runStart);
    }

    static std::string_view textEscape(unsigned char c)
    {
        switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        default: return {};
        }
    }

    static void escapeText(std::string_view text, std::string& out) { escape(text, out, textEscape); }

    static void escapeAttribute(std::string_view text, std::string& out)
    {
        escape(text, out, [](unsigned char c) -> std::string_view {
            switch (c) {
            case '&': return "&amp;";
            case '"': return "&quot;";
            default: return {};
            }
        });
    }

    // Escaped, with each run of white space as one blank (none right after a blank written before).
    static void collapseText(std::string_view text, std::string& out)
    {
        std::size_t i = 0;
        while (i < text.size()) {
            if (isHtmlWhitespace(text[i])) {
                while (i < text.size() && isHtmlWhitespace(text[i]))
                    ++i;
                // A run of white space becomes one blank, or none if out already ends with one;
                // for example, "a \n\t b" gives "a b". Because the test looks at out, white space
                // at the start of a text node adds nothing after a blank written by an earlier
                // node.
                if (out.empty() || out.back() != ' ')
                    out += ' ';
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && !isHtmlWhitespace(text[end]))
                ++end;
            escape(text.substr(i, end - i), out, textEscape);
            i = end;
        }
    }

    // Returns the part between the first and last non-blank; an all-blank text gives an empty
    // view.
    static std::string_view trimmedBlanks(std::string_view text)
    {
        const std::size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos)
            return {};
        return text.substr(first, text.find_last_not_of(' ') - first + 1);
    }

    // Blanks at the end are removed first and those at start second, so start stays a valid index.
    // Only the content from start onward is trimmed.
    static void trimBlanksFrom(std::string& out, std::size_t start)
    {
        std::size_t end = out.size();
        while (end > start && out[end - 1] == ' ')
            --end;
        out.erase(end);
        std::size_t first = start;
        while (first < out.size() && out[first] == ' ')
            ++first;
        out.erase(start, first - start);
    }

    const std::unordered_set<const GumboNode*> multiLine_;
    const int indentation_;
    const OutputLimit limit_;
    std::string out_;
    std::size_t counted_ = 0; // the bytes of out_ whose units are in units_
    qsizetype units_ = 0;
    // Set once a line start would pass the limit; write then reports an over-limit result.
    bool passedLimit_ = false;
    // Buffer for one run of inline children, reused so that its capacity is kept across runs.
    std::string run_;
    std::string nameScratch_;
    std::vector<InlineFrame> inlineStack_;
};

} // namespace

// A new Serializer is made for each document, since the output and counters are kept in its
// members.
LimitedText<std::string> serializeDocument(const GumboNode* document, int indentation, OutputLimit limit)
{
    return Serializer(document, indentation, limit).write(document);
}

} // namespace quillery::markup
