/*
 * Tests StreamingSession<ModelResult>, which splits server-sent "data:" events out of arbitrary
 * packets and decodes each event into a record. receive accepts a packet or refuses it with a
 * TransportError, and complete reports whatever is left before it signals the end. Recorder turns
 * every callback into a short string, so a whole run can be compared as one list. The cases cover
 * events cut at any byte, UTF-8 characters split between packets, the [DONE] marker, error bodies,
 * and the per-event size limit.
 */
#include "ai/client/StreamingSession.h"
#include "ai/model/Models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quillery::ai {
namespace {

// Builds a complete record JSON around the given id. The id is inserted raw, so quotes or
// backslashes in it would change the JSON.
QByteArray model(const char* id)
{
    return QByteArray(R"({"id":")") + id + R"(","created":1,"object":"model","owned_by":"o"})";
}

// What a session reported, one line per callback: "r:ID", "unknownContent", "decoding", "api:MESSAGE",
// "end" or "end:ERROR".
struct Recorder {
    // The session is built with an empty request and a null second argument. The tests drive it
    // only through receive and complete.
    std::shared_ptr<StreamingSession<ModelResult>> session =
        std::make_shared<StreamingSession<ModelResult>>(HttpRequest{}, nullptr);
    std::vector<std::string> events;

    Recorder()
    {
        // Each callback captures this, so a Recorder must stay at the address where it was built
        // for as long as its session can call back.
        session->onReceiveContent = [this](auto&, ModelResult record) { events.push_back("r:" + record.id); };
        // A StreamingError is recorded as unknownContent, and an envelope is recorded by its
        // message text.
        session->onProcessingError = [this](auto&, AIError error) {
            if (std::holds_alternative<StreamingError>(error))
                events.push_back("unknownContent");
            else if (std::holds_alternative<DecodingError>(error))
                events.push_back("decoding");
            else if (const auto* api = std::get_if<APIErrorResponse>(&error))
                events.push_back("api:" + api->error.message);
            else
                events.push_back("other");
        };
        session->onComplete = [this](auto&, std::optional<TransportError> error) {
            // The end is recorded with the transport error's description when one was passed, so
            // the error given to complete can be checked.
            events.push_back(error ? "end:" + error->description.toStdString() : "end");
        };
    }
};

struct PacketCase {
    const char* name;
    std::vector<QByteArray> packets;
    std::vector<std::string> expected; // before the end
    // The text the session still holds after the last packet, read through carried().
    QString carried;                   // after the last packet
};

const QByteArray kError = R"({"error":{"message":"bad key","type":"invalid_request_error"}})";
// A three-byte UTF-8 character. Cutting it after one or two bytes tests characters that straddle a
// packet boundary.
const QByteArray kEuro = "\xE2\x82\xAC";

TEST(StreamingSession, PacketCases)
{
    // Some cases read an event without a closing blank line, such as r:b and the cut character,
    // once its JSON is complete. After [DONE] nothing more is reported. A "data:" inside a string
    // still starts a new event, which leaves two unreadable halves.
    const std::vector<PacketCase> cases = {
        {"two events", {"data: " + model("a") + "\n\ndata: " + model("b") + "\n\n"}, {"r:a", "r:b"}, ""},
        {"marker alone", {"data: [DONE]\n\n"}, {}, ""},
        {"marker first hides the rest", {"data: [DONE]\n\ndata: " + model("a") + "\n\n"}, {}, ""},
        {"event then marker", {"data: " + model("a") + "\n\ndata: [DONE]\n\n"}, {"r:a"}, ""},
        {"event cut in two", {"data: " + model("a").left(10), model("a").mid(10) + "\n\n"}, {"r:a"}, ""},
        {"unreadable event before a good one", {"data: {\"id\":1}\n\ndata: " + model("a") + "\n\n"}, {"decoding", "r:a"}, ""},
        {"error body without data:", {kError}, {"api:bad key"}, ""},
        {"error event", {"data: " + kError + "\n\n"}, {"api:bad key"}, ""},
        {"invalid UTF-8 drops the packet", {"data: \xFF" + model("a") + "\n\n", "data: " + model("b")}, {"unknownContent", "r:b"}, ""},
        {"empty packet changes nothing", {"data: {\"id\":", ""}, {}, "data: {\"id\":"},
        {"blank packet keeps the carried event", {"data: {\"id\":", " \n"}, {}, "data: {\"id\": \n"},
        // A character cut by the packet boundary waits for the rest of it.
        {"cut character",
         {"data: {\"id\":\"" + kEuro.left(1), kEuro.mid(1) + R"(","created":1,"object":"model","owned_by":"o"})"},
         {"r:\xE2\x82\xAC"},
         ""},
        // The blank at the cut inside a string is kept.
        {"blank at the cut", {R"(data: {"id":"a )", R"(b","created":1,"object":"model","owned_by":"o"})"}, {"r:a b"}, ""},
        {"data: inside an event splits it", {R"(data: {"id":"data: x","created":1})" "\n\ndata: " + model("b")}, {"decoding", "decoding", "r:b"}, ""},
    };
    for (const PacketCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Recorder recorder;
        for (const QByteArray& packet : testCase.packets)
            EXPECT_EQ(recorder.session->receive(packet), std::nullopt);
        EXPECT_EQ(recorder.events, testCase.expected);
        EXPECT_EQ(recorder.session->carried(), testCase.carried);
    }
}

// Where the network cuts the body never changes what is read: every cut into two packets, and
// packets of one byte, report what the body in one packet reports. A carried event is read on from
// where the previous packet left it, which these cuts exercise at every position.
TEST(StreamingSession, EveryCutReadsLikeOnePacket)
{
    // Brackets, a quote and a backslash inside strings, with nested arrays after them. These must
    // not be counted as structure while the reader looks for the end of the event.
    const QByteArray nested = R"({"id":"x {[\"}]\\","created":1,"object":"model","owned_by":"o","extra":[{"a":"]"},[]]})";
    // The bodies also use a \r\n\r\n separator and a "data:" without a space, so both forms must
    // split the same way at every cut.
    const std::vector<std::pair<const char*, QByteArray>> bodies = {
        {"events, then the marker", "data: " + model("a") + "\n\ndata: " + model("b") + "\r\n\r\ndata: [DONE]\n\n"},
        {"brackets and escapes in strings", "data: " + nested + "\n\ndata:" + model("c") + "\n\n"},
        {"characters of every length", "data: " + model("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x91\x8D") + "\n\n"},
        {"an unreadable event among good ones", "data: {\"id\":1}\n\ndata: " + model("a") + "\n\ndata: [1,2]\n\n"},
        {"the service's error", "data: " + kError + "\n\n"},
        {"an error body without data:", kError},
        {"a page that never parses", "<html>Bad Gateway</html>"},
        {"an event cut off by the end", "data: " + model("a") + "\n\ndata: " + model("b").left(20)},
    };
    // Feeds the packets, then calls complete with no error so that any leftover text is reported
    // too. Returns the whole list of events.
    const auto read = [](const std::vector<QByteArrayView>& packets) {
        Recorder recorder;
        for (const QByteArrayView packet : packets)
            EXPECT_EQ(recorder.session->receive(packet), std::nullopt);
        recorder.session->complete(std::nullopt);
        return recorder.events;
    };
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        const std::vector<std::string> whole = read({body});
        // The one-packet reading must finish with a plain end. That shows no packet was refused
        // and gives a baseline for the cut runs.
        ASSERT_EQ(whole.back(), "end");
        // Tries every cut from 1 to size-1, so each byte position serves once as a packet
        // boundary.
        for (qsizetype cut = 1; cut < body.size(); ++cut) {
            SCOPED_TRACE(cut);
            ASSERT_EQ(read({QByteArrayView(body).first(cut), QByteArrayView(body).sliced(cut)}), whole);
        }
        std::vector<QByteArrayView> bytes;
        for (qsizetype i = 0; i < body.size(); ++i)
            bytes.push_back(QByteArrayView(body).sliced(i, 1));
        EXPECT_EQ(read(bytes), whole);
    }
}

