/*
 * Reads and writes version 3 messages. EncryptorV3 derives or takes two 32-byte keys, encrypts the
 * plaintext, puts the header before the first output, HMACs every byte it hands out and appends
 * the code. DecryptorV3 waits for the header its credential expects, derives keys from password
 * and salts if needed, and hands the body to a DecryptorEngineV3, which withholds the last 32
 * bytes as the received code and HMACs and decrypts the rest.
 */
#include "crypto/CryptorV3.h"

#include <QtGlobal>

namespace quillery::crypto {

namespace {

QByteArrayView checkedKey(QByteArrayView key)
{
    if (key.size() != FormatV3::keySize)
        qFatal("An encryption or HMAC key must be %d bytes", int(FormatV3::keySize));
    return key;
}

QByteArrayView checkedIV(QByteArrayView iv)
{
    if (iv.size() != FormatV3::ivSize)
        qFatal("An IV must be %d bytes", int(FormatV3::ivSize));
    return iv;
}

// The salts and IV go in at offsets 2, 10 and 18, where startEngine slices them back out.
QByteArray passwordHeader(QByteArrayView encryptionSalt, QByteArrayView hmacSalt, QByteArrayView iv)
{
    if (encryptionSalt.size() != FormatV3::saltSize || hmacSalt.size() != FormatV3::saltSize)
        qFatal("A salt must be %d bytes", int(FormatV3::saltSize));
    QByteArray header;
    header.reserve(FormatV3::passwordHeaderSize);
    header += FormatV3::version;
    header += FormatV3::passwordOptions;
    header += encryptionSalt;
    header += hmacSalt;
    header += checkedIV(iv);
    return header;
}

QByteArray keyHeader(QByteArrayView iv)
{
    QByteArray header;
    header.reserve(FormatV3::keyHeaderSize);
    header += FormatV3::version;
    header += FormatV3::keyOptions;
    header += checkedIV(iv);
    return header;
}

} // namespace

Result CryptorType::decrypt(QByteArrayView data)
{
    Result head = update(data);
    if (head.hasError())
        return head;
    Result tail = finalData();
    if (tail.hasError())
        return tail;
    QByteArray plaintext = head.takeData();
    plaintext += tail.data();
    return plaintext;
}

// Drawn in this order: encryption salt, HMAC salt, IV.
struct EncryptorV3::SaltsAndIV {
    // Default member initializers run in declaration order, which fixes the draw order.
    QByteArray encryptionSalt = randomData(FormatV3::saltSize);
    QByteArray hmacSalt = randomData(FormatV3::saltSize);
    QByteArray iv = randomData(FormatV3::ivSize);
};

struct EncryptorV3::DerivedKeys {
    // The empty-password check comes before any derivation, so no key is derived from an empty
    // password here.
    DerivedKeys(const QString& password, QByteArrayView encryptionSalt, QByteArrayView hmacSalt)
    {
        if (password.isEmpty())
            qFatal("Encrypting needs a password");
        encryptionKey = FormatV3::makeKey(password, encryptionSalt);
        hmacKey = FormatV3::makeKey(password, hmacSalt);
    }
    // Not copyable, so the derived keys live in this one object and its destructor is where they
    // are erased.
    DerivedKeys(const DerivedKeys&) = delete;
    DerivedKeys& operator=(const DerivedKeys&) = delete;
    ~DerivedKeys()
    {
        wipe(encryptionKey);
        wipe(hmacKey);
    }

