#include "actions/formats/TextActionJSONtoCSV.h"

#include "actions/formats/TextActionJSON.h"
#include "base/Json.h"
#include "base/Logging.h"
#include "formats/csv/CSVReader.h"
#include "formats/csv/CSVWriter.h"
#include "formats/csv/TypedDelimiter.h"
#include "formats/json/JSONValueConverters.h"
#include "text/NumberText.h"
#include "text/OutputLimit.h"
#include "text/StringOrder.h"

#include <algorithm>
#include <optional>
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

QString displayText(const Value& value, bool nested);

QString quotedDisplay(const QString& text)
{
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': quoted += u"\\\""; break;
        case u'\\': quoted += u"\\\\"; break;
        case u'\n': quoted += u"\\n"; break;
        case u'\r': quoted += u"\\r"; break;
        case u'\t': quoted += u"\\t"; break;
        default: quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

// The text of a cell: texts as they are (quoted inside lists and maps), numbers and Bools as
// written, lists as "[a, b]", maps as "[\"k\": v]" and the empty map as "[:]".
QString displayText(const Value& value, bool nested)
{
    struct Visitor {
        bool nested;
        QString operator()(std::monostate) const { return QString(); }
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(qint64 i) const { return QString::number(i); }
        QString operator()(double d) const { return shortestDoubleText(d); }
        QString operator()(const QString& s) const { return nested ? quotedDisplay(s) : s; }
        QString operator()(const ValueList& list) const
        {
            QStringList parts;
            parts.reserve(list.size());
            for (const Value& element : list)
                parts.append(displayText(element, true));
            return u'[' + parts.join(u", ") + u']';
        }
        QString operator()(const Dictionary& map) const
        {
            if (map.empty())
                return QStringLiteral("[:]");
            QStringList parts;
            for (const auto& [key, element] : map)
                parts.append(quotedDisplay(key) + QStringLiteral(": ") + displayText(element, true));
            return u'[' + parts.join(u", ") + u']';
        }
    };
    return std::visit(Visitor{nested}, value.storage());
}

std::vector<QString> sortedKeys(const Dictionary& map)
{
    std::vector<QString> keys;
    keys.reserve(map.size());
    for (const auto& entry : map)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end(), codePointLess);
    return keys;
}

class TableWriter {
public:
    explicit TableWriter(csv::CSVWriter& writer) : writer_(writer) {}

    // The list's objects as rows under their columns; a header first when none is in force or
    // the columns differ from it.
    void writeTable(const ValueList& list)
    {
        QStringList columns;
        QSet<QString> known;
        for (const Value& element : list) {
            if (const Dictionary* map = element.asDictionary()) {
                for (QString& key : sortedKeys(*map)) {
                    if (!known.contains(key)) {
                        known.insert(key);
                        columns.append(std::move(key));
                    }
                }
            }
        }
        for (const Value& element : list) {
            const Dictionary* map = element.asDictionary();
            if (!map)
                continue;
            QStringList cells;
            cells.reserve(columns.size());
            for (const QString& column : columns) {
                const auto found = map->find(column);
                cells.append(found == map->end() ? QString() : displayText(found->second, false));
            }
            writeRow(columns, cells);
        }
    }

    // A row of no columns (from objects without keys) writes nothing and counts for nothing.
    void writeRow(const QStringList& columns, const QStringList& cells)
    {
        if (columns.isEmpty())
            return;
        if (header_ != columns) {
            if (header_)
                write(QStringList(QString())); // an empty line between tables
            write(columns);
            header_ = columns;
        }
        write(cells);
        wroteRow_ = true;
    }

    bool wroteRow() const { return wroteRow_; }

private:
    void write(const QStringList& row)
    {
        // An in-memory stream takes every byte.
        if (const std::optional<csv::CSVError> error = writer_.writeRow(row))
            qCWarning(lcFormats) << "JSON to CSV: writing failed:" << error->description();
    }

    csv::CSVWriter& writer_;
    std::optional<QStringList> header_;
    bool wroteRow_ = false;
};

// ---- CSV to JSON ----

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

} // namespace

TextActionJSONtoCSV::TextActionJSONtoCSV()
    : TextActionWithOptions(kind, displayName(kind))
{
    setHasOptions(true);
    setShowDetails(true);
}

QString TextActionJSONtoCSV::transform(const QString& text, const RunContext&)
{
    const TextActionJSONtoCSVOptions current = options();
    if (current.conversion == JSONtoCSVType::toJson)
        return csvToJson(text, current.delimiter);
    return jsonToCsv(text, current.delimiter);
}

QString TextActionJSONtoCSV::csvToJson(const QString& text, const QString& delimiterOption)
{
    csv::CSVReader::Configuration configuration;
    configuration.hasHeaderRow = true;
    configuration.delimiter = csv::readingDelimiter(delimiterOption, U',');
    csv::CSVResult<csv::CSVReader> reader = csv::CSVReader::fromString(text, std::move(configuration));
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
    const qsizetype lines = text.count(u'\n') + 1;
    const qsizetype guessCap = std::max<qsizetype>(text.size() * 8, qsizetype(1) << 20);
    QString json;
    json.reserve(std::min(guessCap, fitsOutputLimit(lines, perRow, text.size()) ? text.size() + lines * perRow
                                                                                 : kOutputLimit));
    // Every row repeats all the keys, so a wide header over many short rows can ask for far more
    // than the input: stop at the output limit instead of running out of memory.
    bool anyRow = false;
    bool overLimit = false;
    reader->forEachRow([&](const QStringList& row) {
        if (overLimit)
            return;
        if (!fitsOutputLimit(json.size() + perRow + text.size())) {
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
    });
    if (overLimit)
        return unchangedOverOutputLimit(text, "CSV to JSON");
    json += anyRow ? QStringView(u"\n]") : QStringView(u"[]");
    return json;
}

QString TextActionJSONtoCSV::jsonToCsv(const QString& text, const QString& delimiterOption)
{
    const std::optional<json::Json> parsed = json::parseText(text);
    if (!parsed)
        return kNotValidJSONText.toString();
    qCDebug(lcFormats) << "JSON to CSV: top level is" << parsed->type_name();

    const bool topLevelObject = parsed->is_object();
    Dictionary top;
    if (topLevelObject)
        top = encodableDictionary(*parsed);
    else
        top.insert_or_assign(QStringLiteral("items"), encodableValue(*parsed));

    auto memory = std::make_shared<csv::MemoryOutputStream>();
    {
        csv::CSVResult<csv::CSVWriter> writer = csv::CSVWriter::create(memory, csv::writingDelimiter(delimiterOption));
        if (writer.hasError())
            return QString();
        TableWriter tables(*writer);
        for (const auto& [key, value] : top) {
            if (const Dictionary* nested = value.asDictionary()) {
                for (const auto& [nestedKey, nestedValue] : *nested) {
                    if (const ValueList* list = nestedValue.asList())
                        tables.writeTable(*list);
                }
            } else if (const ValueList* list = value.asList()) {
                tables.writeTable(*list);
            }
        }
        if (!tables.wroteRow() && topLevelObject && !top.empty()) {
            QStringList columns;
            QStringList cells;
            for (QString& key : sortedKeys(top)) {
                cells.append(displayText(top.at(key), false));
                columns.append(std::move(key));
            }
            tables.writeRow(columns, cells);
        }
    }
    memory->close();
    return QString::fromUtf8(memory->data());
}

} // namespace quillery
