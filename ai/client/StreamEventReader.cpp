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

void StreamEventReader::receive(QByteArrayView packet)
{
    QByteArray bytes = pendingBytes_ + packet.toByteArray();
    const qsizetype tail = incompleteTailLength(bytes);
    pendingBytes_ = bytes.right(tail);
    bytes.chop(tail);
    std::optional<QString> text = decodeUtf8Strictly(bytes, ByteOrderMark::keep);
    if (!text) {
        reportError_(StreamingError::unknownContent);
        return;
    }
    processText(*text);
}

void StreamEventReader::processText(QStringView text)
{
    if (text.isEmpty())
        return;
    QString joined = std::exchange(carried_, {});
    joined.append(text);

    const std::vector<Piece> pieces = splitEvents(joined);
    if (pieces.empty() || pieces.front().text == marker_)
        return;

    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i].text;
        if (piece == marker_)
            continue;
        DecodingError error;
        if (handlePiece(piece, error))
            continue;
        if (i + 1 < pieces.size()) {
            reportError_(std::move(error));
            continue;
        }
        // Taken to go on in the next packet: carried untrimmed, so blanks at the cut survive.
        carried_ = kEventPrefix;
        carried_.append(QStringView(joined).sliced(pieces[i].rawStart));
        if (carried_.size() > kMaxCarriedLength) {
            carried_.clear();
            reportError_(std::move(error));
        }
    }
}

bool StreamEventReader::handlePiece(QStringView piece, DecodingError& error)
{
    const std::optional<QByteArray> bytes = encodeUtf8Strictly(piece);
    if (!bytes) {
        reportError_(StreamingError::unknownContent);
        return true;
    }
    if (decodeEvent_(*bytes, error))
        return true;
    DecodeResult<APIErrorResponse> envelope = decode<APIErrorResponse>(QByteArrayView(*bytes));
    if (!envelope)
        return false;
    reportError_(std::move(envelope).value());
    return true;
}

void StreamEventReader::finish()
{
    if (!pendingBytes_.isEmpty()) {
        pendingBytes_.clear();
        reportError_(StreamingError::unknownContent);
    }
    if (carried_.isEmpty())
        return;
    // What is left never completed: report every event in it that does not read.
    const QString leftover = std::exchange(carried_, {});
    for (const Piece& piece : splitEvents(leftover)) {
        DecodingError error;
        if (piece.text != marker_ && !handlePiece(piece.text, error))
            reportError_(std::move(error));
    }
}

} // namespace quillery::ai
