#include "actions/formats/TextActionJSONtoCSV.h"

#include "actions/formats/TextActionJSON.h"
#include "base/Json.h"
#include "base/LargeBuffers.h"
#include "base/Logging.h"
#include "base/ParallelWork.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "formats/csv/CSVReader.h"
#include "formats/csv/CSVWriter.h"
#include "formats/csv/TypedDelimiter.h"
#include "text/NumberText.h"
#include "text/Lines.h"
#include "text/StringOrder.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quillery {

namespace {

// "0", or an optional "-", a digit 1 to 9 and further digits, within the signed 64-bit range: the
// only fields that become JSON numbers, since any other form would not come back as written.
bool isCanonicalInteger(QStringView field)
{
    const bool negative = field.startsWith(u'-');
    const QStringView digits = negative ? field.sliced(1) : field;
    if (digits.isEmpty() || digits.size() > 19)
        return false;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    if (digits[0] == u'0')
        return digits.size() == 1 && !negative;
    if (digits.size() < 19)
        return true;
    // Same length as the limit: compare digit by digit.
    return digits <= (negative ? QStringView(u"9223372036854775808") : QStringView(u"9223372036854775807"));
}

// Code-point order, so that keys beyond the BMP sort after U+FFFF like their scalars do.
bool codePointLess(const QString& a, const QString& b) { return compareCodePoints(a, b) < 0; }

// ---- JSON to CSV ----

using json::Json;

// The members of an object in the order of their keys' UTF-16 units, as the text-keyed map of the
// converted value iterates them: the order of the tables and of the entries of a map's display text.
std::vector<std::pair<QString, const Json*>> membersInTextOrder(const Json& object)
{
    std::vector<std::pair<QString, const Json*>> members;
    members.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        members.emplace_back(json::toText(it.key()), &it.value());
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return members;
}

void appendQuotedDisplay(QString& out, QStringView text)
{
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        default: out += c;
        }
    }
    out += u'"';
}

// Appends the text of a cell: texts as they are (quoted inside lists and maps), Bools as written,
// null as "<null>", integers in decimal (also integral doubles within 64 bits), numbers beyond 64
// bits with their digits as written, other doubles in their shortest form, lists as "[a, b]", maps
// as "[\"k\": v]" and the empty map as "[:]". Recursion is bounded by the reader's nesting limit.
void appendDisplayText(QString& out, const Json& value, bool nested)
{
    using Type = Json::value_t;
    switch (value.type()) {
    case Type::object: {
        if (value.empty()) {
            out += u"[:]";
            return;
        }
        out += u'[';
        bool first = true;
        for (const auto& [key, member] : membersInTextOrder(value)) {
            if (!first)
                out += u", ";
            first = false;
            appendQuotedDisplay(out, key);
            out += u": ";
            appendDisplayText(out, *member, true);
        }
        out += u']';
        return;
    }
    case Type::array: {
        out += u'[';
        bool first = true;
        for (const Json& element : value) {
            if (!first)
                out += u", ";
            first = false;
            appendDisplayText(out, element, true);
        }
        out += u']';
        return;
    }
    case Type::boolean:
        out += value.get<bool>() ? QStringView(u"true") : QStringView(u"false");
        return;
    case Type::number_integer:
        out += QString::number(qint64(value.get<std::int64_t>()));
        return;
    case Type::number_unsigned: // only beyond the signed range
        out += QString::number(quint64(value.get<std::uint64_t>()));
        return;
    case Type::number_float: {
        const double d = value.get<double>();
        if (const std::optional<qint64> integer = Value(d).toInteger())
            out += QString::number(*integer);
        else
            out += shortestDoubleText(d);
        return;
    }
    case Type::string: {
        const QString text = json::toText(value.get_ref<const std::string&>());
        if (nested)
            appendQuotedDisplay(out, text);
        else
            out += text;
        return;
    }
    case Type::binary:
        if (json::isExactNumber(value)) {
            const Json::binary_t& digits = value.get_binary();
            out += QLatin1StringView(reinterpret_cast<const char*>(digits.data()), qsizetype(digits.size()));
            return;
        }
        break;
    case Type::null:
    case Type::discarded:
        break;
    }
    out += nested ? QStringView(u"\"<null>\"") : QStringView(u"<null>");
}