    QByteArray encryptionKey;
    QByteArray hmacKey;
};

EncryptorV3::EncryptorV3(const QString& password) : EncryptorV3(password, SaltsAndIV()) {}

EncryptorV3::EncryptorV3(const QString& password, const SaltsAndIV& saltsAndIV)
    : EncryptorV3(password, saltsAndIV.encryptionSalt, saltsAndIV.hmacSalt, saltsAndIV.iv)
{
}

// The DerivedKeys and header temporaries live until the delegated constructor returns, so the keys
// are erased only after the cipher and HMAC contexts have been keyed from them.
EncryptorV3::EncryptorV3(const QString& password, QByteArrayView encryptionSalt, QByteArrayView hmacSalt,
                         QByteArrayView iv)
    : EncryptorV3(DerivedKeys(password, encryptionSalt, hmacSalt), iv, passwordHeader(encryptionSalt, hmacSalt, iv))
{
}

EncryptorV3::EncryptorV3(const DerivedKeys& keys, QByteArrayView iv, const QByteArray& header)
    : EncryptorV3(QByteArrayView(keys.encryptionKey), QByteArrayView(keys.hmacKey), iv, QByteArrayView(header))
{
}

// Key-based messages get a fresh random IV and the shorter header with options byte 0.
EncryptorV3::EncryptorV3(QByteArrayView encryptionKey, QByteArrayView hmacKey)
    : EncryptorV3(encryptionKey, hmacKey, randomData(FormatV3::ivSize))
{
}

EncryptorV3::EncryptorV3(QByteArrayView encryptionKey, QByteArrayView hmacKey, const QByteArray& iv)
    : EncryptorV3(encryptionKey, hmacKey, iv, keyHeader(iv))
{
}

EncryptorV3::EncryptorV3(QByteArrayView encryptionKey, QByteArrayView hmacKey, QByteArrayView iv,
                         QByteArrayView header)
    : hmac_(checkedKey(hmacKey)),
      engine_(Engine::Operation::encrypt, checkedKey(encryptionKey), checkedIV(iv)),
      pendingHeader_(header.toByteArray())
{
}

QByteArray EncryptorV3::update(QByteArrayView data)
{
    return handOut(engine_.update(data));
}

QByteArray EncryptorV3::finalData()
{
    // Encrypting cannot fail at the last block; the engine stops the program if it ever did.
    QByteArray bytes = handOut(engine_.finalData().value_or(QByteArray()));
    // The code is appended after handOut, so it covers the header and ciphertext but not itself.
    bytes += hmac_.finalData();
    return bytes;
}

QByteArray EncryptorV3::encrypt(QByteArrayView data)
{
    QByteArray message = update(data);
    message += finalData();
    return message;
}

QByteArray EncryptorV3::handOut(QByteArray bytes)
{
    // The header is prepended even to an empty output, so it leads the message and is HMACed
    // first; update() with 5 bytes of plaintext returns only the 34- or 18-byte header.
    if (pendingHeader_) {
        bytes.prepend(*pendingHeader_);
        pendingHeader_.reset();
    }
    hmac_.update(bytes);
    return bytes;
}

// Claims any prefix whose first byte is 3; the 1 is the prefix size Decryptor waits for.
const VersionedDecryptorType DecryptorV3::versionedType = {
    1,
    [](QByteArrayView prefix) { return !prefix.isEmpty() && prefix[0] == FormatV3::version; },
    [](const QString& password) -> std::unique_ptr<CryptorType> { return std::make_unique<DecryptorV3>(password); },
};

DecryptorV3::DecryptorV3(const QString& password) : credential_(Credential::fromPassword(password)) {}

DecryptorV3::DecryptorV3(QByteArrayView encryptionKey, QByteArrayView hmacKey)
    : credential_(Credential::fromKeys(checkedKey(encryptionKey), checkedKey(hmacKey)))
{
}

DecryptorV3::~DecryptorV3() = default;

Result DecryptorV3::update(QByteArrayView data)
{
    if (decryptorEngine_)
        return decryptorEngine_->update(data);
    buffer_ += data;
    // 34 bytes for a password, 18 for keys; until then nothing goes out.
    const qsizetype headerSize = credential_.headerSize();
    if (buffer_.size() < headerSize)
        return QByteArray();
    // On a header error the buffer stays, so later calls see the same header and return the same
    // error.
    if (const std::optional<Error> error = startEngine(QByteArrayView(buffer_).first(headerSize)))
        return *error;
    // Whatever followed the header in the buffer goes to the new engine at once.
    const QByteArray body = std::exchange(buffer_, QByteArray()).sliced(headerSize);
    return decryptorEngine_->update(body);
}

Result DecryptorV3::finalData()
{
    // The header never completed, so there is no engine to finish.
    if (!decryptorEngine_)
        return Error::messageTooShort;
    return decryptorEngine_->finalData();
}

std::optional<Error> DecryptorV3::startEngine(QByteArrayView header)
{
    // Rechecked here so this reader refuses a foreign header on its own, not only behind
    // Decryptor.
    if (header[0] != FormatV3::version)
        return Error::unknownHeader;
    // Byte 1 says which credential made the message: 1 for a password, 0 for keys.
    if (header[1] != credential_.optionsByte())
        return Error::invalidCredentialType;
    if (credential_.kind == Credential::Kind::keys) {
        decryptorEngine_ = std::make_unique<DecryptorEngineV3>(credential_.encryptionKey, credential_.hmacKey,
                                                                        header.sliced(2, FormatV3::ivSize), header);
        return std::nullopt;
    }
    const QByteArrayView encryptionSalt = header.sliced(2, FormatV3::saltSize);
    const QByteArrayView hmacSalt = header.sliced(2 + FormatV3::saltSize, FormatV3::saltSize);
    const QByteArrayView iv = header.sliced(2 + 2 * FormatV3::saltSize, FormatV3::ivSize);
    QByteArray encryptionKey = FormatV3::makeKey(credential_.password, encryptionSalt);
    QByteArray hmacKey = FormatV3::makeKey(credential_.password, hmacSalt);
    decryptorEngine_ = std::make_unique<DecryptorEngineV3>(encryptionKey, hmacKey, iv, header);
    // The engine has already keyed its contexts, so these copies are erased at once.
    wipe(encryptionKey);
    wipe(hmacKey);
    return std::nullopt;
}

Credential Credential::fromPassword(const QString& password)
{
    Credential credential;
    credential.kind = Kind::password;
    credential.password = password;
    return credential;
}

Credential Credential::fromKeys(QByteArrayView encryptionKey, QByteArrayView hmacKey)
{
    Credential credential;
    credential.kind = Kind::keys;
    credential.encryptionKey = encryptionKey.toByteArray();
    credential.hmacKey = hmacKey.toByteArray();
    return credential;
}

Credential::~Credential()
{
    wipe(encryptionKey);
    wipe(hmacKey);
}

qsizetype Credential::headerSize() const
{
    return kind == Kind::password ? FormatV3::passwordHeaderSize : FormatV3::keyHeaderSize;
}

char Credential::optionsByte() const
{
    return kind == Kind::password ? FormatV3::passwordOptions : FormatV3::keyOptions;
}

DecryptorEngineV3::DecryptorEngineV3(QByteArrayView encryptionKey, QByteArrayView hmacKey, QByteArrayView iv,
                                     QByteArrayView header)
    : buffer_(FormatV3::hmacSize),
      hmac_(checkedKey(hmacKey)),
      engine_(Engine::Operation::decrypt, checkedKey(encryptionKey), checkedIV(iv))
{
    // The header is authenticated too, since the code covers every byte before it.
    hmac_.update(header);
}

QByteArray DecryptorEngineV3::update(QByteArrayView data)
{
    const QByteArray ciphertext = buffer_.update(data);
    hmac_.update(ciphertext);
    return engine_.update(ciphertext);
}

Result DecryptorEngineV3::finalData()
{
    const QByteArray trusted = hmac_.finalData();
    const QByteArray untrusted = buffer_.finalData();
    // A body shorter than 32 bytes leaves fewer held bytes than the code, and the size check turns
    // that into hmacMismatch.
    if (!constantTimeEquals(trusted, untrusted))
        return Error::hmacMismatch;
    // An authentic message can still be malformed (no whole blocks, bad padding): refuse it
    // rather than hand out a truncated plaintext.
    std::optional<QByteArray> lastBlock = engine_.finalData();
    if (!lastBlock)
        return Error::invalidCiphertext;
    return std::move(*lastBlock);
}

} // namespace quillery::crypto
