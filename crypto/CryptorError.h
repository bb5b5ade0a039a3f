#pragma once

#include <QByteArray>

#include <optional>
#include <utility>

namespace quillery::crypto {

// Why a message could not be read. The integer value is also the error's code.
enum class Error : int {
    // The authentication code differs: wrong password, damaged message, or fewer than 32 bytes
    // after the header.
    hmacMismatch = 1,
    // No known format version starts the message, or the message is empty.
    unknownHeader = 2,
    // The message ends before its header is complete.
    messageTooShort = 3,
    // Kept so the codes stay stable; never raised.
    memoryFailure = 4,
    // The message was made with the other kind of credential (password or keys).
    invalidCredentialType = 5,
    // The message is authentic but its ciphertext does not decrypt: not a whole number of
    // blocks, or bad padding. Only a faulty writer produces such a message.
    invalidCiphertext = 6,
};

// The error with this code, or nothing for a code that names none.
constexpr std::optional<Error> errorFromCode(int code)
{
    if (code < int(Error::hmacMismatch) || code > int(Error::invalidCiphertext))
        return std::nullopt;
    return Error(code);
}

// Bytes handed out by one step of a reader, or the error that ended the reading.
class [[nodiscard]] Result {
public:
    Result(QByteArray data) : data_(std::move(data)) {}
    Result(Error error) : error_(error) {}

    bool hasError() const { return error_.has_value(); }
    // Only meaningful when hasError().
    Error error() const { return *error_; }
    // Empty when hasError().
    const QByteArray& data() const { return data_; }
    QByteArray takeData() { return std::move(data_); }

private:
    QByteArray data_;
    std::optional<Error> error_;
};

} // namespace quillery::crypto
