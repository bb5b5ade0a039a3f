#include "base/ParallelWork.h"
#include "base/Utf8.h"
#include "tests/support/QtUtf8Reference.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QThreadPool>

#include <random>
#include <string>

using namespace quillery;
using quillery::test::referenceDecoding;
using quillery::test::referenceEncoding;

namespace {

// Bytes made of pieces: runs of ASCII of every length (so that sequences fall anywhere in and
// across the blocks the code reads at once), well-formed sequences of every length and, now and
// then, a hostile piece: a cut-short sequence, an overlong form, an encoded surrogate, a code point
// past U+10FFFF, a stray continuation byte or a byte that never occurs.
QByteArray generatedBytes(std::mt19937& random, bool hostile)
{
    const auto below = [&](unsigned n) { return unsigned(random() % n); };
    static const QByteArray kHostile[] = {
        "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc0\xaf", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\xbf\xbf",
        "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\x80", "\xbf", "\xfe", "\xff", "\xe2x\x82",
    };
    QByteArray bytes;
    if (below(8) == 0)
        bytes += "\xef\xbb\xbf";
    for (unsigned pieces = below(24); pieces > 0; --pieces) {
        switch (below(6)) {
        case 0:
        case 1:
            for (unsigned n = below(40); n > 0; --n)
                bytes += char(below(0x80));
            break;
        case 2:
            appendUtf8(bytes, char32_t(0x80 + below(0x800 - 0x80)));
            break;
        case 3: {
            char32_t c = 0x800 + below(0x10000 - 0x800);
            appendUtf8(bytes, c >= 0xD800 && c < 0xE000 ? c - 0x800 : c);
            break;
        }
        case 4:
            appendUtf8(bytes, char32_t(0x10000 + below(0x110000 - 0x10000)));
            break;
        default:
            if (hostile && below(6) == 0)
                bytes += kHostile[below(std::size(kHostile))];
            else
                bytes += "caf\xc3\xa9 \xe2\x82\xac";
        }
    }
    return bytes;
}

// Units made of pieces: ASCII runs, letters of every UTF-8 length, surrogate pairs and lone
// surrogates of both kinds, a high one at the very end too.
QString generatedText(std::mt19937& random)
{
    const auto below = [&](unsigned n) { return unsigned(random() % n); };
    QString text;
    for (unsigned pieces = below(24); pieces > 0; --pieces) {
        switch (below(6)) {
        case 0:
        case 1:
            for (unsigned n = below(40); n > 0; --n)
                text += QChar(char16_t(below(0x80)));
            break;
        case 2:
            text += QChar(char16_t(0x80 + below(0xD800 - 0x80)));
            break;
        case 3:
            text += QChar(char16_t(0xE000 + below(0x10000 - 0xE000)));
            break;
        case 4:
            text += QString::fromUcs4(&U"\U0001F600\U00010000\U0010FFFF"[below(3)], 1);
            break;
        default:
            if (below(3) == 0)
                text += QChar(char16_t(0xD800 + below(0x800)));
        }
    }
    return text;
}

} // namespace

// Decoding and checking accept and refuse exactly what Qt's strict decoding does, give the same
// text, and keep or skip the byte order mark as it does, whole or in blocks split anywhere.
TEST(Utf8, DecodingAgreesWithQtOnGeneratedAndHostileBytes)
{
    std::mt19937 random(20261214);
    int refused = 0;
    for (int n = 0; n < 20000; ++n) {
        const QByteArray bytes = generatedBytes(random, n % 2 == 1);
        SCOPED_TRACE(bytes.toHex().toStdString());
        for (const ByteOrderMark mark : {ByteOrderMark::keep, ByteOrderMark::skip}) {
            const std::optional<QString> expected = referenceDecoding(bytes, mark);
            ASSERT_EQ(decodeUtf8Strictly(bytes, mark), expected);
            ASSERT_EQ(isStrictUtf8(bytes), expected.has_value());
            refused += expected ? 0 : 1;

            const qsizetype first = qsizetype(random() % (bytes.size() + 1));
            const qsizetype second = first + qsizetype(random() % (bytes.size() - first + 1));
            StrictUtf8BlockDecoder decoder(mark, n % 3 == 0 ? 0 : bytes.size());
            StrictUtf8Validator validator;
            for (const QByteArrayView block : {bytes.first(first), bytes.sliced(first, second - first), bytes.sliced(second)}) {
                decoder.decode(block);
                validator.check(block);
            }
            ASSERT_EQ(decoder.finish(), expected) << "split at " << first << ", " << second;
            ASSERT_EQ(validator.finish(), expected.has_value()) << "split at " << first << ", " << second;
        }
    }
    // Both outcomes are well represented.
    EXPECT_GT(refused, 4000);
    EXPECT_LT(refused, 36000);
}

