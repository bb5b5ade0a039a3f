/*
 * Tests the text action that encrypts and decrypts with a password. The fixture builds a fresh
 * action for each call, sets its direction and password, and runs it under one shared run
 * identifier. The tests check four things: that encryption round trips to padded one-line Base64,
 * which strings decryption gives for each kind of bad input, that plaintext which is not UTF-8
 * after decryption is reported as an error, and that options survive storage in a dictionary, a
 * JSON workflow and a copy.
 */
#include "crypto/Cryptor.h"
#include "actions/encoding/TextActionEncryption.h"

#include "engine/RunContext.h"
#include "engine/TextActionSeq.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quillery;

namespace {

// Known-answer ciphertext: the tests expect it to decrypt to "Hello" under the password "password"
// and to fail under any other.
const QString kHelloBase64 = QStringLiteral(
    "AwEAAQIDBAUGBwgJEBESExQVABEiM0RVZneImaq7zN3u/2RZR3v33M067QPs896Gipvol/HqfulPePdkkllqsl39md2u7ZqKKujI2mb2sKBd6g==");

class TextActionEncryptionTest : public testing::Test {
protected:
    // Each call uses a new action, so no option or state carries over from one call to the next.
    QString run(EncryptionOrDecryption direction, const QString& password, const QString& text)
    {
        TextActionEncryption action;
        action.setOptions({direction, password});
        return action.transform(text, RunContext(runs_));
    }
    QString encrypt(const QString& text, const QString& password = QStringLiteral("password"))
    {
        return run(EncryptionOrDecryption::encryption, password, text);
    }
    QString decrypt(const QString& text, const QString& password = QStringLiteral("password"))
    {
        return run(EncryptionOrDecryption::decryption, password, text);
    }

private:
    // Shared by every RunContext this fixture creates within one test.
    RunIdentifier runs_;
};

} // namespace

TEST_F(TextActionEncryptionTest, RoundTripsTextAsPaddedBase64OnOneLine)
{
    // Anchored at both ends, so a line break or blank anywhere in the output fails the match; at
    // most two '=' may pad the end.
    const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    const QString texts[] = {
        QStringLiteral("Hello"),
        QStringLiteral("Grüße — 世界 👋\r\nsecond line\n"),
        QStringLiteral("\uFEFFstarts with a byte order mark"),
        QString(40000, QChar(u'é')),
    };
    // The cases cover a byte order mark, CRLF, characters outside the BMP and a 40,000-character
    // text.
    for (const QString& text : texts) {
        // Only the first 20 characters are traced, which is enough to tell which case failed
        // without printing the large one.
        SCOPED_TRACE(text.left(20).toStdString());
        const QString first = encrypt(text);
        const QString second = encrypt(text);
        EXPECT_TRUE(base64.match(first).hasMatch());
        EXPECT_EQ(first.size() % 4, 0);
        // Two encryptions of the same text must differ, so some random input enters each one; both
        // must still decrypt.
        EXPECT_NE(first, second);
        EXPECT_EQ(decrypt(first), text);
        EXPECT_EQ(decrypt(second), text);
    }
}

// Outcomes by input: blanks and line breaks around the Base64 are accepted; anything that is not
// clean Base64 gives an empty string; valid Base64 that fails to decrypt gives "-- Error --"; a
// missing password gives "-- Give Password --", except on empty input.
TEST_F(TextActionEncryptionTest, DecryptionOutputs)
{
    const struct {
        const char* name;
        QString input;
        QString password;
        QString expected;
    } cases[] = {
        {"known answer", kHelloBase64, QStringLiteral("password"), QStringLiteral("Hello")},
        {"line break after", kHelloBase64 + u'\n', QStringLiteral("password"), QStringLiteral("Hello")},
        {"blanks and CRLF around", QStringLiteral("  ") + kHelloBase64 + QStringLiteral("\r\n"), QStringLiteral("password"),
         QStringLiteral("Hello")},
        {"line break inside", kHelloBase64.left(40) + u'\n' + kHelloBase64.mid(40), QStringLiteral("password"),
         QString()},
        {"padding missing", kHelloBase64.chopped(2), QStringLiteral("password"), QString()},
        {"not Base64", QStringLiteral("Hello, world!"), QStringLiteral("password"), QString()},
        {"non-ASCII letter", QStringLiteral("YWJé"), QStringLiteral("password"), QString()},
        {"Base64 of no message", QStringLiteral("YWJj"), QStringLiteral("password"), QStringLiteral("-- Error --")},
        {"wrong password", kHelloBase64, QStringLiteral("Password"), QStringLiteral("-- Error --")},
        {"no password", kHelloBase64, QString(), QStringLiteral("-- Give Password --")},
        {"empty input", QString(), QString(), QString()},
        {"only a line break", QStringLiteral("\n"), QStringLiteral("password"), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decrypt(c.input, c.password), c.expected) << c.name;

    EXPECT_EQ(encrypt(QStringLiteral("Hello"), QString()), QStringLiteral("-- Give Password --"));
    // Empty input gives empty output even without a password, because the empty check comes before
    // the password check.
    EXPECT_EQ(encrypt(QString(), QString()), QString());
}

TEST_F(TextActionEncryptionTest, PlaintextThatIsNotUtf8IsAnError)
{
    const QByteArray plaintexts[] = {
        QByteArray("\xff\xfe", 2),         // bytes that never occur
        QByteArray("abc\x80", 4),          // a lone continuation byte
        QByteArray("\xc0\xaf", 2),         // an overlong form
        QByteArray("\xed\xa0\x80", 3),     // an encoded surrogate
        QByteArray("\xf4\x90\x80\x80", 4), // past U+10FFFF
        QByteArray("ok\xe2\x82", 4),       // cut inside a character
    };
    for (const QByteArray& plaintext : plaintexts) {
        // Encrypts raw bytes with crypto::encrypt rather than through the action, so the message
        // decrypts correctly but its plaintext is not valid UTF-8.
        const QString message = QString::fromLatin1(crypto::encrypt(plaintext, QStringLiteral("pw")).toBase64());
        EXPECT_EQ(decrypt(message, QStringLiteral("pw")), QStringLiteral("-- Error --")) << plaintext.toHex().constData();
    }
}

TEST(TextActionEncryption, DictionaryKeepsDirectionAndPassword)
{
    TextActionEncryption action;
    action.setOptions({EncryptionOrDecryption::decryption, QStringLiteral("s3cret ü")});
    const Dictionary stored = action.toDictionary();
    // The dictionary holds the direction as a number: decryption is stored as 1.
    EXPECT_EQ(stored.at(QStringLiteral("Type")), Value(19));
    EXPECT_EQ(stored.at(QStringLiteral("EncryptionOrDecryption")), Value(1));
    EXPECT_EQ(stored.at(QStringLiteral("Password")), Value(QStringLiteral("s3cret ü")));

    // Through a stored workflow and back, and through a copy.
    TextActionSeq workflow(QStringLiteral("Secrets"));
    workflow.setActionsArray({action.copy()});
    // The workflow passes through its JSON text, so a stored workflow restores the action with
    // both options.
    const TextActionSeqPtr restored = TextActionSeq::fromJSONString(workflow.toJSONString());
    ASSERT_TRUE(restored);
    ASSERT_EQ(restored->actionsArray().size(), 1u);
    // The cast checks that the restored element has the encryption class, not just some action.
    auto* read = dynamic_cast<TextActionEncryption*>(restored->actionsArray().front().get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->options().encryptionOrDecryption, EncryptionOrDecryption::decryption);
    EXPECT_EQ(read->options().password, QStringLiteral("s3cret ü"));
}