TEST(StreamingSession, WhatIsLeftAtTheEndIsReportedBeforeCompletion)
{
    // An unparsable page is still held when complete is called, and it is reported as a decoding
    // error before the end.
    Recorder page;
    EXPECT_EQ(page.session->receive("<html>Bad Gateway</html>"), std::nullopt);
    page.session->complete(std::nullopt);
    EXPECT_EQ(page.events, (std::vector<std::string>{"decoding", "end"}));

    Recorder cutCharacter;
    // The event is reported, then the two bytes of an unfinished character are reported at
    // completion as unknownContent. The timeout passed to complete then appears in the end event.
    EXPECT_EQ(cutCharacter.session->receive("data: " + model("a") + "\n\n" + kEuro.left(2)), std::nullopt);
    cutCharacter.session->complete(TransportError::timedOut());
    EXPECT_EQ(cutCharacter.events,
              (std::vector<std::string>{"r:a", "unknownContent", "end:" + TransportError::timedOut().description.toStdString()}));
}

// One event may grow to the limit and no further, however it arrives; the limit is per event, not
// per stream.
TEST(StreamingSession, AnEventPastTheLimitEndsTheStream)
{
    constexpr qsizetype limit = StreamEventReader::kMaxEventLength;
    const QByteArray head = R"(data: {"id":")";
    const QByteArray tail = R"(","created":1,"object":"model","owned_by":"o"})";
    // Exactly kMaxEventLength bytes, counting the "data: " prefix, so the limit itself is allowed.
    const QByteArray justFits = head + QByteArray(limit - head.size() - tail.size(), 'a') + tail;
    const QByteArray tooLong = head + QByteArray(limit, 'a') + tail;
    QByteArray manyEvents;
    // Adds events of about four thousand bytes each until the total exceeds the limit. No single
    // event comes near the limit.
    while (manyEvents.size() <= limit)
        manyEvents += "data: " + model(QByteArray(4000, 'm').constData()) + "\n\n";
    const struct {
        const char* name;
        QByteArray body;
        bool fits;
    } cases[] = {
        {"an event of the limit", justFits, true},
        {"many events past the limit together", manyEvents, true},
        {"an event past the limit", tooLong, false},
        {"a body that never parses", QByteArray(limit + 1, 'x'), false},
        {"an event that never closes", "data: [" + QByteArray(limit, '['), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each body is sent in 64 KiB packets and again as one packet, so the outcome must not
        // depend on how the event arrives.
        for (const qsizetype packetSize : {qsizetype(64 * 1024), c.body.size()}) {
            Recorder recorder;
            bool accepted = true;
            // Stops at the first refused packet. accepted then records whether the whole body got
            // through.
            for (qsizetype at = 0; at < c.body.size() && accepted; at += packetSize)
                accepted = !recorder.session->receive(QByteArrayView(c.body).sliced(at, std::min(packetSize, c.body.size() - at)));
            EXPECT_EQ(accepted, c.fits) << packetSize;
            // Once a packet is refused, the session holds no carried text.
            EXPECT_TRUE(recorder.session->carried().isEmpty() || c.fits);
            if (c.fits) {
                EXPECT_TRUE(std::all_of(recorder.events.begin(), recorder.events.end(),
                                        [](const std::string& event) { return event.starts_with("r:"); }));
                continue;
            }
            // Nothing more is taken, and nothing waiting is reported at the end.
            EXPECT_EQ(recorder.session->receive("data: " + model("late") + "\n\n"), TransportError::tooLarge());
            recorder.session->complete(TransportError::tooLarge());
            EXPECT_EQ(recorder.events, std::vector<std::string>{"end:The answer is too large."}) << packetSize;
        }
    }
}

} // namespace
} // namespace quillery::ai