// The columns of a table: the keys of its objects, each object's sorted, in the order first met.
class Columns {
public:
    // Adds an object's keys (in any order; a key may repeat) and counts its row.
    void addObject(std::vector<std::string_view>& keys)
    {
        ++rows_;
        // UTF-8 in byte order is code-point order.
        std::sort(keys.begin(), keys.end());
        for (std::string_view key : keys) {
            if (indexOf_.find(key) == indexOf_.end()) {
                indexOf_.emplace(std::string(key), names_.size());
                names_.emplace_back(key);
            }
        }
    }

    const std::vector<std::string>& names() const { return names_; }
    std::size_t indexOf(std::string_view key) const { return indexOf_.find(key)->second; }
    // The objects added, each a row.
    qint64 rows() const { return rows_; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::vector<std::string> names_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> indexOf_;
    qint64 rows_ = 0;
};

// Writes tables as CSV text, the way CSVWriter writes rows: fields joined by the delimiter, rows by
// line feeds, no line feed at the end. Every write stops once the text would pass the output
// limit; the text is then not to be used.
class TableWriter {
public:
    // Room for expectedUnits at once.
    TableWriter(QString delimiter, qsizetype expectedUnits, OutputLimit limit)
        : delimiter_(std::move(delimiter)), limit_(limit)
    {
        reserveLarge(out_, std::min(expectedUnits, limit.units()));
    }

    // The list's objects as rows under their columns.
    void writeTable(const Json& list)
    {
        Columns columns;
        std::vector<std::string_view> keys;
        for (const Json& element : list) {
            if (!element.is_object())
                continue;
            keys.clear();
            for (auto it = element.begin(); it != element.end(); ++it)
                keys.push_back(it.key());
            columns.addObject(keys);
        }
        if (!beginTable(columns))
            return;
        for (const Json& element : list) {
            if (element.is_object() && !writeRow(columns, element))
                return;
        }
    }

    // Starts a table of these columns; false when it writes nothing: no columns (objects without
    // keys add no row), or rows that cannot fit.
    bool beginTable(const Columns& columns)
    {
        headerChecked_ = false;
        if (columns.names().empty() || overLimit_)
            return false;
        // Each row holds at least its delimiters and a line feed: a table that cannot fit is not
        // started, so that many distinct keys cannot make the time and memory quadratic.
        const qint64 rowUnits = qint64(columns.names().size() - 1) * delimiter_.size() + 1;
        if (!limit_.fits(columns.rows(), rowUnits, out_.size())) {
            overLimit_ = true;
            return false;
        }
        tableHeader_.clear();
        tableHeader_.reserve(qsizetype(columns.names().size()));
        for (const std::string& column : columns.names())
            tableHeader_.append(json::toText(column));
        return true;
    }

    // One object of the table begun last as a row, a header first when none is in force or the
    // columns differ from it. False once the output would pass the limit.
    bool writeRow(const Columns& columns, const Json& object)
    {
        if (!headerChecked_) {
            useHeader(tableHeader_);
            headerChecked_ = true;
        }
        // A wide table's rows are mostly empty cells: write the delimiters between filled ones in
        // runs rather than cell by cell.
        cells_.clear();
        for (auto it = object.begin(); it != object.end(); ++it)
            cells_.emplace_back(columns.indexOf(it.key()), &it.value());
        std::sort(cells_.begin(), cells_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        beginLine();
        std::size_t column = 0;
        for (const auto& [index, value] : cells_) {
            appendDelimiters(index - column);
            column = index;
            appendCell(*value);
        }
        appendDelimiters(columns.names().size() - 1 - column);
        return endRow();
    }

    // The object's sorted keys as a header and its values as one row.
    void writeSingleRow(const Json& object)
    {
        std::vector<std::pair<std::string_view, const Json*>> members;
        for (auto it = object.begin(); it != object.end(); ++it)
            members.emplace_back(it.key(), &it.value());
        if (members.empty() || overLimit_)
            return;
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList header;
        for (const auto& member : members)
            header.append(json::toText(member.first));
        useHeader(header);
        beginLine();
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i > 0)
                out_ += delimiter_;
            appendCell(*members[i].second);
        }
        endRow();
    }

