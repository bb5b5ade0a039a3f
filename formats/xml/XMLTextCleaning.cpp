#include "formats/xml/XMLTextCleaning.h"

#include "base/Utf8.h"
#include "text/CharacterSets.h"

namespace quillery::xml {

namespace {

constexpr QChar kLeftDoubleQuote(0x201C);
constexpr QChar kRightDoubleQuote(0x201D);

bool isSpace(QChar c) { return isWhitespaceOrNewline(char32_t(c.unicode())); }

// The end of the text from `from` up to and including `terminator`, or the end of the text.
qsizetype endAfter(QStringView text, qsizetype from, QStringView terminator)
{
    const qsizetype found = text.indexOf(terminator, from);
    return found < 0 ? text.size() : found + terminator.size();
}

// The end of the markup that starts with "<" at `start`: a comment, a CDATA section, a processing
// instruction, a declaration with its internal subset, or a tag whose quoted values may hold ">".
// Unterminated markup runs to the end of the text.
qsizetype markupEnd(QStringView text, qsizetype start)
{
    const QStringView rest = text.sliced(start);
    if (rest.startsWith(u"<!--"))
        return endAfter(text, start + 4, u"-->");
    if (rest.startsWith(u"<![CDATA["))
        return endAfter(text, start + 9, u"]]>");
    if (rest.startsWith(u"<?"))
        return endAfter(text, start + 2, u"?>");
    const bool declaration = rest.startsWith(u"<!");
    int bracketDepth = 0;
    QChar quote;
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (declaration && text.sliced(i).startsWith(u"<!--")) {
            i = endAfter(text, i + 4, u"-->") - 1;
        } else if (declaration && c == u'[') {
            ++bracketDepth;
        } else if (declaration && c == u']') {
            --bracketDepth;
        } else if (c == u'>' && bracketDepth <= 0) {
            return i + 1;
        }
    }
    return text.size();
}

void appendWithoutTabs(QString& output, QStringView text)
{
    for (const QChar c : text) {
        if (c != u'\t')
            output += c;
    }
}

// A run of character data: the white space at its two ends loses its tabs.
void appendCharacterData(QString& output, QStringView run)
{
    qsizetype begin = 0;
    while (begin < run.size() && isSpace(run[begin]))
        ++begin;
    qsizetype end = run.size();
    while (end > begin && isSpace(run[end - 1]))
        --end;
    appendWithoutTabs(output, run.first(begin));
    output += run.sliced(begin, end - begin);
    appendWithoutTabs(output, run.sliced(end));
}

QString withoutOuterTabs(QStringView text)
{
    QString output;
    output.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'<') {
            const qsizetype end = markupEnd(text, i);
            output += text.sliced(i, end - i);
            i = end;
            continue;
        }
        qsizetype runEnd = text.indexOf(u'<', i);
        if (runEnd < 0)
            runEnd = text.size();
        appendCharacterData(output, text.sliced(i, runEnd - i));
        i = runEnd;
    }
    return output;
}

} // namespace

QString cleanXMLText(QStringView text, CurlyQuotes quotes)
{
    QString cleaned = text.toString();
    cleaned.remove(QStringLiteral(" encoding=\"utf-16\""));
    cleaned.remove(QStringLiteral(" encoding=\"utf-8\""));
    // Quotes first: the tab rule must see attribute values typed with curly quotes as quoted.
    if (quotes == CurlyQuotes::madeStraight) {
        cleaned.replace(kLeftDoubleQuote, u'"');
        cleaned.replace(kRightDoubleQuote, u'"');
    }
    if (cleaned.contains(u'\t'))
        cleaned = withoutOuterTabs(cleaned);
    const QStringView trimmed = trimWhitespacesAndNewlines(cleaned);
    if (trimmed.size() == cleaned.size())
        return cleaned;
    return trimmed.toString();
}

std::optional<QByteArray> cleanedXMLBytes(QStringView text, CurlyQuotes quotes)
{
    // Most texts need only the trimming, and are encoded without an intermediate copy.
    const bool unchangedInside = !text.contains(u'\t') && !text.contains(u" encoding=\"utf-")
                                 && (quotes == CurlyQuotes::kept
                                     || (!text.contains(kLeftDoubleQuote) && !text.contains(kRightDoubleQuote)));
    if (unchangedInside)
        return encodeUtf8Strictly(trimWhitespacesAndNewlines(text));
    return encodeUtf8Strictly(cleanXMLText(text, quotes));
}

qsizetype firstCurlyDoubleQuote(QByteArrayView utf8)
{
    // U+201C and U+201D in UTF-8: E2 80 9C and E2 80 9D.
    for (qsizetype at = utf8.indexOf("\xE2\x80"); at >= 0 && at + 2 < utf8.size(); at = utf8.indexOf("\xE2\x80", at + 1)) {
        if (utf8[at + 2] == '\x9C' || utf8[at + 2] == '\x9D')
            return at;
    }
    return -1;
}

} // namespace quillery::xml
