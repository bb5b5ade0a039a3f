// The CSV actions end to end: CSV to JSON must give JSON that reads (or nothing), JSON to CSV must
// not fail on any text, and CSV to Markdown Table must give a table whose every line is a row
// between pipes.
//
// Input: one byte that picks the typed delimiter option (low bits), the header setting (bit 6) and
// the text's form (bit 7: raw UTF-16 units, lone surrogates included; otherwise UTF-8, malformed
// sequences replaced as when pasted), then the text.

#include "FuzzSupport.h"

#include "actions/formats/TextActionCSVtoMarkdown.h"
#include "actions/formats/TextActionJSONtoCSV.h"
#include "base/Json.h"
#include "engine/RunContext.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // Options as a user may type them: empty, escaped, a line end, a quote, a cluster, beyond the BMP.
    static constexpr const char16_t* kDelimiterOptions[] = {u",", u"", u"\\t", u";", u"\n", u"\"",
                                                            u"\U0001F600x", u"e\u0301", u"|"};
    const QString option = QString::fromUtf16(kDelimiterOptions[(data[0] & 0x3F) % std::size(kDelimiterOptions)]);
    const QString text = (data[0] & 0x80)
                             ? fuzz::utf16Units(data + 1, size - 1)
                             : QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    static const RunIdentifier runs;
    const RunContext context(runs);
    const QString json = TextActionJSONtoCSV::csvToJson(text, option, context);
    if (!json.isEmpty() && !json::parseText(json))
        fuzz::fail("CSV to JSON gives text that does not read as JSON", json);
    (void)TextActionJSONtoCSV::jsonToCsv(text, option, context);

    const QString table = TextActionCSVtoMarkdown::table(text, {bool(data[0] & 0x40), option}, context);
    if (!table.isEmpty() && !table.endsWith(u'\n'))
        fuzz::fail("a Markdown table does not end with a line break", table);
    if (table.contains(u'\r'))
        fuzz::fail("a Markdown table holds a carriage return", table);
    for (QStringView line : QStringView(table).split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(u'|') || !line.endsWith(u'|'))
            fuzz::fail("a Markdown table line is not a row between pipes", table);
    }
    fuzz::runPostedJobs();
    return 0;
}