    bool wroteRow() const { return wroteRow_; }
    bool overLimit() const { return overLimit_; }
    QString take() { return std::move(out_); }

private:
    void useHeader(const QStringList& columns)
    {
        if (header_ == columns)
            return;
        if (header_)
            beginLine(); // an empty line between tables
        beginLine();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                out_ += delimiter_;
            csv::CSVWriter::appendField(out_, columns[i], delimiter_);
        }
        header_ = columns;
    }

    void appendDelimiters(std::size_t count)
    {
        const qsizetype start = out_.size();
        const qsizetype size = delimiter_.size();
        resizeGrowing(out_, start + qsizetype(count) * size);
        char16_t* const end = reinterpret_cast<char16_t*>(out_.data()) + out_.size();
        if (size == 1) {
            std::fill(end - count, end, delimiter_.front().unicode());
            return;
        }
        const auto* delimiter = reinterpret_cast<const char16_t*>(delimiter_.constData());
        for (char16_t* at = end - qsizetype(count) * size; at != end; at += size)
            std::copy_n(delimiter, size, at);
    }

    void beginLine()
    {
        if (anyLine_)
            out_ += u'\n';
        anyLine_ = true;
    }

    void appendCell(const Json& value)
    {
        cell_.resize(0);
        appendDisplayText(cell_, value, false);
        csv::CSVWriter::appendField(out_, cell_, delimiter_);
    }

    bool endRow()
    {
        wroteRow_ = true;
        overLimit_ = !limit_.fits(out_.size());
        return !overLimit_;
    }

    QString delimiter_;
    OutputLimit limit_;
    QString out_;
    QString cell_; // the display text of the cell being written, reused
    // The table begun last: its header, whether its first row checked it, its row's cells.
    QStringList tableHeader_;
    bool headerChecked_ = false;
    std::vector<std::pair<std::size_t, const Json*>> cells_; // of the row being written, by column
    std::optional<QStringList> header_;
    bool anyLine_ = false;
    bool wroteRow_ = false;
    bool overLimit_ = false;
};

