/*
 * Turns network packets into decoded stream events. receive() holds back a UTF-8 sequence cut at
 * the packet's end, decodes the rest and passes the text to processText. processText joins that
 * text to any carried event, splits it at each "data:" and hands every trimmed piece to
 * handlePiece. A failing last piece is kept in carried_. While carried_ holds one event,
 * extendCarried appends later packets to it, and CarriedShape decides when a decode is worth
 * trying. Once an event passes kMaxEventLength, giveUpTooLarge drops everything and the reader
 * stops.
 */
#include "ai/client/StreamEventReader.h"

#include "base/Utf8.h"
#include "text/CharacterSets.h"

#include <vector>

namespace quillery::ai {

namespace {

const QString kEventPrefix = QStringLiteral("data:");

// The length of an incomplete but so far valid multi-byte sequence at the end of bytes (0 to 3).
qsizetype incompleteTailLength(QByteArrayView bytes)
{
    // Walks back over at most three bytes, skipping continuation bytes (10xxxxxx), until a lead
    // byte decides. For a tail E2 82, 0x82 is skipped and lead 0xE2 needs 3 bytes, so 2 are held
    // back. A last ASCII byte needs 0 and holds back nothing.
    for (qsizetype length = 1; length <= 3 && length <= bytes.size(); ++length) {
        const auto byte = uchar(bytes[bytes.size() - length]);
        if ((byte & 0xC0) == 0x80)
            continue;
        const qsizetype needed = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 0;
        return needed > length ? length : 0;
    }
    return 0;
}

struct Piece {
    QStringView text;   // trimmed
    qsizetype rawStart; // where its untrimmed text starts in the joined text
};

// The text split at every "data:", each piece trimmed, the empty ones dropped.
std::vector<Piece> splitEvents(QStringView text)
{
    std::vector<Piece> pieces;
    qsizetype start = 0;
    while (true) {
        const qsizetype separator = text.indexOf(kEventPrefix, start);
        const qsizetype end = separator < 0 ? text.size() : separator;
        const QStringView piece = trimWhitespacesAndNewlines(text.sliced(start, end - start));
        if (!piece.isEmpty())
            pieces.push_back({piece, start});
        if (separator < 0)
            break;
        start = separator + kEventPrefix.size();
    }
    return pieces;
}

} // namespace

StreamEventReader::StreamEventReader(QString marker, EventDecoder decodeEvent, ErrorSink reportError)
    : marker_(std::move(marker)), decodeEvent_(std::move(decodeEvent)), reportError_(std::move(reportError))
{
}

bool StreamEventReader::receive(QByteArrayView packet)
{
    // After giveUpTooLarge nothing more is read, not even held-back bytes.
    if (tooLarge_)
        return false;
    // The packet is decoded where it lies unless a character cut by the last one must go first.
    QByteArray joined;
    if (!pendingBytes_.isEmpty()) {
        joined = std::exchange(pendingBytes_, {});
        joined.append(packet);
        // packet now views joined, so joined is cleared only after the tail is copied and the rest
        // decoded.
        packet = joined;
    }
    const qsizetype tail = incompleteTailLength(packet);
    pendingBytes_ = packet.last(tail).toByteArray();
    std::optional<QString> text = decodeUtf8Strictly(packet.chopped(tail), ByteOrderMark::keep);
    joined.clear();
    if (!text) {
        reportError_(StreamingError::unknownContent);
        return true;
    }
    processText(*text);
    return !tooLarge_;
}

void StreamEventReader::CarriedShape::read(QStringView text)
{
    // Positions count from the first unit ever read (read_), so trimmedStart and trimmedLength
    // stay valid across calls.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A surrogate pair is one character, never a blank.
        const bool pair = QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
        const bool blank = !pair && isWhitespaceOrNewline(char32_t(unit));
        const qsizetype at = read_ + i;
        if (pair)
            ++i;
        if (!blank) {
            if (firstNonBlank_ < 0)
                firstNonBlank_ = at;
            endNonBlank_ = read_ + i + 1;
        }
        switch (stage_) {
        case Stage::blank:
            if (blank)
                break;
            // The first non-blank unit decides. A { or [ opens a record. A byte order mark leaves
            // the shape unknown, so every arrival is tried. Anything else can never be whole.
            if (unit == u'{' || unit == u'[') {
                stage_ = Stage::inside;
                depth_ = 1;
            } else {
                // The JSON reader skips a leading byte order mark; anything else cannot begin one.
                stage_ = unit == 0xFEFF ? Stage::unknown : Stage::never;
            }
            break;
        case Stage::inside:
            // Brackets inside strings are not counted: for {"a":"}"} depth falls to 0 only at the
            // last brace. A backslash makes the next unit literal, so \" does not end the string.
            if (inString_) {
                if (escaped_)
                    escaped_ = false;
                else if (unit == u'\\')
                    escaped_ = true;
                else if (unit == u'"')
                    inString_ = false;
            } else if (unit == u'"') {
                inString_ = true;
            } else if (unit == u'{' || unit == u'[') {
                ++depth_;
            } else if ((unit == u'}' || unit == u']') && --depth_ == 0) {
                stage_ = Stage::closed;
            }
            break;
        case Stage::closed:
            // Only blanks, which trimming drops, may follow the end.
            if (!blank)
                stage_ = Stage::never;
            break;
        case Stage::never:
        case Stage::unknown:
            break;
        }
    }
    read_ += text.size();
}

