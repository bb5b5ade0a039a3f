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
    // when it is no such record.
    using EventDecoder = std::function<bool(QByteArrayView json, DecodingError& error)>;
    using ErrorSink = std::function<void(AIError)>;

    // A carried event past this size is given up: a body that never parses stays bounded.
    static constexpr qsizetype kMaxCarriedLength = qsizetype(1) << 20;

    StreamEventReader(QString marker, EventDecoder decodeEvent, ErrorSink reportError);

    // One packet as it came off the network. A multi-byte character cut at the packet's end waits
    // for the next packet; any other invalid UTF-8 drops the packet as unknownContent.
    void receive(QByteArrayView packet);
    // The body ended: a character or an event still waiting is reported as an error.
    void finish();

    // The event text waiting for the next packet.
    const QString& carried() const { return carried_; }

private:
    void processText(QStringView text);
    // False when the piece neither reads as the record nor as the service's error.
    bool handlePiece(QStringView piece, DecodingError& error);

    QString marker_;
    EventDecoder decodeEvent_;
    ErrorSink reportError_;
    QString carried_;
    QByteArray pendingBytes_; // the start of a character cut by the packet boundary
};

} // namespace quillery::ai
