#include "actions/formats/TextActionCSVtoMarkdown.h"

#include "base/LargeBuffers.h"
#include "engine/RunContext.h"
#include "formats/csv/CSVReader.h"
#include "formats/csv/TypedDelimiter.h"
#include "text/Graphemes.h"

#include <algorithm>
#include <vector>

namespace quillery {

namespace {

// Columns are never wider than this many user-perceived characters; longer cells are cut.
constexpr qsizetype kMaxWidth = 450;
// Enough characters of a field to measure and cut its escaped form: escaping never lowers the
// count of characters, so this many give more than kMaxWidth escaped ones.
constexpr qsizetype kPrefixCharacters = kMaxWidth + 2;

bool needsEscapes(QStringView field)
{
    for (QChar c : field) {
        if (c == u'|' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

// Whether the first count units of field (all of it when shorter) are printable ASCII other than
// "|": each is then a character of its own that nothing escapes, and none joins the character
// before it, so the first n characters are the first n units for any n below count.
bool startsPlain(QStringView field, qsizetype count)
{
    for (QChar c : field.first(std::min(field.size(), count))) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == u'|')
            return false;
    }
    return true;
}

// The start of a field as it goes into a cell: "|" written "\|", each CR LF, CR or LF "<br>";
// where each inserted escape starts, so that a cut can keep it whole.
struct EscapedPrefix {
    QString text;
    std::vector<qsizetype> escapeStarts;
};

EscapedPrefix escapedPrefix(const QString& field)
{
    // Characters are never shorter than one unit: a short field is its own prefix.
    const QStringView prefix = field.size() <= kPrefixCharacters
                                   ? QStringView(field)
                                   : QStringView(field).first(graphemePrefixLength(field, kPrefixCharacters));
    if (!needsEscapes(prefix))
        return {prefix.size() == field.size() ? field : prefix.toString(), {}};
    EscapedPrefix escaped;
    escaped.text.reserve(prefix.size() + 16);
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const QChar c = prefix[i];
        if (c == u'|') {
            escaped.escapeStarts.push_back(escaped.text.size());
            escaped.text += u"\\|";
        } else if (c == u'\n' || c == u'\r') {
            escaped.escapeStarts.push_back(escaped.text.size());
            escaped.text += u"<br>";
            if (c == u'\r' && i + 1 < prefix.size() && prefix[i + 1] == u'\n')
                ++i;
        } else {
            escaped.text += c;
        }
    }
    return escaped;
}

// The number of characters of the escaped field, counted up to kMaxWidth + 1.
qsizetype escapedWidth(const QString& field)
{
    if (field.isEmpty())
        return 0;
    if (startsPlain(field, kMaxWidth + 1))
        return std::min(field.size(), kMaxWidth + 1);
    const QString text = escapedPrefix(field).text;
    GraphemeWalker walker(text);
    qsizetype count = 0;
    while (!walker.atEnd() && count <= kMaxWidth) {
        walker.next();
        ++count;
    }
    return count;
}

// Appends the cell of a field for a column of the width: the escaped field's first characters,
// never half an escape, padded with blanks to the width.
void appendCell(QString& out, const QString& field, qsizetype width)
{
    if (width == 0)
        return;
    if (startsPlain(field, width + 1)) {
        const qsizetype taken = std::min(field.size(), width);
        out += QStringView(field).first(taken);
        out += QString(width - taken, u' ');
        return;
    }
    const EscapedPrefix escaped = escapedPrefix(field);
    GraphemeWalker walker(escaped.text);
    qsizetype count = 0;
    std::vector<qsizetype> ends; // the end of each character taken
    while (!walker.atEnd() && count < width) {
        ends.push_back(walker.next());
        ++count;
    }
    qsizetype end = walker.position();
    if (!escaped.escapeStarts.empty()) {
        const auto after = std::upper_bound(escaped.escapeStarts.begin(), escaped.escapeStarts.end(), end);
        if (after != escaped.escapeStarts.begin()) {
            const qsizetype start = *(after - 1);
            const qsizetype length = escaped.text[start] == u'\\' ? 2 : 4;
            if (end > start && end < start + length) {
                while (!ends.empty() && ends.back() > start) {
                    ends.pop_back();
                    --count;
                }
                end = start;
            }
        }
    }
    out += QStringView(escaped.text).first(end);
    out += QString(width - count, u' ');
}

} // namespace

TextActionCSVtoMarkdown::TextActionCSVtoMarkdown()
    : TextActionWithOptions(kind, displayName(kind))
{
}

QString TextActionCSVtoMarkdown::transform(const QString& text, const RunContext& context)
{
    return table(text, options(), context);
}

QString TextActionCSVtoMarkdown::table(const QString& text, const TextActionCSVtoMarkdownOptions& options,
                                       const RunContext& context)
{
    csv::CSVReader::Configuration configuration;
    configuration.delimiter = csv::readingDelimiter(options.delimiter, U' ');
    // The rows are read twice, once for the widths and once for the cells, rather than kept: a
    // table kept as lists of fields takes many times the text.
    const auto forEachRow = [&](const auto& visit) {
        csv::CSVResult<csv::CSVReader> reader = csv::CSVReader::fromString(text, configuration);
        if (!reader.hasError())
            reader->forEachRow(visit);
    };

    qsizetype rowCount = 0;
    std::vector<qsizetype> widths;
    forEachRow([&](const QStringList& row) {
        ++rowCount;
        if (widths.size() < std::size_t(row.size()))
            widths.resize(row.size(), 0);
        for (qsizetype k = 0; k < row.size(); ++k) {
            if (widths[k] <= kMaxWidth)
                widths[k] = std::max(widths[k], escapedWidth(row[k]));
        }
    });
    if (rowCount == 0)
        return QString();
    for (qsizetype& width : widths)
        width = std::min(width, kMaxWidth);
    if (!options.firstAsHeader)
        ++rowCount; // a blank header row above the data

    // Every line is at least this long (a character is at least one unit), and there is one line
    // per row and the separator line: a table that cannot fit is refused before it is built.
    qsizetype lineLength = qsizetype(widths.size()) + 2;
    for (qsizetype width : widths)
        lineLength += width;
    const qsizetype lines = rowCount + (rowCount > 1 ? 1 : 0);
    if (!context.outputLimit().fits(lines, lineLength))
        return context.reachedLimit(StepLimit::output, text);
    QString result;
    reserveLarge(result, lineLength * lines);
    qsizetype written = 0;
    bool fits = true;
    const auto appendRow = [&](const QStringList& row) {
        if (!fits)
            return;
        if (written++ == 1) {
            result += u'|';
            for (qsizetype width : widths) {
                result += QString(width, u'-');
                result += u'|';
            }
            result += u'\n';
        }
        result += u'|';
        for (std::size_t k = 0; k < widths.size(); ++k) {
            if (qsizetype(k) < row.size())
                appendCell(result, row[qsizetype(k)], widths[k]);
            else
                result += QString(widths[k], u' ');
            result += u'|';
        }
        result += u'\n';
        // Characters of several units can make lines longer than counted.
        fits = context.outputLimit().fits(result.size());
    };
    if (!options.firstAsHeader)
        appendRow(QStringList(QStringLiteral(" ")));
    forEachRow(appendRow);
    if (!fits)
        return context.reachedLimit(StepLimit::output, text);
    return result;
}

} // namespace quillery
