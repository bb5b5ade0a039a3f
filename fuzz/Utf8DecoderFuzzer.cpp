// The strict UTF-8 decoder (command-line input, workflow files, decrypted texts) on arbitrary
// bytes. It accepts exactly the bytes that are well-formed UTF-8: what it accepts encodes back to
// the same bytes, and what it refuses does not survive a lenient decoding unchanged. Decoding in
// blocks split anywhere gives what decoding the whole gives.

#include "FuzzSupport.h"

#include "base/Utf8.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> text = decodeUtf8Strictly(bytes, ByteOrderMark::keep);
    if (text && text->toUtf8() != bytes)
        fuzz::fail("accepted bytes do not encode back to themselves", fuzz::hex(bytes));
    if (!text && QString::fromUtf8(bytes).toUtf8() == bytes)
        fuzz::fail("well-formed UTF-8 is refused", fuzz::hex(bytes));

    // Without the byte order mark the text is the same but for a leading U+FEFF.
    const std::optional<QString> skipped = decodeUtf8Strictly(bytes, ByteOrderMark::skip);
    if (skipped.has_value() != text.has_value())
        fuzz::fail("the byte order mark changes whether bytes are accepted", fuzz::hex(bytes));
    if (text && *skipped != (text->startsWith(QChar(0xFEFF)) ? text->sliced(1) : *text))
        fuzz::fail("the byte order mark is not all that is skipped", fuzz::hex(bytes));

    // Three blocks, split where the first two bytes say.
    if (size >= 2) {
        const qsizetype first = qsizetype(data[0]) % (bytes.size() + 1);
        const qsizetype second = first + qsizetype(data[1]) % (bytes.size() - first + 1);
        for (const ByteOrderMark mark : {ByteOrderMark::keep, ByteOrderMark::skip}) {
            StrictUtf8BlockDecoder decoder(mark, qsizetype(data[0]));
            decoder.decode(bytes.first(first));
            decoder.decode(bytes.sliced(first, second - first));
            decoder.decode(bytes.sliced(second));
            if (decoder.finish() != (mark == ByteOrderMark::keep ? text : skipped))
                fuzz::fail("blocks decode differently from the whole", fuzz::hex(bytes));
        }
    }
    return 0;
}
