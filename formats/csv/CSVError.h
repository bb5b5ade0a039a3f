#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace quillery::csv {

// The errors of the CSV reader, writer and byte source.
class CSVError {
public:
    enum class Kind {
        streamErrorHasOccurred, // the stream's own error is in streamError()
        cannotOpenFile,
        cannotReadFile,
        cannotWriteStream,
        unicodeDecoding,
        cannotReadHeaderRow,
        stringEncodingMismatch,
        stringEndianMismatch,
    };

    CSVError(Kind kind) : kind_(kind) {}
    static CSVError streamError(QString message) { return CSVError(Kind::streamErrorHasOccurred, std::move(message)); }

    Kind kind() const { return kind_; }
    // The stream's description of what went wrong, for streamErrorHasOccurred.
    const QString& streamError() const { return streamError_; }
    // For diagnostics.
    QString description() const;

    friend bool operator==(const CSVError&, const CSVError&) = default;

private:
    CSVError(Kind kind, QString message) : kind_(kind), streamError_(std::move(message)) {}

    Kind kind_;
    QString streamError_;
};

// A value or the error that prevented it.
template <typename T>
class [[nodiscard]] CSVResult {
public:
    CSVResult(T value) : content_(std::move(value)) {}
    CSVResult(CSVError error) : content_(std::move(error)) {}
    CSVResult(CSVError::Kind kind) : content_(CSVError(kind)) {}

    bool hasError() const { return std::holds_alternative<CSVError>(content_); }
    explicit operator bool() const { return !hasError(); }
    // Only when hasError().
    const CSVError& error() const { return std::get<CSVError>(content_); }
    // Only when !hasError().
    T& value() { return std::get<T>(content_); }
    T& operator*() { return value(); }
    T* operator->() { return &value(); }
    T take() { return std::move(std::get<T>(content_)); }

private:
    std::variant<T, CSVError> content_;
};

} // namespace quillery::csv