// Reads a JSON array for the columns of its objects, as the table of its elements has them,
// without building any value. Refuses what json::parse() refuses.
class ColumnCollector {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return depth_ > 0; }
    bool boolean(bool) { return depth_ > 0; }
    bool number_integer(number_integer_t) { return depth_ > 0; }
    bool number_unsigned(number_unsigned_t) { return depth_ > 0; }
    bool number_float(number_float_t, const string_t&) { return depth_ > 0; }
    bool string(string_t&) { return depth_ > 0; }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t)
    {
        if (depth_ == 1) {
            keyCount_ = 0; // an element of the top-level array that is an object: a row
        }
        return open();
    }
    bool start_array(std::size_t) { return open(); }

    bool key(string_t& key)
    {
        // Keys at depth 2 are those of an element: the elements sit at depth 1.
        if (depth_ == 2) {
            if (keyCount_ == keys_.size())
                keys_.emplace_back();
            keys_[keyCount_++] = std::move(key);
        }
        return true;
    }

    bool end_object()
    {
        if (depth_-- == 2) {
            views_.assign(keys_.begin(), keys_.begin() + std::ptrdiff_t(keyCount_));
            columns_.addObject(views_);
        }
        return true;
    }
    bool end_array()
    {
        --depth_;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    const Columns& columns() const { return columns_; }
    // Reading stopped at a container nested deeper than json::kMaxDepth.
    bool tooDeep() const { return tooDeep_; }

private:
    bool open()
    {
        if (depth_ >= std::size_t(json::kMaxDepth)) {
            tooDeep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }

    std::size_t depth_ = 0;
    std::vector<std::string> keys_; // of the element being read, kept for reuse
    std::size_t keyCount_ = 0;
    std::vector<std::string_view> views_;
    Columns columns_;
    bool tooDeep_ = false;
};

bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Calls f with the text of each element of a top-level JSON array, in order. The text must be JSON
// that the reader accepts: only string quotes and brackets are looked at.
template <typename F>
void forEachElementText(std::string_view text, F f)
{
    std::size_t at = text.find('[') + 1;
    const auto skipBlanks = [&] {
        while (at < text.size() && isJsonBlank(text[at]))
            ++at;
    };
    const auto skipString = [&] { // from the opening quote to after the closing one
        for (++at; text[at] != '"'; ++at) {
            if (text[at] == '\\')
                ++at;
        }
        ++at;
    };
    for (skipBlanks(); at < text.size() && text[at] != ']';) {
        const std::size_t start = at;
        if (text[at] == '"') {
            skipString();
        } else if (text[at] == '{' || text[at] == '[') {
            int depth = 0;
            do {
                const char c = text[at];
                if (c == '"') {
                    skipString();
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if (c == '}' || c == ']')
                    --depth;
                ++at;
            } while (depth > 0);
        } else {
            while (text[at] != ',' && text[at] != ']' && !isJsonBlank(text[at]))
                ++at;
        }
        f(text.substr(start, at - start));
        skipBlanks();
        if (text[at] == ',') {
            ++at;
            skipBlanks();
        }
    }
}

// A top-level array is one table, written an element at a time: memory follows the text, not the
// parsed value. False when the text is not JSON that the reader accepts; *failure then says why.
bool writeArrayTable(std::string_view utf8, TableWriter& tables, json::ReadFailure* failure)
{
    ColumnCollector collector;
    if (!Json::sax_parse(utf8.begin(), utf8.end(), &collector)) {
        *failure = collector.tooDeep() ? json::ReadFailure::tooDeep : json::ReadFailure::invalid;
        return false;
    }
    const Columns& columns = collector.columns();
    if (!tables.beginTable(columns))
        return true;
    bool fits = true;
    forEachElementText(utf8, [&](std::string_view element) {
        if (!fits || element.front() != '{')
            return;
        // Numbers beyond 64 bits keep their digits.
        const std::optional<Json> object = json::parse(QByteArrayView(element.data(), qsizetype(element.size())),
                                                       {.exactNumbers = true});
        Q_ASSERT(object);
        if (object)
            fits = tables.writeRow(columns, *object);
    });
    return true;
}

// The lists among the members of a top-level object and of its object members are tables; when
// none writes a row, the object itself is one row.
void writeObjectTables(const Json& object, TableWriter& tables)
{
    for (const auto& [key, value] : membersInTextOrder(object)) {
        if (value->is_object()) {
            for (const auto& [nestedKey, nestedValue] : membersInTextOrder(*value)) {
                if (nestedValue->is_array())
                    tables.writeTable(*nestedValue);
            }
        } else if (value->is_array()) {
            tables.writeTable(*value);
        }
    }
    if (!tables.wroteRow())
        tables.writeSingleRow(object);
}

// ---- CSV to JSON ----

// The units that writing a UTF-16 unit in a JSON string literal adds: five for a control
// character ("\u001f"), one for one with a name ("\n") and for a quote, backslash or slash.
qsizetype escapeUnitsOf(char16_t c)
{
    const bool named = (c == u'\b') | (c == u'\t') | (c == u'\n') | (c == u'\f') | (c == u'\r');
    return qsizetype(c < 0x20) * 5 - qsizetype(named) * 4 + qsizetype((c == u'"') | (c == u'\\') | (c == u'/'));
}

constexpr qsizetype kClosing = 2; // "\n]"

// What bounds the JSON of a CSV text: its row ends (a line feed, a carriage return, or both in that
// order) and the units that escaping its fields adds at most.
struct CsvTextCounts {
    qsizetype rowEnds = 0;
    qsizetype escapeUnits = 0;
};

CsvTextCounts countCsvText(QStringView text)
{
    const char16_t* const units = text.utf16();
    qsizetype lineFeeds = 0;
    qsizetype carriageReturns = 0;
    qsizetype pairs = 0;
    qsizetype escapeUnits = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = units[i];
        lineFeeds += c == u'\n';
        carriageReturns += c == u'\r';
        pairs += qsizetype(c == u'\n') & qsizetype(i > 0 && units[i - 1] == u'\r');
        escapeUnits += escapeUnitsOf(c);
    }
    return {lineFeeds + carriageReturns - pairs, escapeUnits};
}

qsizetype unitsOf(const QStringList& fields)
{
    qsizetype units = 0;
    for (const QString& field : fields)
        units += field.size();
    return units;
}

struct Member {
    QString key;
    qsizetype column; // the first column of the name
};

// The distinct column names (canonically equivalent names are one), each with its first column,
// in code-point order of the names as first written.
std::vector<Member> membersOf(const QStringList& header)
{
    std::vector<Member> members;
    QSet<QString> seen;
    for (qsizetype column = 0; column < header.size(); ++column) {
        QString normalized = header[column].normalized(QString::NormalizationForm_C);
        if (seen.contains(normalized))
            continue;
        seen.insert(std::move(normalized));
        members.push_back({header[column], column});
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return codePointLess(a.key, b.key); });
    return members;
}

// The most units a row makes as a JSON object: its keys and punctuation, and each member's field
// quoted and escaped.
struct RowBound {
    const std::vector<Member>& members;
    qsizetype keyUnits;

    // Without the fields.
    qsizetype mostUnits() const { return keyUnits + 2 * qsizetype(members.size()); }

