#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>

namespace quillery {

// Why a plain-text document could not be read.
enum class DocumentError {
    // The file is not UTF-8 text, or there is no regular file to read.
    fileReadCorruptFile,
};

class InputDoumentReadResult;

// A plain-text document holding one text, read and written as UTF-8.
struct InputDoument {
    QString input;

    // The document of UTF-8 contents (a leading byte-order mark is a file marker, not text).
    static InputDoumentReadResult fromContents(QByteArrayView contents);
    // The document of a regular file; anything that cannot be read as UTF-8 text is a corrupt file.
    static InputDoumentReadResult fromFile(const QString& path);

    // The UTF-8 bytes of the text; a lone surrogate, which has no UTF-8 form, becomes U+FFFD.
    [[nodiscard]] QByteArray contents() const;
    // Writes the contents atomically; false when the file cannot be written.
    [[nodiscard]] bool writeFile(const QString& path) const;
};

// A document read from a file, or why it could not be.
class [[nodiscard]] InputDoumentReadResult {
public:
    InputDoumentReadResult(InputDoument document) : document_(std::move(document)) {}
    InputDoumentReadResult(DocumentError error) : error_(error) {}
    bool hasError() const { return error_.has_value(); }
    // Only meaningful when hasError().
    DocumentError error() const { return *error_; }
    // Empty when hasError().
    const InputDoument& document() const { return document_; }

private:
    InputDoument document_;
    std::optional<DocumentError> error_;
};


} // namespace quillery
