#include "formats/xml/XMLBeautifier.h"

#include "base/LargeBuffers.h"
#include "base/Utf8.h"
#include "formats/xml/XMLSaxReader.h"
#include "formats/xml/XMLWriting.h"
#include "text/CharacterSets.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quillery::xml {

namespace {

// Appends the reader's UTF-8, which is always well formed. A leading U+FEFF is text here, kept.
void appendUtf8Text(QString& out, std::string_view utf8)
{
    const qsizetype start = out.size();
    resizeGrowing(out, start + qsizetype(utf8.size()));
    char16_t* end = decodeUtf8Strictly(QByteArrayView(utf8.data(), qsizetype(utf8.size())), ByteOrderMark::keep,
                                       reinterpret_cast<char16_t*>(out.data()) + start);
    Q_ASSERT(end);
    out.truncate(end ? end - reinterpret_cast<const char16_t*>(out.constData()) : start);
}

// Whether the UTF-8 text holds only blanks and line breaks that trimming removes; false when in
// doubt (any other character).
bool isBlank(std::string_view utf8)
{
    for (char c : utf8) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return true;
}

// The writer's lines from the reader's events. An element's start tag is written when it starts;
// what closes it waits for its first child (">" and the text so far, then its children below) or
// its end (">text</name>" or "/>"). Text of an element that arrives after its first child belongs
// to the line written then: it is rewritten in place when the element ends, which is rare (mixed
// content) and costs the length of the element's own output. Once the lines would pass the unit
// limit nothing more is written; the document is still read, so that an error in it is reported.
class Beautifier final : public SaxHandler {
public:
    Beautifier(qsizetype expectedUnits, OutputLimit limit) : limit_(limit)
    {
        reserveLarge(out_, std::min(expectedUnits, limit.units()));
    }

    void startElement(std::string_view name, std::span<const SaxAttribute> attributes) override
    {
        if (passedLimit_)
            return;
        if (skippedDepth_ > 0 || (depth_ == 0 && sawRoot_)) {
            // Only the first top-level element makes the tree.
            ++skippedDepth_;
            return;
        }
        sawRoot_ = true;
        if (depth_ > 0) {
            Open& parent = open_[depth_ - 1];
            if (!parent.hasChildren)
                closeStartLine(parent);
        }
        if (open_.size() == depth_)
            open_.emplace_back();
        Open& opened = open_[depth_];
        opened.name.assign(name);
        opened.text.clear();
        opened.hasText = false;
        opened.hasChildren = false;
        opened.textAfterLine = false;

        // The tabs are what makes the lines longer than the document: checked before they are
        // written; the rest of a line comes from the document, checked once written.
        if (!within(qsizetype(depth_) + 1))
            return;
        appendIndent(out_, int(depth_));
        out_ += u'<';
        appendUtf8Text(out_, name);
        keepDistinctNames(attributes, distinct_);
        for (const SaxAttribute& attribute : distinct_) {
            out_ += u' ';
            appendUtf8Text(out_, attribute.name);
            out_ += u"=\"";
            scratch_.resize(0);
            appendUtf8Text(scratch_, attribute.value);
            appendEscaped(out_, scratch_, EscapedPlace::attributeValue);
            out_ += u'"';
        }
        ++depth_;
        within(0);
    }

    void endElement() override
    {
        if (passedLimit_)
            return;
        if (skippedDepth_ > 0) {
            --skippedDepth_;
            return;
        }
        if (depth_ == 0)
            return;
        Open& closing = open_[--depth_];
        if (!closing.hasChildren) {
            if (!closing.hasText) {
                out_ += u"/>\n";
                within(0);
                return;
            }
            out_ += u'>';
            appendValue(out_, closing.text);
            out_ += u"</";
            appendUtf8Text(out_, closing.name);
            out_ += u">\n";
            within(0);
            return;
        }
        if (closing.textAfterLine) {
            line_.resize(0);
            appendValue(line_, closing.text);
            const qsizetype written = closing.valueEnd - closing.valueStart;
            if (QStringView(out_).sliced(closing.valueStart, written) != line_)
                out_.replace(closing.valueStart, written, line_);
        }
        if (!within(qsizetype(depth_)))
            return;
        appendIndent(out_, int(depth_));
        out_ += u"</";
        appendUtf8Text(out_, closing.name);
        out_ += u">\n";
        within(0);
    }

    void characters(std::string_view text) override
    {
        if (passedLimit_ || skippedDepth_ > 0 || depth_ == 0)
            return;
        Open& current = open_[depth_ - 1];
        current.text.append(text);
        current.hasText = true;
        if (current.hasChildren && !isBlank(text))
            current.textAfterLine = true;
    }

    bool sawRoot() const { return sawRoot_; }
    bool passedLimit() const { return passedLimit_; }
    QString take() { return std::move(out_); }

private:
    // An open element and the UTF-8 of its direct text so far.
    struct Open {
        std::string name;
        std::string text;
        bool hasText = false;
        bool hasChildren = false;
        // Where the text on its start line is in the output, once its first child came.
        qsizetype valueStart = 0;
        qsizetype valueEnd = 0;
        bool textAfterLine = false; // text that may change that line came after it
    };

    // Whether the lines so far and units more stay within the limit; once not, nothing more is written.
    bool within(qsizetype units)
    {
        if (!passedLimit_ && !limit_.fitsMore(out_.size(), units))
            passedLimit_ = true;
        return !passedLimit_;
    }

    // The element's text as the writer puts it: trimmed, escaped.
    void appendValue(QString& out, const std::string& utf8)
    {
        scratch_.resize(0);
        appendUtf8Text(scratch_, utf8);
        appendEscaped(out, trimWhitespacesAndNewlines(scratch_), EscapedPlace::text);
    }

    void closeStartLine(Open& parent)
    {
        parent.hasChildren = true;
        out_ += u'>';
        parent.valueStart = out_.size();
        if (parent.hasText)
            appendValue(out_, parent.text);
        parent.valueEnd = out_.size();
        out_ += u'\n';
        within(0);
    }

    QString out_;
    OutputLimit limit_;
    bool passedLimit_ = false;
    // open_[0, depth_) are the open elements; entries above keep their buffers for reuse.
    std::vector<Open> open_;
    std::size_t depth_ = 0;
    std::size_t skippedDepth_ = 0;
    bool sawRoot_ = false;
    std::vector<SaxAttribute> distinct_;
    QString scratch_;
    QString line_;
};

} // namespace

BeautifiedXML beautifyXML(QByteArrayView bytes, ReadOptions options, OutputLimit limit)
{
    // Tabs instead of indentation, one line per element: about as long as the document.
    Beautifier beautifier(bytes.size(), limit);
    BeautifiedXML result;
    result.error = readXML(bytes, beautifier, options, OtherMarkup::dropped);
    if (result.error)
        return result;
    if (beautifier.passedLimit())
        result.written = LimitedText<QString>::overLimit();
    else if (beautifier.sawRoot())
        result.written.text = beautifier.take();
    return result;
}

} // namespace quillery::xml