// Cut into pieces for threads anywhere (inside sequences, at malformed bytes), the bytes decode and
// check exactly as they do whole, in one call or in blocks.
TEST(Utf8, DecodingInPiecesAgreesWithDecodingWhole)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const auto restore = qScopeGuard([] { setParallelPieceThreshold(0); });
    // Bytes that would decode to more units than bytes if they were counted as sequences.
    setParallelPieceThreshold(8);
    for (const QByteArray& hostile : {QByteArray(64, '\xf5') + QByteArray(64, 'a'), QByteArray(64, 'a') + QByteArray(64, '\xff')}) {
        ASSERT_FALSE(decodeUtf8Strictly(hostile, ByteOrderMark::keep, pool));
        ASSERT_FALSE(isStrictUtf8(hostile, pool));
    }
    std::mt19937 random(1412);
    for (int n = 0; n < 4000; ++n) {
        const QByteArray bytes = generatedBytes(random, n % 2 == 1);
        SCOPED_TRACE(bytes.toHex().toStdString());
        setParallelPieceThreshold(1 + qsizetype(random() % 16));
        ASSERT_EQ(isStrictUtf8(bytes, pool), isStrictUtf8(bytes));
        for (const ByteOrderMark mark : {ByteOrderMark::keep, ByteOrderMark::skip}) {
            const std::optional<QString> expected = decodeUtf8Strictly(bytes, mark);
            ASSERT_EQ(decodeUtf8Strictly(bytes, mark, pool), expected);

            const qsizetype split = qsizetype(random() % (bytes.size() + 1));
            StrictUtf8BlockDecoder decoder(mark, n % 3 == 0 ? 0 : bytes.size(), &pool);
            StrictUtf8Validator validator(&pool);
            for (const QByteArrayView block : {bytes.first(split), bytes.sliced(split)}) {
                decoder.decode(block);
                validator.check(block);
            }
            ASSERT_EQ(decoder.finish(), expected) << "split at " << split;
            ASSERT_EQ(validator.finish(), expected.has_value()) << "split at " << split;
        }
    }
}

// Texts of every shape, megabytes long: decoded in pieces and encoded in blocks on threads, they
// give what the serial converters give; a malformed byte at or near any cut between pieces is
// refused.
TEST(Utf8, LargeTextsOfEveryShapeConvertInPiecesAsWhole)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const auto restore = qScopeGuard([] { setParallelPieceThreshold(0); });
    const auto repeated = [](QStringView piece, qsizetype units) {
        return piece.toString().repeated(units / piece.size() + 1).left(units);
    };
    const qsizetype size = qsizetype(1) << 20; // four blocks of the encoder
    QString loneAtBlockEdge = repeated(u"abc ", size);
    loneAtBlockEdge[(qsizetype(256) << 10) - 1] = QChar(char16_t(0xD83D));
    const struct {
        const char* shape;
        QString text;
    } cases[] = {
        {"ASCII lines", repeated(u"lorem ipsum dolor\n", size)},
        {"accented", repeated(u"café naïve résumé\n", size)},
        {"sharp s", repeated(u"Straße ß\n", size)},
        {"emoji", repeated(u"😀 👍🏽x\n", size)},
        {"CR LF", repeated(u"one line\r\n", size)},
        {"one long line", repeated(u"€", size)},
        {"empty lines", repeated(u"\n", size)},
        {"empty", QString()},
        {"a lone surrogate at a block's end", loneAtBlockEdge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        const QByteArray expected = referenceEncoding(c.text, LoneSurrogate::questionMark);
        QByteArray written;
        ASSERT_TRUE(encodeUtf8InBlocks(c.text, LoneSurrogate::questionMark, pool, [&](QByteArrayView block) {
            written += block;
            return true;
        }));
        ASSERT_EQ(written, expected);
        if (!c.text.isValidUtf16())
            continue;

        setParallelPieceThreshold(0);
        ASSERT_EQ(decodeUtf8Strictly(expected, ByteOrderMark::keep, pool), c.text);
        ASSERT_TRUE(isStrictUtf8(expected, pool));
        // Four pieces, cut near each quarter.
        setParallelPieceThreshold(std::max<qsizetype>(1, expected.size() / 4));
        ASSERT_EQ(decodeUtf8Strictly(expected, ByteOrderMark::keep, pool), c.text);
        for (qsizetype quarter = 1; quarter < 4 && !expected.isEmpty(); ++quarter) {
            for (qsizetype shift = -4; shift <= 4; ++shift) {
                for (const char bad : {'\x80', '\xc3'}) {
                    QByteArray broken = expected;
                    broken[expected.size() / 4 * quarter + shift] = bad;
                    ASSERT_EQ(decodeUtf8Strictly(broken, ByteOrderMark::keep, pool), decodeUtf8Strictly(broken, ByteOrderMark::keep))
                        << "at " << quarter << "/4 " << shift;
                    ASSERT_EQ(isStrictUtf8(broken, pool), isStrictUtf8(broken)) << "at " << quarter << "/4 " << shift;
                }
            }
        }
    }
}

// Writing in blocks stops at the first write that fails, and says so.
TEST(Utf8, EncodingInBlocksStopsAtAFailedWrite)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const QString text = QString(qsizetype(4) << 20, u'x');
    int writes = 0;
    EXPECT_FALSE(encodeUtf8InBlocks(text, LoneSurrogate::questionMark, pool, [&](QByteArrayView) { return ++writes < 2; }));
    EXPECT_EQ(writes, 2);
}

