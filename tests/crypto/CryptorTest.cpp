/*
 * Tests the version 3 message format of the crypto engine three ways: against fixed answers,
 * against the independent writer and reader from the test support header, and against altered or
 * cut-short input. A password message has a 34-byte header, then AES-256-CBC ciphertext with block
 * padding, then a 32-byte HMAC-SHA256 over everything before it. The header holds version byte 3,
 * credential byte 1, an 8-byte encryption salt, an 8-byte HMAC salt and a 16-byte IV. Key messages
 * drop the salts and use credential byte 0. The tests pin down which error each fault gives, that
 * streaming in any pieces matches a one-call result, and which unverified tail bytes the decryptor
 * holds back.
 */
#include "CryptorTestSupport.h"

#include "crypto/Cryptor.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace quillery;
using crypto::Error;

namespace {

const QString kPassword = QStringLiteral("password");
// Fixed salts and IV make EncryptorV3 output deterministic, so fixedMessage can be compared byte
// for byte with kHelloMessage and with streamed output.
const QByteArray kEncryptionSalt = QByteArray::fromHex("0001020304050607");
const QByteArray kHmacSalt = QByteArray::fromHex("0809101112131415");
const QByteArray kIV = QByteArray::fromHex("00112233445566778899aabbccddeeff");
// Expected whole message for "Hello" under the constants above; it changes if the layout or key
// derivation changes.
const QByteArray kHelloMessage = QByteArray::fromBase64(
    "AwEAAQIDBAUGBwgJEBESExQVABEiM0RVZneImaq7zN3u/2RZR3v33M067QPs896Gipvol/HqfulPePdkkllqsl39md2u7ZqKKujI2mb2sKBd6g==");

// The same length and seed always give the same bytes, so any failure can be reproduced;
// bounded(256) yields values 0 to 255.
QByteArray randomBytes(qsizetype length, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(length, '\0');
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Equal plaintexts give equal messages here, unlike crypto::encrypt, which the round-trip test
// shows picks fresh salts and IV on each call.
QByteArray fixedMessage(QByteArrayView plaintext)
{
    return crypto::EncryptorV3(kPassword, kEncryptionSalt, kHmacSalt, kIV).encrypt(plaintext);
}

// "ok" or the error's name, so that a failed expectation reads well.
std::string outcome(const crypto::Result& result)
{
    if (!result.hasError())
        return "ok";
    switch (result.error()) {
    case Error::hmacMismatch: return "hmacMismatch";
    case Error::unknownHeader: return "unknownHeader";
    case Error::messageTooShort: return "messageTooShort";
    case Error::memoryFailure: return "memoryFailure";
    case Error::invalidCredentialType: return "invalidCredentialType";
    case Error::invalidCiphertext: return "invalidCiphertext";
    }
    // Reached only for a value outside the listed enumerators; it still fails any comparison with
    // an expected name.
    return "?";
}

} // namespace

TEST(CryptorFormat, KnownAnswerByteForByte)
{
    // Compared as Base64 so that a mismatch prints readably.
    EXPECT_EQ(fixedMessage("Hello").toBase64(), kHelloMessage.toBase64());
    // The independent writer agrees, so the answer is not just the engine agreeing with itself.
    const QByteArray ciphertext = test::aes256Cbc(true, test::pbkdf2Sha1(kPassword, kEncryptionSalt), kIV, "Hello");
    EXPECT_EQ(test::passwordMessage(kPassword, kEncryptionSalt, kHmacSalt, kIV, ciphertext), kHelloMessage);

    const crypto::Result plaintext = crypto::decrypt(kHelloMessage, kPassword);
    ASSERT_EQ(outcome(plaintext), "ok");
    EXPECT_EQ(plaintext.data(), "Hello");
}

// Each message checked with raw OpenSSL, and each message of the raw writer read by the engine.
TEST(CryptorFormat, AgreesWithAnIndependentImplementationBothWays)
{
    const QString password = QStringLiteral("pässwörd 🔑");
    // The lengths cover empty input, one byte, one below a block, exactly a block, one above it,
    // and multi-block input.
    for (qsizetype length : {0, 1, 15, 16, 17, 100, 4096}) {
        SCOPED_TRACE(length);
        const QByteArray plaintext = randomBytes(length, quint32(length));

        const QByteArray message = crypto::encrypt(plaintext, password);
        // Padding always adds 1 to 16 bytes: length 17 gives 34 + 16 * 2 + 32 = 98, and length 16
        // also needs a full padding block, so it gives 98 too.
        ASSERT_EQ(message.size(), 34 + 16 * (length / 16 + 1) + 32);
        EXPECT_EQ(message.first(2), QByteArray("\x03\x01", 2));
        const QByteArray encryptionSalt = message.sliced(2, 8);
        const QByteArray hmacSalt = message.sliced(10, 8);
        const QByteArray iv = message.sliced(18, 16);
        // The HMAC covers the header as well as the ciphertext, so its input is everything but the
        // last 32 bytes, and the ciphertext starts at offset 34.
        const QByteArray authenticated = message.first(message.size() - 32);
        EXPECT_EQ(message.last(32), test::hmacSha256(test::pbkdf2Sha1(password, hmacSalt), authenticated));
        EXPECT_EQ(test::aes256Cbc(false, test::pbkdf2Sha1(password, encryptionSalt), iv, authenticated.sliced(34)),
                  plaintext);

        // 32 seeded bytes split into an 8-byte encryption salt, an 8-byte HMAC salt and a 16-byte
        // IV.
        const QByteArray salts = randomBytes(32, quint32(length) + 1000);
        const QByteArray ciphertext =
            test::aes256Cbc(true, test::pbkdf2Sha1(password, salts.first(8)), salts.sliced(16), plaintext);
        const QByteArray foreign =
            test::passwordMessage(password, salts.first(8), salts.sliced(8, 8), salts.sliced(16), ciphertext);
        const crypto::Result read = crypto::decrypt(foreign, password);
        ASSERT_EQ(outcome(read), "ok");
        EXPECT_EQ(read.data(), plaintext);
    }
}

TEST(Cryptor, RoundTripsWithFreshSaltsAndIVEachTime)
{
    // Includes empty input, multibyte UTF-8 and 3 MiB (3 << 20 bytes) of random data.
    const QByteArray texts[] = {
        QByteArray(),
        QByteArray("Hello"),
        QStringLiteral("Grüße, 世界 👋").toUtf8(),
        randomBytes(3 << 20, 7),
    };
    for (const QByteArray& plaintext : texts) {
        SCOPED_TRACE(plaintext.size());
        const QByteArray first = crypto::encrypt(plaintext, kPassword);
        const QByteArray second = crypto::encrypt(plaintext, kPassword);
        // Two encryptions of one plaintext must differ both in the header, which holds the salts
        // and IV, and in the ciphertext and code.
        EXPECT_NE(first.first(34), second.first(34));
        EXPECT_NE(first.sliced(34), second.sliced(34));
        for (const QByteArray& message : {first, second}) {
            const crypto::Result read = crypto::decrypt(message, kPassword);
            ASSERT_EQ(outcome(read), "ok");
            EXPECT_EQ(read.data(), plaintext);
        }
    }
}

TEST(Cryptor, ReadErrorsComeInTheFormatsOrder)
{
    const QByteArray message = fixedMessage("Hello"); // 34 + 16 + 32 bytes
    auto withByte = [&](qsizetype index, char value) {
        QByteArray changed = message;
        changed[index] = value;
        return changed;
    };
    const struct {
        const char* name;
        QByteArray data;
        QString password;
        std::string expected;
    } cases[] = {
        {"empty", QByteArray(), kPassword, "unknownHeader"},
        {"version 2", withByte(0, 2), kPassword, "unknownHeader"},
        {"version 4", withByte(0, 4), kPassword, "unknownHeader"},
        {"version 2, short", QByteArray("\x02", 1), kPassword, "unknownHeader"},
        {"20 bytes", message.first(20), kPassword, "messageTooShort"},
        {"key credential", withByte(1, 0), kPassword, "invalidCredentialType"},
        {"unknown credential, short", QByteArray("\x03\x07", 2), kPassword, "messageTooShort"},
        {"header only", message.first(34), kPassword, "hmacMismatch"},
        {"header and 31 bytes", message.first(65), kPassword, "hmacMismatch"},
        {"one byte missing", message.first(message.size() - 1), kPassword, "hmacMismatch"},
        {"one byte too many", message + 'x', kPassword, "hmacMismatch"},
        {"wrong password", message, QStringLiteral("passw0rd"), "hmacMismatch"},
        {"intact", message, kPassword, "ok"},
    };
    // The cases fix the check order. The version byte comes first, even on empty input. Next the
    // message must hold at least 34 bytes, before the credential byte is read. Then the code is
    // checked, and only a matching code lets the ciphertext be looked at. So a bare header or a
    // wrong password yields hmacMismatch.
    for (const auto& c : cases)
        EXPECT_EQ(outcome(crypto::decrypt(c.data, c.password)), c.expected) << c.name;

    // Every prefix of 1 to 33 bytes, including the lone version byte, is too short for a header.
    for (qsizetype length = 1; length < 34; ++length)
        EXPECT_EQ(outcome(crypto::decrypt(message.first(length), kPassword)), "messageTooShort") << length;
}

TEST(Cryptor, EverySingleByteChangeIsCaught)
{
    const QByteArray message = fixedMessage("Hello");
    for (qsizetype index = 0; index < message.size(); ++index) {
        QByteArray changed = message;
        // Flipping bit 0 turns version 3 into 2 and credential 1 into 0, the key credential, so
        // the first two bytes get their own errors; the code covers every other byte.
        changed[index] = char(changed[index] ^ 0x01);
        const std::string expected = index == 0 ? "unknownHeader" : index == 1 ? "invalidCredentialType" : "hmacMismatch";
        EXPECT_EQ(outcome(crypto::decrypt(changed, kPassword)), expected) << "byte " << index;
    }
}

TEST(Cryptor, KeyCredentialMessages)
{
    const QByteArray encryptionKey = randomBytes(32, 1);
    const QByteArray hmacKey = randomBytes(32, 2);
    const QByteArray plaintext = "made with keys";

    const QByteArray message = crypto::EncryptorV3(encryptionKey, hmacKey).encrypt(plaintext);
    // Key messages carry no salts: 2 header bytes, a 16-byte IV, one block for 14 plaintext bytes
    // and the 32-byte code make 66.
    ASSERT_EQ(message.size(), 18 + 16 + 32);
    EXPECT_EQ(message.first(2), QByteArray("\x03\x00", 2));
    // The keys are used directly, with no PBKDF2 step.
    EXPECT_EQ(message.last(32), test::hmacSha256(hmacKey, message.first(message.size() - 32)));
    EXPECT_EQ(test::aes256Cbc(false, encryptionKey, message.sliced(2, 16), message.sliced(18, 16)), plaintext);

    const crypto::Result read = crypto::DecryptorV3(encryptionKey, hmacKey).decrypt(message);
    ASSERT_EQ(outcome(read), "ok");
    EXPECT_EQ(read.data(), plaintext);
    EXPECT_EQ(outcome(crypto::DecryptorV3(encryptionKey, randomBytes(32, 3)).decrypt(message)), "hmacMismatch");

    // Each kind of reader refuses the other kind's messages.
    EXPECT_EQ(outcome(crypto::decrypt(message, kPassword)), "invalidCredentialType");
    EXPECT_EQ(outcome(crypto::DecryptorV3(encryptionKey, hmacKey).decrypt(fixedMessage("Hello"))),
              "invalidCredentialType");
}

TEST(Cryptor, StreamingGivesTheSamePlaintextInAnyPieces)
{
    // 100 bytes encrypt to seven blocks; the last holds the final 4 plaintext bytes plus padding.
    const QByteArray plaintext = randomBytes(100, 9);
    const QByteArray message = fixedMessage(plaintext);

    crypto::Decryptor decryptor(kPassword);
    QByteArray released;
    // Feeding one byte at a time exercises every split of header, ciphertext and code.
    for (char byte : message) {
        crypto::Result piece = decryptor.update(QByteArrayView(&byte, 1));
        ASSERT_EQ(outcome(piece), "ok");
        released += piece.takeData();
    }
    // Everything but the padded last block is handed out before the code is checked.
    EXPECT_EQ(released, plaintext.first(96));
    // finalData checks the code and strips the padding, handing out the last 4 bytes.
    const crypto::Result last = decryptor.finalData();
    ASSERT_EQ(outcome(last), "ok");
    EXPECT_EQ(released + last.data(), plaintext);

    // Uses the same constants as fixedMessage, so byte-wise encryption must reproduce the one-call
    // message exactly.
    crypto::EncryptorV3 encryptor(kPassword, kEncryptionSalt, kHmacSalt, kIV);
    QByteArray written;
    for (char byte : plaintext)
        written += encryptor.update(QByteArrayView(&byte, 1));
    written += encryptor.finalData();
    EXPECT_EQ(written, message);
}

TEST(Cryptor, EncryptorHandsOutTheHeaderFirst)
{
    crypto::EncryptorV3 encryptor(kPassword, kEncryptionSalt, kHmacSalt, kIV);
    // An empty update already yields the 34-byte header, since writing the header needs no
    // plaintext.
    const QByteArray header = encryptor.update(QByteArray());
    EXPECT_EQ(header, QByteArray("\x03\x01", 2) + kEncryptionSalt + kHmacSalt + kIV);
    const QByteArray rest = encryptor.finalData();
    // Empty plaintext still gets one full padding block plus the 32-byte code.
    EXPECT_EQ(rest.size(), 16 + 32);
    EXPECT_EQ(outcome(crypto::decrypt(header + rest, kPassword)), "ok");
}

TEST(Cryptor, StreamingStopsAtTheFirstFault)
{
    // Twenty bytes of a password message: nothing to hand out yet, and then too short.
    crypto::Decryptor shortRead(kPassword);
    const crypto::Result first = shortRead.update(kHelloMessage.first(20));
    EXPECT_EQ(outcome(first), "ok");
    EXPECT_TRUE(first.data().isEmpty());
    EXPECT_EQ(outcome(shortRead.finalData()), "messageTooShort");

    // A wrong first byte is refused at once; no input at all, at the end.
    EXPECT_EQ(outcome(crypto::Decryptor(kPassword).update("\x09")), "unknownHeader");
    crypto::Decryptor empty(kPassword);
    // Empty input cannot be judged until the end, where it is reported like an empty message.
    EXPECT_EQ(outcome(empty.update(QByteArray())), "ok");
    EXPECT_EQ(outcome(empty.finalData()), "unknownHeader");
}

// A message with a valid code whose ciphertext does not decrypt can only come from a faulty writer;
// it must not pass as a shorter plaintext.
TEST(Cryptor, AuthenticButMalformedCiphertextIsRefused)
{
    // The engine derives this same key from kPassword and kEncryptionSalt, so these messages pass
    // the code check and reach the padding check.
    const QByteArray key = test::pbkdf2Sha1(kPassword, kEncryptionSalt);
    auto rawBlocks = [&](QByteArray plain) { return test::aes256Cbc(true, key, kIV, plain, false); };
    // Valid padding is 1 to 16 bytes, each equal to the count: 0 and 17 are out of range, 02 03 03
    // disagree, and 8 or 0 bytes are not whole blocks.
    const struct {
        const char* name;
        QByteArray ciphertext;
    } cases[] = {
        {"padding byte 0", rawBlocks(QByteArray(15, 'a') + '\x00')},
        {"padding byte 17", rawBlocks(QByteArray(15, 'a') + '\x11')},
        {"padding bytes disagree", rawBlocks(QByteArray(13, 'a') + "\x02\x03\x03")},
        {"half a block", test::aes256Cbc(true, key, kIV, "Hello").first(8)},
        {"no ciphertext", QByteArray()},
    };
    for (const auto& c : cases) {
        const QByteArray message = test::passwordMessage(kPassword, kEncryptionSalt, kHmacSalt, kIV, c.ciphertext);
        EXPECT_EQ(outcome(crypto::decrypt(message, kPassword)), "invalidCiphertext") << c.name;
    }
    // A well-formed block through the same writer reads fine, so the refusals are the padding's.
    const QByteArray good = test::passwordMessage(kPassword, kEncryptionSalt, kHmacSalt, kIV,
                                                  rawBlocks(QByteArray(13, 'a') + "\x03\x03\x03"));
    const crypto::Result read = crypto::decrypt(good, kPassword);
    ASSERT_EQ(outcome(read), "ok");
    // The three padding bytes of value 3 are removed, leaving the 13 data bytes.
    EXPECT_EQ(read.data(), QByteArray(13, 'a'));
}

TEST(CryptorStreams, OverflowingBufferHoldsBackTheLastBytes)
{
    const QByteArray input = randomBytes(45, 11);
    // Holds back the newest 32 bytes, the size of the code, and releases anything older.
    crypto::OverflowingBuffer buffer(32);
    QByteArray released;
    const struct {
        qsizetype feed;
        qsizetype expectReleased;
    } steps[] = {{10, 0}, {30, 8}, {5, 5}};
    qsizetype offset = 0;
    for (const auto& step : steps) {
        const QByteArray out = buffer.update(input.sliced(offset, step.feed));
        EXPECT_EQ(out.size(), step.expectReleased) << "after " << offset + step.feed;
        released += out;
        offset += step.feed;
    }
    EXPECT_EQ(released, input.first(13));
    // finalData hands out the held 32 bytes once; a second call finds the buffer empty.
    EXPECT_EQ(buffer.finalData(), input.last(32));
    EXPECT_TRUE(buffer.finalData().isEmpty());

    // One large piece releases all but its tail, along with what was held.
    crypto::OverflowingBuffer large(32);
    EXPECT_TRUE(large.update(input.first(5)).isEmpty());
    // 5 held plus 40 new makes 45, so 13 come out: the 5 held and the first 8 new.
    EXPECT_EQ(large.update(input.sliced(5)), input.first(13));
    EXPECT_EQ(large.finalData(), input.last(32));
}

TEST(CryptorFormat, ConstantTimeEqualsComparesWholeCodes)
{
    const QByteArray trusted = randomBytes(32, 5);
    auto flipped = [&](qsizetype index) {
        QByteArray changed = trusted;
        changed[index] = char(changed[index] ^ 0x80);
        return changed;
    };
    // Inputs of different lengths never compare equal, even an empty one against a full one; two
    // empty inputs do compare equal.
    EXPECT_TRUE(crypto::constantTimeEquals(trusted, trusted));
    // Flipping the first byte and the last byte checks that the comparison covers the whole code.
    EXPECT_FALSE(crypto::constantTimeEquals(trusted, flipped(0)));
    EXPECT_FALSE(crypto::constantTimeEquals(trusted, flipped(31)));
    EXPECT_FALSE(crypto::constantTimeEquals(trusted, trusted.first(31)));
    EXPECT_FALSE(crypto::constantTimeEquals(trusted, trusted + trusted));
    EXPECT_FALSE(crypto::constantTimeEquals(trusted, QByteArray()));
    EXPECT_FALSE(crypto::constantTimeEquals(QByteArray(), trusted));
    EXPECT_TRUE(crypto::constantTimeEquals(QByteArray(), QByteArray()));
}
