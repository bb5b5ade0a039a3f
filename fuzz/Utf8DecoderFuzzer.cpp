// The strict UTF-8 code (command-line input and output, workflow files, decrypted texts) on
// arbitrary bytes, against Qt's converters. Decoding and checking accept exactly what Qt's strict
// decoding accepts and give the same text, with the byte order mark kept or skipped, whole or in
// blocks split anywhere, and in pieces on threads cut where the third byte says. Encoding the same
// bytes taken as UTF-16 units, lone surrogates included, writes what Qt writes.

#include "FuzzSupport.h"

#include "base/ParallelWork.h"
#include "base/Utf8.h"
#include "tests/support/QtUtf8Reference.h"

#include <QThreadPool>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace quillery;

namespace {

QThreadPool& pool()
{
    static QThreadPool* const threads = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(3);
        return made;
    }();
    return *threads;
}

void checkDecoding(const std::uint8_t* data, const QByteArray& bytes)
{
    for (const ByteOrderMark mark : {ByteOrderMark::keep, ByteOrderMark::skip}) {
        const std::optional<QString> expected = test::referenceDecoding(bytes, mark);
        if (decodeUtf8Strictly(bytes, mark) != expected)
            fuzz::fail("decoding differs from Qt's", fuzz::hex(bytes));
        if (isStrictUtf8(bytes) != expected.has_value())
            fuzz::fail("checking differs from Qt's decoding", fuzz::hex(bytes));
        if (expected && mark == ByteOrderMark::keep && encodeUtf8Strictly(*expected) != bytes)
            fuzz::fail("accepted bytes do not encode back to themselves", fuzz::hex(bytes));

        // Three blocks, split where the first two bytes say.
        if (bytes.size() >= 2) {
            const qsizetype first = qsizetype(data[0]) % (bytes.size() + 1);
            const qsizetype second = first + qsizetype(data[1]) % (bytes.size() - first + 1);
            StrictUtf8BlockDecoder decoder(mark, qsizetype(data[0]));
            StrictUtf8Validator validator;
            for (const QByteArrayView block : {bytes.first(first), bytes.sliced(first, second - first), bytes.sliced(second)}) {
                decoder.decode(block);
                validator.check(block);
            }
            if (decoder.finish() != expected)
                fuzz::fail("blocks decode differently from the whole", fuzz::hex(bytes));
            if (validator.finish() != expected.has_value())
                fuzz::fail("blocks check differently from the whole", fuzz::hex(bytes));
        }

        // Pieces of at least one to 32 bytes, as the third byte says.
        setParallelPieceThreshold(bytes.size() >= 3 ? 1 + qsizetype(data[2] % 32) : 1);
        if (decodeUtf8Strictly(bytes, mark, pool()) != expected)
            fuzz::fail("pieces decode differently from the whole", fuzz::hex(bytes));
        if (isStrictUtf8(bytes, pool()) != expected.has_value())
            fuzz::fail("pieces check differently from the whole", fuzz::hex(bytes));
        setParallelPieceThreshold(0);
    }
}

void checkEncoding(const QString& text)
{
    const LoneSurrogate standIns[] = {LoneSurrogate::questionMark, LoneSurrogate::replacementCharacter};
    const QByteArray expected[] = {test::referenceEncoding(text, standIns[0]), test::referenceEncoding(text, standIns[1])};
    for (int i = 0; i < 2; ++i) {
        QByteArray bytes(text.size() * 3, Qt::Uninitialized);
        bytes.truncate(encodeUtf8(text, bytes.data(), standIns[i]) - bytes.constData());
        if (bytes != expected[i])
            fuzz::fail("encoding differs from Qt's", text);
    }
    const bool valid = text.isValidUtf16();
    if (encodeUtf8Strictly(text) != (valid ? std::optional(expected[0]) : std::nullopt))
        fuzz::fail("strict encoding differs from Qt's", text);
    if (utf8Length(text) != (valid ? std::optional(expected[0].size()) : std::nullopt))
        fuzz::fail("the UTF-8 length differs from Qt's", text);
    std::string appended;
    appendUtf8(appended, text);
    if (QByteArray::fromStdString(appended) != expected[1])
        fuzz::fail("appending differs from Qt's encoder", text);
    QByteArray blocks;
    encodeUtf8InBlocks(text, standIns[0], pool(), [&](QByteArrayView block) {
        blocks += block;
        return true;
    });
    if (blocks != expected[0])
        fuzz::fail("encoding in blocks differs from Qt's", text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkDecoding(data, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    checkEncoding(fuzz::utf16Units(data, size));
    return 0;
}