    // The most units of the output of a reader's rows, brackets included, given what escaping all
    // of its text adds (its fields' units are the text's); nothing once stop() answers true.
    template <typename Stop>
    std::optional<qsizetype> mostUnits(csv::CSVReader& reader, qsizetype escapeUnits, Stop stop) const
    {
        qsizetype units = kClosing + escapeUnits;
        while (const std::optional<QStringList> row = reader.readRow()) {
            if (stop())
                return std::nullopt;
            units += mostUnits();
            for (const Member& member : members) {
                if (member.column < row->size())
                    units += (*row)[member.column].size();
            }
        }
        return units;
    }
};

} // namespace

TextActionJSONtoCSV::TextActionJSONtoCSV()
    : TextActionWithOptions(kind, displayName(kind))
{
    setHasOptions(true);
    setShowDetails(true);
}

QString TextActionJSONtoCSV::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

QString TextActionJSONtoCSV::transformTaking(QString&& text, const RunContext& context)
{
    const TextActionJSONtoCSVOptions current = options();
    if (current.conversion == JSONtoCSVType::toJson)
        return csvToJson(std::move(text), current.delimiter, context);
    return jsonToCsv(text, current.delimiter, context);
}

QString TextActionJSONtoCSV::csvToJson(QString text, const QString& delimiterOption, const RunContext& context)
{
    const OutputLimit limit = context.outputLimit();
    const bool givenUp = text.isDetached();
    csv::CSVReader::Configuration configuration;
    configuration.hasHeaderRow = true;
    configuration.delimiter = csv::readingDelimiter(delimiterOption, U',');
    csv::CSVResult<csv::CSVReader> reader = csv::CSVReader::fromString(text, configuration);
    if (reader.hasError())
        return QString();
    const QStringList& header = *reader->headerRow();
    qCDebug(lcFormats) << "CSV to JSON:" << header.size() << "columns";

    // Each member's line start, key and separator, escaped once.
    const std::vector<Member> members = membersOf(header);
    std::vector<QString> memberStarts;
    memberStarts.reserve(members.size());
    for (const Member& member : members) {
        QString start = QStringLiteral("\n    ");
        json::appendStringLiteral(start, member.key);
        start += u": ";
        memberStarts.push_back(std::move(start));
    }

    // Room for the fields and, per line of the text, an object's keys and punctuation: growing a
    // text of this size step by step would copy it several times. Line feeds inside quoted fields
    // count too, so the guess is capped: a wide header over one long quoted field would otherwise
    // ask for far more than the rows need.
    qsizetype perRow = 16;
    for (const QString& start : memberStarts)
        perRow += start.size() + 3;
    const qsizetype lines = lineCount(text);
    const qsizetype guessCap = std::max<qsizetype>(text.size() * 8, qsizetype(1) << 20);
    QString json;
    reserveLarge(json, std::min(guessCap, limit.fits(lines, perRow, text.size()) ? text.size() + lines * perRow
                                                                                 : limit.units()));
    // Every row repeats all the keys, so a wide header over many short rows can ask for far more
    // than the input: stop at the output limit instead of running out of memory. A row's units are
    // at least its keys and fields as they stand, so a row that cannot fit is never built; one that
    // may fit is built and measured, which lets the output reach the limit exactly.
    // An object's units besides its values: ",\n  {" or "[\n  {", the member lines with their
    // commas, "\n  }".
    qsizetype keyUnits = std::max<qsizetype>(qsizetype(members.size()) - 1, 0) + 5 + 4;
    for (const QString& start : memberStarts)
        keyUnits += start.size();

    // Once the output surely fits, the text is no longer needed to come back unchanged: it is let
    // go, and the reader, then holding it alone where the caller gave it up, lets go of what it has
    // read as it reads on. The rest of the output is at most a row's bound for each row end left
    // and the text's units left, escaped: each field unit is one of the text's, and each row read
    // took a row end. Where that cannot tell at the start, the rows are counted on another thread.
    const RowBound rowBound{members, keyUnits};
    const CsvTextCounts counts = countCsvText(text);
    qsizetype rowEndsLeft = counts.rowEnds - 1;
    qsizetype unitsLeft = text.size() - unitsOf(header);
    std::atomic<qsizetype> countedMost{-1}; // the rows' bound, once counted
    bool textHeld = true;
    const auto letTextGoOnceTheRestFits = [&] {
        const qsizetype counted = countedMost.load(std::memory_order_acquire);
        if ((counted >= 0 && limit.fits(counted))
            || limit.fits(rowEndsLeft + 1, rowBound.mostUnits(),
                               json.size() + unitsLeft + counts.escapeUnits + kClosing)) {
            text = QString();
            textHeld = false;
        }
    };
    letTextGoOnceTheRestFits();

    bool anyRow = false;
    bool overLimit = false;
    const auto convertRows = [&] {
        reader->forEachRow([&](const QStringList& row) {
            if (overLimit)
                return;
            qsizetype fieldUnits = 0;
            for (const Member& member : members) {
                if (member.column < row.size())
                    fieldUnits += row[member.column].size();
            }
            if (!limit.fits(json.size() + keyUnits + fieldUnits + kClosing)) {
                overLimit = true;
                return;
            }
            json += anyRow ? QStringView(u",\n  {") : QStringView(u"[\n  {");
            anyRow = true;
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i > 0)
                    json += u',';
                json += memberStarts[i];
                const qsizetype column = members[i].column;
                const QStringView field = column < row.size() ? QStringView(row[column]) : QStringView();
                if (isCanonicalInteger(field))
                    json += field;
                else
                    json::appendStringLiteral(json, field);
            }
            json += u"\n  }";
            overLimit = !limit.fits(json.size() + kClosing);
            if (textHeld && !overLimit) {
                --rowEndsLeft;
                unitsLeft -= unitsOf(row);
                letTextGoOnceTheRestFits();
            }
        });
    };
    if (!textHeld || !givenUp || text.size() < parallelPieceThreshold()) {
        convertRows();
    } else {
        // The counting reader holds the text too, so the converting one lets nothing go before the
        // count is done and its reader gone.
        QString forCounting = text;
        std::atomic<bool> converted{false};
        runInParallel(
            threadPool(context), 2,
            [&](qsizetype piece) {
                if (piece == 0) {
                    convertRows();
                    converted.store(true);
                    return;
                }
                std::optional<qsizetype> counted;
                {
                    csv::CSVResult<csv::CSVReader> counter =
                        csv::CSVReader::fromString(std::exchange(forCounting, QString()), configuration);
                    counted = rowBound.mostUnits(*counter, counts.escapeUnits, [&] { return converted.load(); });
                }
                if (counted)
                    countedMost.store(*counted, std::memory_order_release);
            },
            [&] { return converted.load(); });
    }
    if (overLimit) {
        Q_ASSERT(textHeld);
        return context.reachedLimit(StepLimit::output, text);
    }
    json += anyRow ? QStringView(u"\n]") : QStringView(u"[]");
    return json;
}

