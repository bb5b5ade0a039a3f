#pragma once

#include "base/Endian.h"
#include "formats/csv/CSVError.h"
#include "formats/csv/Streams.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillery::csv {

// Writes rows of fields as delimiter-separated text to an output stream: the delimiter between the
// fields of a row, the line break between rows and none after the last.
//
// A field is quoted (quotes inside doubled) when asked to, when it holds a quote, the delimiter, CR
// or LF, or when it is not empty and holds no decimal digit of any script; so numbers stay bare,
// empty fields are nothing and other text is quoted.
class CSVWriter {
public:
    // Whether a field written with this delimiter is quoted by the rule above, unasked.
    static bool needsQuotes(QStringView field, QStringView delimiter);
    // Appends the field as write() writes it with this delimiter, to a text instead of a stream:
    // quoted, quotes doubled, when asked or when needsQuotes() says so. A lone surrogate stays as
    // it is (write() encodes it as U+FFFD).
    static void appendField(QString& out, QStringView field, QStringView delimiter, bool quoted = false);

    enum class Newline {
        lf,
        crlf,
    };

    struct Configuration {
        QString delimiter = QStringLiteral(",");
        QString newline = QStringLiteral("\n");
    };

    // A writer of UTF-8, or of the codec with its byte order (little-endian unless `big`). Opens
    // the stream when it is not open yet; cannotOpenFile when it is not open then.
    static CSVResult<CSVWriter> create(std::shared_ptr<OutputStream> stream, const QString& delimiter = QStringLiteral(","),
                                       Newline newline = Newline::lf);
    static CSVResult<CSVWriter> create(std::shared_ptr<OutputStream> stream, Codec codec, Endian endian,
                                       const QString& delimiter = QStringLiteral(","), Newline newline = Newline::lf);

    CSVWriter(CSVWriter&& other) noexcept;
    CSVWriter& operator=(CSVWriter&& other) noexcept;
    // Closes the stream when it is still open.
    ~CSVWriter();

    const Configuration& configuration() const { return configuration_; }

    // The next field written starts a new row.
    void beginNewRow() { isFirstField_ = true; }

    // Writes one field, after the line break or delimiter that comes before it, in one write call.
    // cannotWriteStream when the stream takes fewer bytes; the field then still counts as written.
    [[nodiscard]] std::optional<CSVError> write(QStringView field, bool quoted = false);

    // Starts a new row and writes the fields, quoting those for which quotedAt(index) is true; stops
    // at the first error. A row of no fields writes nothing.
    [[nodiscard]] std::optional<CSVError> writeRow(const QStringList& fields,
                                                   const std::function<bool(qsizetype)>& quotedAt = {});

private:
    CSVWriter(std::shared_ptr<OutputStream> stream, Codec codec, Endian endian, Configuration configuration);
    void encode(QStringView text);
    void encodeScalar(char32_t c);

    std::shared_ptr<OutputStream> stream_;
    Codec codec_;
    Endian endian_;
    Configuration configuration_;
    bool isFirstRow_ = true;
    bool isFirstField_ = true;
    std::string bytes_; // the encoded field, reused
};

} // namespace quillery::csv