void StreamEventReader::startCarried()
{
    // carried_ starts with "data:" whenever it is non-empty. It is one event only when no other
    // "data:" follows that prefix, and the shape is read from the text after it.
    carriedShape_ = {};
    carriedIsOneEvent_ = !carried_.isEmpty() && carried_.indexOf(kEventPrefix, kEventPrefix.size()) < 0;
    if (carriedIsOneEvent_)
        carriedShape_.read(QStringView(carried_).sliced(kEventPrefix.size()));
}

bool StreamEventReader::extendCarried(QStringView text)
{
    // A "data:" in the packet, or one that begins in the carried text's last letters, ends the event.
    if (text.indexOf(kEventPrefix) >= 0)
        return false;
    // Catches a prefix split between packets: carried text ending in "da" followed by a packet
    // starting with "ta:" returns false, so processText splits it.
    for (qsizetype split = 1; split < kEventPrefix.size(); ++split) {
        if (carried_.endsWith(QStringView(kEventPrefix).first(split)) && text.startsWith(QStringView(kEventPrefix).sliced(split)))
            return false;
    }
    if (carried_.size() + text.size() > kMaxEventLength) {
        giveUpTooLarge();
        return true;
    }
    carried_.append(text);
    carriedShape_.read(text);
    const QStringView event =
        QStringView(carried_).sliced(kEventPrefix.size() + carriedShape_.trimmedStart(), carriedShape_.trimmedLength());
    if (event == marker_) {
        carried_.clear();
        carriedIsOneEvent_ = false;
        return true;
    }
    if (!carriedShape_.mayBeWhole())
        return true;
    DecodingError error;
    // An event that still fails stays carried and its error is dropped, since more text may
    // complete it. finish reports it if nothing does.
    if (handlePiece(event, error)) {
        carried_.clear();
        carriedIsOneEvent_ = false;
    }
    return true;
}

void StreamEventReader::giveUpTooLarge()
{
    tooLarge_ = true;
    carried_.clear();
    carriedIsOneEvent_ = false;
    pendingBytes_.clear();
}

void StreamEventReader::processText(QStringView text)
{
    if (text.isEmpty())
        return;
    if (carriedIsOneEvent_ && extendCarried(text))
        return;
    carriedIsOneEvent_ = false;
    QString joined = std::exchange(carried_, {});
    joined.append(text);

    const std::vector<Piece> pieces = splitEvents(joined);
    // When the first piece is the marker, no piece of this text is decoded and carried_ stays
    // empty.
    if (pieces.empty() || pieces.front().text == marker_)
        return;

    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i].text;
        if (piece == marker_)
            continue;
        if (kEventPrefix.size() + piece.size() > kMaxEventLength)
            return giveUpTooLarge();
        DecodingError error;
        if (handlePiece(piece, error))
            continue;
        // Only the last piece can be cut by the packet's end. An earlier failing piece is
        // complete, so its error is reported now.
        if (i + 1 < pieces.size()) {
            reportError_(std::move(error));
            continue;
        }
        // Taken to go on in the next packet: carried untrimmed, so blanks at the cut survive.
        const QStringView rest = QStringView(joined).sliced(pieces[i].rawStart);
        if (kEventPrefix.size() + rest.size() > kMaxEventLength)
            return giveUpTooLarge();
        carried_ = kEventPrefix;
        carried_.append(rest);
    }
    // Also reached when the last piece was handled: carried_ is then empty, and the carried fast
    // path turns off.
    startCarried();
}

bool StreamEventReader::handlePiece(QStringView piece, DecodingError& error)
{
    // A lone surrogate cannot become UTF-8. Such a piece is reported as unknownContent and counts
    // as handled, so it is never carried.
    const std::optional<QByteArray> bytes = encodeUtf8Strictly(piece);
    if (!bytes) {
        reportError_(StreamingError::unknownContent);
        return true;
    }
    if (decodeEvent_(*bytes, error))
        return true;
    // A piece that is not the stream's record may be the service's error envelope. Only when it is
    // neither does the error set by decodeEvent_ go back to the caller.
    DecodeResult<APIErrorResponse> envelope = decode<APIErrorResponse>(QByteArrayView(*bytes));
    if (!envelope)
        return false;
    reportError_(std::move(envelope).value());
    return true;
}

void StreamEventReader::finish()
{
    if (tooLarge_)
        return;
    if (!pendingBytes_.isEmpty()) {
        pendingBytes_.clear();
        reportError_(StreamingError::unknownContent);
    }
    carriedIsOneEvent_ = false;
    if (carried_.isEmpty())
        return;
    // What is left never completed: report every event in it that does not read.
    const QString leftover = std::exchange(carried_, {});
    // leftover starts with "data:", so the split drops its leading empty piece. The marker is not
    // reported.
    for (const Piece& piece : splitEvents(leftover)) {
        DecodingError error;
        if (piece.text != marker_ && !handlePiece(piece.text, error))
            reportError_(std::move(error));
    }
}

} // namespace quillery::ai
