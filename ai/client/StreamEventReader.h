#pragma once

// Reads the body of a streamed answer packet by packet: each event is introduced by "data:" and
// holds one JSON record; the marker event ends the stream. An event cut off at the end of a packet
// is carried over to the next one.

#include "ai/client/AIError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace quillery::ai {

class StreamEventReader {
public:
    // Reads one event's JSON as the stream's record and hands it on; false with the decoding error
    // when it is no such record. Records are JSON objects or arrays: an event cut off at a packet's
    // end is handed over again only once its text may be a whole one.
    using EventDecoder = std::function<bool(QByteArrayView json, DecodingError& error)>;
    using ErrorSink = std::function<void(AIError)>;

    // An event longer than this (in UTF-16 units, about its bytes for JSON) ends the stream as too
    // large: what a stream holds stays bounded, whatever the service sends.
    static constexpr qsizetype kMaxEventLength = qsizetype(16) << 20;

    StreamEventReader(QString marker, EventDecoder decodeEvent, ErrorSink reportError);

    // One packet as it came off the network. A multi-byte character cut at the packet's end waits
    // for the next packet; any other invalid UTF-8 drops the packet as unknownContent. False once
    // an event passed kMaxEventLength: the stream must end with TransportError::tooLarge(), and
    // the reader takes nothing more.
    [[nodiscard]] bool receive(QByteArrayView packet);
    // The body ended: a character or an event still waiting is reported as an error (nothing after
    // an event too long).
    void finish();

    // The event text waiting for the next packet.
    const QString& carried() const { return carried_; }

private:
    // Follows a carried event's text as it arrives, so that it is read once however many packets
    // it spans: where its trimmed text lies, and whether that may yet be a whole JSON object or
    // array (an event that cannot be one fails to decode, whatever else arrives before its end).
    class CarriedShape {
    public:
        // Reads text that follows what was read before. Never splits a surrogate pair.
        void read(QStringView text);
        // The trimmed event within the text read.
        qsizetype trimmedStart() const { return firstNonBlank_; }
        qsizetype trimmedLength() const { return firstNonBlank_ < 0 ? 0 : endNonBlank_ - firstNonBlank_; }
        bool mayBeWhole() const { return stage_ == Stage::closed || stage_ == Stage::unknown; }

    private:
        enum class Stage : quint8 { blank, inside, closed, never, unknown };
        Stage stage_ = Stage::blank;
        bool inString_ = false;
        bool escaped_ = false;
        qsizetype depth_ = 0;
        qsizetype read_ = 0;
        qsizetype firstNonBlank_ = -1;
        qsizetype endNonBlank_ = 0;
    };

    void processText(QStringView text);
    // The packet only lengthens the one carried event: handled without reading the carried text
    // again. False when the packet does more, for processText.
    bool extendCarried(QStringView text);
    void startCarried();
    // An event passed kMaxEventLength: drops what waits and takes nothing more.
    void giveUpTooLarge();
    // False when the piece neither reads as the record nor as the service's error.
    bool handlePiece(QStringView piece, DecodingError& error);

    QString marker_;
    EventDecoder decodeEvent_;
    ErrorSink reportError_;
    QString carried_;
    // carried_ holds one event, with no "data:" after its own; its shape so far.
    bool carriedIsOneEvent_ = false;
    CarriedShape carriedShape_;
    QByteArray pendingBytes_; // the start of a character cut by the packet boundary
    bool tooLarge_ = false;
};

} // namespace quillery::ai
