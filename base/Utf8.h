#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <string>

namespace quillery {

enum class ByteOrderMark {
    keep, // part of the text: a round trip must give back the same bytes
    skip, // a file marker, not text
};

// The text of UTF-8 bytes; nothing for malformed sequences, overlong forms, surrogates and code
// points past U+10FFFF, which a lenient decoder would replace silently.
std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark);
// The same written to out, which has room for a unit per byte: where the text ends there, or null
// when the bytes are not strict UTF-8.
[[nodiscard]] char16_t* decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark, char16_t* out);
// The same, many bytes decoded in pieces on the pool's threads and the caller's.
std::optional<QString> decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark, QThreadPool& pool);
[[nodiscard]] char16_t* decodeUtf8Strictly(QByteArrayView bytes, ByteOrderMark byteOrderMark, char16_t* out,
                                           QThreadPool& pool);

// Decodes UTF-8 that arrives in blocks into one text, exactly as decodeUtf8Strictly would decode
// all the bytes at once: a block may end inside a sequence. Keeps no more than a block of bytes.
class StrictUtf8BlockDecoder {
public:
    // expectedBytes sizes the text at once (the size of a file, say); it may be wrong either way.
    // With a pool, large blocks are decoded in pieces on its threads.
    StrictUtf8BlockDecoder(ByteOrderMark byteOrderMark, qsizetype expectedBytes, QThreadPool* pool = nullptr);

    void decode(QByteArrayView block);
    // The text of all the blocks; nothing when they are not strict UTF-8 or end inside a sequence.
    [[nodiscard]] std::optional<QString> finish();

private:
    void decodeComplete(QByteArrayView bytes);

    ByteOrderMark byteOrderMark_;
    QThreadPool* pool_;
    QString text_;
    qsizetype used_ = 0;
    QByteArray pending_; // the start of a sequence the last block ended in
    bool started_ = false;
    bool failed_ = false;
};

// The text of UTF-8 bytes that may be malformed, decoded as QString::fromUtf8 decodes them (each
// malformed sequence a U+FFFD), except that a leading U+FEFF is kept: here it is part of the text.
// For bytes from elsewhere that are taken whatever they hold (a clipboard's, a program argument),
// and for the UTF-8 that a writer or library made of a text.
QString decodeUtf8Leniently(QByteArrayView bytes);

// The text of strict UTF-8 in which the three-byte form of a surrogate stands for that lone unit,
// as encodeUtf8 writes it with LoneSurrogate::threeByteForm; a leading U+FEFF is kept. Nothing for
// bytes of any other kind, and for the form of a high surrogate followed by that of a low one,
// which is no lone unit (the pair has a four-byte form).
std::optional<QString> decodeGeneralizedUtf8(QByteArrayView bytes);

// Whether bytes are UTF-8 that decodeUtf8Strictly accepts, without decoding them.
[[nodiscard]] bool isStrictUtf8(QByteArrayView bytes);
// The same, many bytes checked in pieces on the pool's threads and the caller's.
[[nodiscard]] bool isStrictUtf8(QByteArrayView bytes, QThreadPool& pool);

// Checks UTF-8 that arrives in blocks exactly as isStrictUtf8 would check all the bytes at once: a
// block may end inside a sequence.
class StrictUtf8Validator {
public:
    // With a pool, large blocks are checked in pieces on its threads.
    explicit StrictUtf8Validator(QThreadPool* pool = nullptr) : pool_(pool) {}

    void check(QByteArrayView block);
    // Whether all the blocks are strict UTF-8 and do not end inside a sequence.
    [[nodiscard]] bool finish();

private:
    [[nodiscard]] bool checkComplete(QByteArrayView bytes) const;

    QThreadPool* pool_;
    QByteArray pending_; // the start of a sequence the last block ended in
    bool failed_ = false;
};

// The UTF-8 bytes of a text; nothing when it holds a lone surrogate, which has no UTF-8 form and a
// lenient encoder would replace silently.
std::optional<QByteArray> encodeUtf8Strictly(QStringView text);

// The number of UTF-8 bytes of a text; nothing when it holds a lone surrogate.
[[nodiscard]] std::optional<qsizetype> utf8Length(QStringView text);

// The number of UTF-16 units that well-formed UTF-8 decodes to: one a sequence, two for a sequence
// of four bytes.
[[nodiscard]] qsizetype utf16Length(QByteArrayView utf8);

// What stands for a lone surrogate, which has no UTF-8 form, where a text is written whatever it
// holds.
enum class LoneSurrogate {
    questionMark, // "?", as QString::toUtf8 writes it
    replacementCharacter, // U+FFFD
    // The three bytes its code point would take, which strict UTF-8 never holds: for bytes that
    // must give every unit back (decodeGeneralizedUtf8).
    threeByteForm,
};

// Writes the UTF-8 bytes of a text to out and gives where they end. out must have room for all of
// them (the stand-ins included; three bytes a unit always suffice); bytes past the end it gives,
// within that room, may be overwritten.
[[nodiscard]] char* encodeUtf8(QStringView text, char* out, LoneSurrogate standIn);

// Hands the UTF-8 bytes of a text to write in order, a block of at most about a megabyte at a
// time, without making them all at once. The blocks are encoded several at once on the pool's
// threads and the caller's, the next ones while the last ones are written; a block never ends
// between the units of a surrogate pair. Stops at the first write that answers false, and then
// answers false too.
bool encodeUtf8InBlocks(QStringView text, LoneSurrogate standIn, QThreadPool& pool,
                        const std::function<bool(QByteArrayView)>& write);

// Appends the UTF-8 bytes of a text to a std::string, a lone surrogate as U+FFFD by default: for
// records that must hold valid UTF-8 whatever the text. Grows the string to the exact size (a
// longer one only for a lone surrogate), so reserve first when more follows.
void appendUtf8(std::string& bytes, QStringView text, LoneSurrogate standIn = LoneSurrogate::replacementCharacter);
// At least the number of bytes appendUtf8(std::string&, text) appends: exactly that for a text
// without lone surrogates.
[[nodiscard]] std::size_t appendedUtf8Size(QStringView text);

// Appends the UTF-8 form of the scalar c to bytes (a std::string or a QByteArray). A lone surrogate
// has none: the caller decides what stands for it.
template <typename Bytes>
void appendUtf8(Bytes& bytes, char32_t c)
{
    if (c < 0x80) {
        bytes += char(c);
    } else if (c < 0x800) {
        bytes += char(0xC0 | (c >> 6));
        bytes += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes += char(0xE0 | (c >> 12));
        bytes += char(0x80 | ((c >> 6) & 0x3F));
        bytes += char(0x80 | (c & 0x3F));
    } else {
        bytes += char(0xF0 | (c >> 18));
        bytes += char(0x80 | ((c >> 12) & 0x3F));
        bytes += char(0x80 | ((c >> 6) & 0x3F));
        bytes += char(0x80 | (c & 0x3F));
    }
}

} // namespace quillery
