#pragma once

#include "engine/TextActionWithOptions.h"

#include <tuple>

namespace quillery {

// Stored as the raw value, listed in this order in the option picker.
enum class JSONtoCSVType : int {
    toJson = 0, // CSV in, JSON out
    toCSV = 1,  // JSON in, CSV out
};

inline constexpr int kJSONtoCSVTypeCount = 2;

struct TextActionJSONtoCSVOptions {
    JSONtoCSVType conversion = JSONtoCSVType::toCSV;
    // As typed; typed "\t" is a tab. Reading CSV takes its first scalar (a comma when empty),
    // writing CSV its first character (";" when empty).
    QString delimiter = QStringLiteral(",");

    friend bool operator==(const TextActionJSONtoCSVOptions&, const TextActionJSONtoCSVOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Conversion", &TextActionJSONtoCSVOptions::conversion, kJSONtoCSVTypeCount},
        OptionField{u"Delimiter", &TextActionJSONtoCSVOptions::delimiter},
    };
};

// Converts between JSON and CSV.
//
// CSV to JSON: the first row names the columns; each further row becomes an object whose members
// are the distinct column names in code-point order (a repeated name takes the first column's
// field), laid out with two blanks per level. A field that is the canonical decimal form of a
// 64-bit integer ("0", "-12", not "007", "+5" or "-0") becomes a number, every other field a
// string. A header alone gives "[]", an empty text the empty text.
//
// JSON to CSV: the arrays of objects among the top-level members, and among the members of
// top-level objects, become tables: columns are the objects' keys in the order first met (each
// object's keys sorted), cells their values shown as text (numbers beyond 64 bits with the digits
// they were written with). A table whose columns differ from the header above is set apart by an
// empty line and its own header. A top-level object without any such table is one row of its
// sorted keys. Text that is not a JSON object or array gives "  --- Not valid JSON --- ", and so
// does one nested deeper than the reader reads, which is a limit the step has then reached.
//
// Either way, an output beyond the output limit is not built: the text comes back unchanged.
class TextActionJSONtoCSV : public TextActionWithOptions<TextActionJSONtoCSVOptions> {
public:
    static constexpr TextActionType kind = TextActionType::JSONtoCSV;

    TextActionJSONtoCSV();

    QString transform(const QString& text, const RunContext& context) override;
    // CSV to JSON lets a large text go as it reads it (see csvToJson()).
    QString transformTaking(QString&& text, const RunContext& context) override;

    // The two conversions; past the run's output limit the text comes back unchanged and the step
    // has reached the limit. A text moved in, that nobody else holds, goes back to the system as it
    // is read once the output surely fits the limit, so that it is not held whole beside the
    // output; the rows are counted on the run's threads where the text alone cannot tell that soon.
    static QString csvToJson(QString text, const QString& delimiterOption, const RunContext& context);
    static QString jsonToCsv(const QString& text, const QString& delimiterOption, const RunContext& context);
};

} // namespace quillery
