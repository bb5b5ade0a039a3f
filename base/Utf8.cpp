#include "base/Utf8.h"

#include "base/LargeBuffers.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quillery {

namespace {

QStringDecoder strictDecoder(ByteOrderMark byteOrderMark)
{
    QStringDecoder::Flags flags = QStringDecoder::Flag::Stateless;
    if (byteOrderMark == ByteOrderMark::keep)
        flags |= QStringDecoder::Flag::ConvertInitialBom;
    return QStringDecoder(QStringDecoder::Utf8, flags);
}

// The length of the sequence a lead byte begins (1 for anything else).
qsizetype sequenceLength(char lead)
{
    const auto byte = static_cast<unsigned char>(lead);
    return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

// Where the last complete sequence of bytes ends: before a lead byte whose sequence the bytes
// cut short. Malformed bytes are left in, for the decoder to refuse.
qsizetype completeSequencesEnd(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, size); ++back) {
        if ((static_cast<unsigned char>(bytes[size - back]) & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        return sequenceLength(bytes[size - back]) > back ? size - back : size;
    }
    return size;
}

// Moves from block to pending the bytes that complete the sequence pending begins; gives the
// completed sequence, or nothing while block ended before it did.
std::optional<QByteArray> completePendingSequence(QByteArray& pending, QByteArrayView& block)
{
    const qsizetype missing = sequenceLength(pending[0]) - pending.size();
    const qsizetype take = std::min(missing, block.size());
    pending += block.first(take);
    block = block.sliced(take);
    if (take < missing)
        return std::nullopt;
    return std::exchange(pending, QByteArray());
}

} // namespace

std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark)
{
    QStringDecoder decoder = strictDecoder(byteOrderMark);
    // One pass straight into the result, sized for the longest outcome (a unit per byte).
    QString text(decoder.requiredSpace(bytes.size()), Qt::Uninitialized);
    adviseHugePages(text.data(), std::size_t(text.size()) * sizeof(QChar));
    const QChar* const end = decoder.appendToBuffer(text.data(), bytes);
    if (decoder.hasError())
        return std::nullopt;
    text.truncate(end - text.constData());
    return text;
}

StrictUtf8BlockDecoder::StrictUtf8BlockDecoder(ByteOrderMark byteOrderMark, qsizetype expectedBytes)
    : byteOrderMark_(byteOrderMark), text_(std::max<qsizetype>(expectedBytes, 0), Qt::Uninitialized)
{
    adviseHugePages(text_.data(), std::size_t(text_.size()) * sizeof(QChar));
}

void StrictUtf8BlockDecoder::decode(QByteArrayView block)
{
    if (failed_ || block.isEmpty())
        return;
    if (!pending_.isEmpty()) {
        // Complete the sequence the last block ended in (or hand the decoder what stands for its
        // missing bytes, which it refuses), then go on with the rest of this block.
        const std::optional<QByteArray> completed = completePendingSequence(pending_, block);
        if (!completed)
            return;
        decodeComplete(*completed);
    }
    const qsizetype complete = completeSequencesEnd(block);
    decodeComplete(block.first(complete));
    pending_ += block.sliced(complete);
}

void StrictUtf8BlockDecoder::decodeComplete(QByteArrayView bytes)
{
    if (failed_ || bytes.isEmpty())
        return;
    // A marker to skip can only stand at the very start; later blocks keep what they hold.
    QStringDecoder decoder = strictDecoder(started_ ? ByteOrderMark::keep : byteOrderMark_);
    started_ = true;
    const qsizetype room = decoder.requiredSpace(bytes.size());
    if (text_.size() - used_ < room) {
        text_.resize(std::max(used_ + room, text_.size() * 2));
        adviseHugePages(text_.data(), std::size_t(text_.size()) * sizeof(QChar));
    }
    const QChar* const end = decoder.appendToBuffer(text_.data() + used_, bytes);
    failed_ = decoder.hasError();
    used_ = end - text_.constData();
}

std::optional<QString> StrictUtf8BlockDecoder::finish()
{
    if (!pending_.isEmpty())
        failed_ = true; // the bytes end inside a sequence
    if (failed_)
        return std::nullopt;
    text_.truncate(used_);
    return std::move(text_);
}

bool isStrictUtf8(QByteArrayView bytes)
{
    const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = next + bytes.size();
    const auto continuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    while (next < end) {
        // Runs of ASCII, most of ordinary text, eight bytes at a time.
        while (end - next >= 8) {
            std::uint64_t word;
            std::memcpy(&word, next, sizeof word);
            if (word & 0x8080808080808080u)
                break;
            next += 8;
        }
        if (next == end)
            break;
        const unsigned char lead = *next;
        if (lead < 0x80) {
            ++next;
            continue;
        }
        // The second byte's range excludes overlong forms, surrogates and code points past
        // U+10FFFF; the others are plain continuation bytes.
        qsizetype length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead < 0xC2) {
            return false; // a continuation byte, or the lead of an overlong two-byte form
        } else if (lead < 0xE0) {
            length = 2;
        } else if (lead < 0xF0) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead < 0xF5) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - next < length || next[1] < low || next[1] > high)
            return false;
        for (qsizetype i = 2; i < length; ++i) {
            if (!continuation(next[i]))
                return false;
        }
        next += length;
    }
    return true;
}

void StrictUtf8Validator::check(QByteArrayView block)
{
    if (failed_ || block.isEmpty())
        return;
    if (!pending_.isEmpty()) {
        const std::optional<QByteArray> completed = completePendingSequence(pending_, block);
        if (!completed)
            return;
        failed_ = !isStrictUtf8(*completed);
    }
    const qsizetype complete = completeSequencesEnd(block);
    failed_ = failed_ || !isStrictUtf8(block.first(complete));
    pending_ += block.sliced(complete);
}

bool StrictUtf8Validator::finish()
{
    return !failed_ && pending_.isEmpty();
}

std::optional<QByteArray> encodeUtf8Strictly(QStringView text)
{
    if (!text.isValidUtf16())
        return std::nullopt;
    return text.toUtf8();
}

std::optional<qsizetype> utf8Length(QStringView text)
{
    const qsizetype size = text.size();
    const char16_t* units = text.utf16();
    qsizetype length = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0x80) {
            length += 1;
        } else if (unit < 0x800) {
            length += 2;
        } else if (!QChar::isSurrogate(unit)) {
            length += 3;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            length += 4;
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return length;
}

std::size_t appendedUtf8Size(QStringView text)
{
    // U+FFFD, which replaces a lone surrogate, takes three bytes.
    return std::size_t(utf8Length(text).value_or(text.size() * 3));
}

void appendUtf8(std::string& bytes, QStringView text)
{
    // Stateless: a high surrogate at the end is replaced too rather than kept for more text.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const std::size_t start = bytes.size();
    // The exact size where there is one, so a large text takes no more memory than it needs.
    bytes.resize(start + appendedUtf8Size(text));
    char* const end = encoder.appendToBuffer(bytes.data() + start, text);
    bytes.resize(std::size_t(end - bytes.data()));
}

} // namespace quillery
