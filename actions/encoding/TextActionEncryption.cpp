#include "actions/encoding/TextActionEncryption.h"

#include "crypto/loader/CryptorLoader.h"

#include "base/Base64.h"
#include "base/Logging.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"

#include <optional>

namespace quillery {

namespace {

QString decrypted(const QString& text, const QString& password)
{
    // A line break or blanks around the text come from pasting or piping, not from the message.
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return QString();
    const std::optional<QByteArray> message = decodeBase64Strictly(trimmed);
    if (!message)
        return QString();
    const crypto::DecryptedMessage plaintext = crypto::decryptThroughModule(*message, password);
    if (plaintext.error)
        qCWarning(lcEngine).noquote() << "Encryption:" << plaintext.error->description();
    if (!plaintext.plaintext)
        return QStringLiteral("-- Error --");
    // A leading byte order mark is part of the text that was encrypted, so it stays.
    return decodeUtf8Strictly(*plaintext.plaintext, ByteOrderMark::keep).value_or(QStringLiteral("-- Error --"));
}

QString encrypted(const QString& text, const QString& password, const RunContext& context)
{
    const OutputLimit limit = context.outputLimit();
    crypto::EncryptedMessage message;
    {
        const QByteArray plaintext = text.toUtf8();
        // A message is longer than its plaintext: no message of a plaintext this long would fit.
        if (!limit.fits(base64Length(plaintext.size())))
            return context.reachedLimit(StepLimit::output, text);
        message = crypto::encryptThroughModule(plaintext, password);
    }
    if (message.error) {
        qCWarning(lcEngine).noquote() << "Encryption:" << message.error->description();
        return QStringLiteral("-- Error --");
    }
    if (!limit.fits(base64Length(message.message.size())))
        return context.reachedLimit(StepLimit::output, text);
    return QString::fromLatin1(message.message.toBase64());
}

} // namespace

TextActionEncryption::TextActionEncryption() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionEncryption::transform(const QString& text, const RunContext& context)
{
    const TextActionEncryptionOptions current = options();
    if (text.isEmpty())
        return QString();
    if (current.password.isEmpty())
        return QStringLiteral("-- Give Password --");
    if (current.encryptionOrDecryption == EncryptionOrDecryption::decryption)
        return decrypted(text, current.password);
    return encrypted(text, current.password, context);
}

} // namespace quillery
