#pragma once

#include "base/Endian.h"
#include "formats/csv/CSVError.h"
#include "formats/csv/Streams.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quillery::csv {

// A set of Unicode scalars, for the blanks that trimming drops.
class ScalarSet {
public:
    ScalarSet() = default;
    ScalarSet(std::initializer_list<char32_t> scalars);

    // The tab and every space separator (Zs); no line breaks.
    static const ScalarSet& whitespaces();

    bool contains(char32_t c) const
    {
        if (c < 128)
            return (ascii_[c / 64] >> (c % 64)) & 1;
        return containsBeyondAscii(c);
    }
    void insert(char32_t c);
    void remove(char32_t c);

    friend bool operator==(const ScalarSet&, const ScalarSet&) = default;

private:
    bool containsBeyondAscii(char32_t c) const;

    quint64 ascii_[2] = {0, 0};
    std::vector<char32_t> others_; // sorted
};

// A source of Unicode scalars: each call gives the next one, or nothing at the end.
class ScalarSource {
public:
    virtual ~ScalarSource() = default;
    virtual std::optional<char32_t> next() = 0;
};

// Reads delimiter-separated text, one row (a list of fields) per call.
//
// Never rejects its input; every irregularity has a fixed reading:
//   - a field starting with a quote is quoted: it runs to the next quote that is followed by a
//     line end, the delimiter or the end of the input, and holds delimiters and line ends; a quote
//     followed by anything else (a second quote included) stands for one quote and that next
//     scalar is dropped; a quote that is never closed runs to the end of the input;
//   - a quote inside an unquoted field is text;
//   - LF, CR and CR LF end rows, and are tested before the delimiter, so a delimiter that is LF or
//     CR never separates fields; a quote delimiter still opens quoted fields;
//   - an empty line is a row of one empty field; a line end at the end of the input adds no row.
// Rows need not have the same number of fields.
class CSVReader {
public:
    struct Configuration {
        // The first row is the header row, read at construction.
        bool hasHeaderRow = false;
        // Blanks around unquoted fields and between a closing quote and what follows are dropped;
        // quoted text is kept as it is.
        bool trimFields = false;
        char32_t delimiter = U',';
        // What trimming drops; the delimiter is taken out of it at construction.
        ScalarSet whitespaces = ScalarSet::whitespaces();
    };

    // A reader over the text. The only error: cannotReadHeaderRow, for an empty text when the
    // configuration asks for a header row. Once the reader holds the text alone (the caller kept no
    // copy of it), the memory of the part read goes back to the system as rows are read.
    static CSVResult<CSVReader> fromString(const QString& text, Configuration configuration);
    // A reader over any source of scalars; the same error.
    static CSVResult<CSVReader> fromSource(std::unique_ptr<ScalarSource> source, Configuration configuration);

    // A reader over the bytes of a stream, in UTF-8, UTF-16 or UTF-32. A byte-order mark at the start
    // is skipped and settles the byte order; for UTF-8 the byte order is ignored. Errors of the
    // stream or of the encoding met while reading end the input (rows read stay valid) and are kept
    // in error(); errors met before the first row (opening, the first read, a byte-order mark that
    // contradicts `endian`) fail construction, as does cannotReadHeaderRow. The stream is closed
    // when the reader is destroyed.
    static CSVResult<CSVReader> fromStream(std::unique_ptr<InputStream> stream, Configuration configuration);
    static CSVResult<CSVReader> fromStream(std::unique_ptr<InputStream> stream, Codec codec, Endian endian,
                                           Configuration configuration);

    CSVReader(CSVReader&&) noexcept;
    CSVReader& operator=(CSVReader&&) noexcept;
    ~CSVReader();

    // The next row; nothing at the end of the input (and on every later call).
    std::optional<QStringList> readRow();
    std::optional<QStringList> next() { return readRow(); }

    // The field of the current row under the first header column whose name is canonically
    // equivalent to `name`; the empty text when the row is shorter; nothing when no column has the
    // name. The program stops when there is no header row or no current row.
    std::optional<QString> operator[](const QString& name) const;

    // The position of the first header column whose name is canonically equivalent to `name`;
    // nothing without a header row or when no column has the name.
    std::optional<qsizetype> columnIndex(const QString& name) const;

    const std::optional<QStringList>& headerRow() const { return headerRow_; }
    // The row last returned; nothing before the first and after the last.
    const std::optional<QStringList>& currentRow() const { return currentRow_; }
    // The last error of the byte stream or of its decoding; stream readers only.
    const std::optional<CSVError>& error() const { return *error_; }
    const Configuration& configuration() const { return configuration_; }

    // Calls visit(const QStringList& row) for each remaining row.
    template <typename Visit>
    void forEachRow(Visit&& visit)
    {
        while (const std::optional<QStringList> row = readRow())
            visit(*row);
    }

private:
    class Input;
    class StringInput;
    class SourceInput;

    CSVReader(std::unique_ptr<Input> input, Configuration configuration,
              std::shared_ptr<std::optional<CSVError>> errorSlot);
    // A reader whose source stores its errors in errorSlot.
    static CSVResult<CSVReader> fromSource(std::unique_ptr<ScalarSource> source, Configuration configuration,
                                           std::shared_ptr<std::optional<CSVError>> errorSlot);
    static CSVResult<CSVReader> start(CSVReader reader);

    std::unique_ptr<Input> input_;
    Configuration configuration_;
    // Shared with the error handlers of a stream's decoding layers, which may outlive a move.
    std::shared_ptr<std::optional<CSVError>> error_;
    std::optional<QStringList> headerRow_;
    std::vector<QString> normalizedHeader_;
    std::optional<QStringList> currentRow_;
};

} // namespace quillery::csv
