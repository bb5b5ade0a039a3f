// The encrypted-message reader and the Encryption action's decrypt path, with a fixed password.
//
// The first byte of an input chooses what the rest is:
//   'b'    text for the action to decrypt (Base64 of a message, or anything else);
//   'e'    a text that the action encrypts and decrypts again;
//   'k'    the IV and ciphertext of a message made with two fixed keys, which the harness
//          authenticates so that arbitrary ciphertext reaches the decryption and its padding;
//   other  message bytes, read in chunks of a size the byte gives (1 to 64).

#include "FuzzSupport.h"

#include "actions/encoding/TextActionEncryption.h"
#include "crypto/Cryptor.h"
#include "crypto/CryptorStreams.h"
#include "engine/RunContext.h"

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace quillery;
using crypto::FormatV3;

namespace {

const QString kPassword = QStringLiteral("fuzz password");
const QByteArray kEncryptionKey(FormatV3::keySize, '\x11');
const QByteArray kHmacKey(FormatV3::keySize, '\x22');

QString describe(const crypto::Result& result)
{
    if (result.hasError())
        return QStringLiteral("error %1").arg(int(result.error()));
    return QStringLiteral("%1 bytes").arg(result.data().size());
}

void requireSame(const char* what, const crypto::Result& expected, const crypto::Result& actual)
{
    const bool same = expected.hasError() ? actual.hasError() && actual.error() == expected.error()
                                          : !actual.hasError() && actual.data() == expected.data();
    if (!same)
        fuzz::fail(what, QStringLiteral("%1, then %2").arg(describe(expected), describe(actual)));
}

// update() in chunks, then finalData(): the whole plaintext or the first error.
crypto::Result readInChunks(crypto::CryptorType& reader, QByteArrayView message, qsizetype chunkSize)
{
    QByteArray plaintext;
    for (qsizetype at = 0; at < message.size(); at += chunkSize) {
        crypto::Result part = reader.update(message.sliced(at, std::min(chunkSize, message.size() - at)));
        if (part.hasError())
            return part;
        plaintext += part.data();
    }
    crypto::Result last = reader.finalData();
    if (last.hasError())
        return last;
    plaintext += last.data();
    return plaintext;
}

QString runAction(EncryptionOrDecryption direction, const QString& text)
{
    static const RunIdentifier runIdentifier;
    TextActionEncryption action;
    action.setOptions({.encryptionOrDecryption = direction, .password = kPassword});
    return action.transform(text, RunContext(runIdentifier));
}

// Each reading derives two keys from the password, slow on purpose, so a message is read whole a
// second time only when it decrypts; the key messages compare the two ways on every input.
void readMessage(QByteArrayView message, qsizetype chunkSize)
{
    crypto::Decryptor reader(kPassword);
    const crypto::Result plaintext = readInChunks(reader, message, chunkSize);
    if (!plaintext.hasError())
        requireSame("a message reads differently in chunks", plaintext, crypto::decrypt(message, kPassword));
}

void readKeyMessage(QByteArrayView ivAndCiphertext, qsizetype chunkSize)
{
    if (ivAndCiphertext.size() < FormatV3::ivSize)
        return;
    const QByteArrayView iv = ivAndCiphertext.first(FormatV3::ivSize);
    QByteArray message;
    message += FormatV3::version;
    message += FormatV3::keyOptions;
    message += ivAndCiphertext;
    crypto::HMACV3 hmac(kHmacKey);
    hmac.update(message);
    message += hmac.finalData();

    crypto::DecryptorV3 whole(kEncryptionKey, kHmacKey);
    const crypto::Result plaintext = whole.decrypt(message);
    crypto::DecryptorV3 streaming(kEncryptionKey, kHmacKey);
    requireSame("a message reads differently in chunks", plaintext, readInChunks(streaming, message, chunkSize));
    if (plaintext.hasError()) {
        if (plaintext.error() != crypto::Error::invalidCiphertext)
            fuzz::fail("an authentic message is refused", describe(plaintext));
        return;
    }
    // CBC with the same key and IV is deterministic: the plaintext encrypts to the same message.
    const QByteArray header = message.first(FormatV3::keyHeaderSize);
    if (crypto::EncryptorV3(QByteArrayView(kEncryptionKey), kHmacKey, iv, header).encrypt(plaintext.data()) != message)
        fuzz::fail("a decrypted message does not encrypt back to itself");
}

void roundTrip(const QString& text)
{
    const QString encrypted = runAction(EncryptionOrDecryption::encryption, text);
    const QString decrypted = runAction(EncryptionOrDecryption::decryption, encrypted);
    if (decrypted != text)
        fuzz::fail("a text does not decrypt to itself", encrypted);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView rest(reinterpret_cast<const char*>(bytes) + 1, qsizetype(size - 1));
    const qsizetype chunkSize = bytes[0] % 64 + 1;
    switch (bytes[0]) {
    case 'b':
        runAction(EncryptionOrDecryption::decryption, QString::fromUtf8(rest));
        break;
    case 'e':
        roundTrip(QString::fromUtf8(rest));
        break;
    case 'k':
        readKeyMessage(rest, chunkSize);
        break;
    default:
        readMessage(rest, chunkSize);
        break;
    }
    fuzz::runPostedJobs();
    return 0;
}