// Long runs of one kind of sequence cross every block boundary of the fast paths.
TEST(Utf8, LongRunsDecodeAndEncodeAsQtDoes)
{
    for (const char* piece : {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "ab\xc3\xa9", "abcdefghijklmnopq\xe2\x82\xac"}) {
        for (int count = 0; count < 70; ++count) {
            const QByteArray bytes = QByteArray(piece).repeated(count);
            for (const QByteArray& tail : {QByteArray(), QByteArray("\xc3"), QByteArray("\x80")}) {
                const QByteArray input = bytes + tail;
                SCOPED_TRACE(input.toHex().toStdString());
                const std::optional<QString> text = decodeUtf8Strictly(input, ByteOrderMark::keep);
                ASSERT_EQ(text, referenceDecoding(input, ByteOrderMark::keep));
                ASSERT_EQ(isStrictUtf8(input), text.has_value());
                ASSERT_EQ(isStrictUtf8(QByteArray("abc") + input + "\xed\xa0\x80" + bytes), false);
                if (text) {
                    ASSERT_EQ(encodeUtf8Strictly(*text), input);
                }
            }
        }
    }
}

// Encoding writes what Qt writes: a lone surrogate as toUtf8's "?" or as the encoder's U+FFFD.
TEST(Utf8, EncodingAgreesWithQtOnGeneratedTexts)
{
    std::mt19937 random(1214);
    for (int n = 0; n < 20000; ++n) {
        const QString text = generatedText(random);
        SCOPED_TRACE(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2).toHex().toStdString());
        for (const LoneSurrogate standIn : {LoneSurrogate::questionMark, LoneSurrogate::replacementCharacter}) {
            const QByteArray expected = referenceEncoding(text, standIn);
            QByteArray bytes(text.size() * 3, Qt::Uninitialized);
            bytes.truncate(encodeUtf8(text, bytes.data(), standIn) - bytes.constData());
            ASSERT_EQ(bytes, expected);
        }
        const bool valid = text.isValidUtf16();
        ASSERT_EQ(encodeUtf8Strictly(text), valid ? std::optional(text.toUtf8()) : std::nullopt);
        ASSERT_EQ(utf8Length(text), valid ? std::optional(text.toUtf8().size()) : std::nullopt);
        std::string appended = "x";
        appendUtf8(appended, text);
        ASSERT_EQ(QByteArray::fromStdString(appended), "x" + referenceEncoding(text, LoneSurrogate::replacementCharacter));
        // Lone surrogates in their three-byte forms come back unit for unit; other texts are plain UTF-8.
        std::string kept;
        appendUtf8(kept, text, LoneSurrogate::threeByteForm);
        ASSERT_EQ(decodeGeneralizedUtf8(QByteArrayView(kept.data(), qsizetype(kept.size()))), text);
        if (valid) {
            ASSERT_EQ(QByteArray::fromStdString(kept), text.toUtf8());
        }
    }
}

// Only strict UTF-8 with the forms of lone surrogates decodes so: a high form followed by a low
// one is a pair's form no writer gives, and a cut-short or malformed form is no form.
TEST(Utf8, GeneralizedDecodingTakesOnlyTheFormsOfLoneUnits)
{
    EXPECT_EQ(decodeGeneralizedUtf8("\xEF\xBB\xBF" "a\xED\xA0\x80" "b\xED\xBF\xBF\xED\x9F\xBF"),
              QStringView(u"\uFEFFa").toString() + QChar(0xD800) + u'b' + QChar(0xDFFF) + QChar(0xD7FF));
    EXPECT_EQ(decodeGeneralizedUtf8("\xED\xB0\x80\xED\xA0\x80"), QString(QChar(0xDC00)) + QChar(0xD800));
    EXPECT_EQ(decodeGeneralizedUtf8(""), QString());
    for (const char* bytes : {"\xED\xA0\x80\xED\xB0\x80", "\xED\xA0", "a\xED\xA0\x41", "\xED\xC0\x80", "\xFF\xED\xA0\x80",
                              "\xC3"}) {
        EXPECT_FALSE(decodeGeneralizedUtf8(bytes)) << QByteArray(bytes).toHex().toStdString();
    }
}

// Lenient decoding is QString::fromUtf8's, malformed bytes included, but keeps a leading U+FEFF.
TEST(Utf8, LenientDecodingKeepsALeadingZeroWidthNoBreakSpace)
{
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"\xEF\xBB\xBF", QStringLiteral("\uFEFF")},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "a\n\xEF\xBB\xBF" "b", QStringLiteral("\uFEFF\uFEFFa\n\uFEFFb")},
        {"\xEF\xBB\xBF" "a\xFF" "b\xE2\x82", QStringLiteral("\uFEFFa\uFFFDb") + QString(2, QChar(0xFFFD))},
        {"", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        EXPECT_EQ(decodeUtf8Leniently(c.bytes), c.text);
        // After another character Qt keeps U+FEFF too.
        EXPECT_EQ(QStringLiteral("x") + decodeUtf8Leniently(c.bytes), QString::fromUtf8("x" + c.bytes));
    }
}
