#include "actions/encoding/TextActionEncryption.h"

#include "crypto/Cryptor.h"

#include "base/Utf8.h"


#include <optional>

namespace quillery {

namespace {

// Standard Base64 with "=" padding and nothing else: no blanks, no line breaks, no missing padding.
std::optional<QByteArray> strictBase64Decoded(QStringView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
    }
    const QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return result.decoded;
}

QString decrypted(const QString& text, const QString& password)
{
    // A line break or blanks around the text come from pasting or piping, not from the message.
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return QString();
    const std::optional<QByteArray> message = strictBase64Decoded(trimmed);
    if (!message)
        return QString();
    const Cryptor::Result plaintext = Cryptor::decrypt(*message, password);
    if (plaintext.hasError())
        return QStringLiteral("-- Error --");
    // A leading byte order mark is part of the text that was encrypted, so it stays.
    return decodeUtf8Strictly(plaintext.data(), ByteOrderMark::keep).value_or(QStringLiteral("-- Error --"));
}

QString encrypted(const QString& text, const QString& password)
{
    return QString::fromLatin1(Cryptor::encrypt(text.toUtf8(), password).toBase64());
}

} // namespace

TextActionEncryption::TextActionEncryption() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionEncryption::transform(const QString& text, const RunContext&)
{
    const TextActionEncryptionOptions current = options();
    if (text.isEmpty())
        return QString();
    if (current.password.isEmpty())
        return QStringLiteral("-- Give Password --");
    if (current.encryptionOrDecryption == EncryptionOrDecryption::decryption)
        return decrypted(text, current.password);
    return encrypted(text, current.password);
}

} // namespace quillery