QString TextActionJSONtoCSV::jsonToCsv(const QString& text, const QString& delimiterOption, const RunContext& context)
{
    TableWriter tables(csv::writingDelimiter(delimiterOption), text.size(), context.outputLimit());
    // A document nested deeper than the reader reads is not valid JSON to it, and the step has
    // reached that limit.
    const auto notValid = [&context](json::ReadFailure failure) {
        return failure == json::ReadFailure::tooDeep ? context.reachedLimit(StepLimit::nesting, kNotValidJSONText.toString())
                                                     : kNotValidJSONText.toString();
    };
    {
        const QByteArray utf8 = json::readableUtf8(text);
        const std::string_view view(utf8.constData(), std::size_t(utf8.size()));
        const std::size_t first = view.find_first_not_of(" \t\n\r");
        json::ReadFailure failure = json::ReadFailure::invalid;
        if (first != std::string_view::npos && view[first] == '[') {
            qCDebug(lcFormats) << "JSON to CSV: top level is array";
            try {
                if (!writeArrayTable(view, tables, &failure))
                    return notValid(failure);
            } catch (const std::exception&) {
                // Allocation failures and the like, as the reader treats them.
                return kNotValidJSONText.toString();
            }
        } else {
            // Numbers beyond 64 bits keep their digits.
            const std::optional<Json> parsed = json::parse(QByteArrayView(utf8), {.exactNumbers = true}, &failure);
            if (!parsed)
                return notValid(failure);
            qCDebug(lcFormats) << "JSON to CSV: top level is" << parsed->type_name();
            if (parsed->is_array()) // after a byte order mark
                tables.writeTable(*parsed);
            else
                writeObjectTables(*parsed, tables);
        }
    }
    if (tables.overLimit())
        return context.reachedLimit(StepLimit::output, text);
    return tables.take();
}

} // namespace quillery
