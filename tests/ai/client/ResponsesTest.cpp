/*
 * Tests the static response handlers of AIClient, which turn a transport error, an HTTP status and
 * an optional body into one callback carrying a record or an error. The JSON handler checks in a
 * fixed order: a transport error first, then missing data, then the record, then the service's
 * error envelope, then the status. Whatever fails to match any of these falls back to the record's
 * own decoding error. localizedDescription turns each error kind into the text a user sees. The
 * speech handler instead takes any bytes of a successful answer as audio.
 */
#include "ClientTestSupport.h"

#include "ai/client/AIClient.h"

#include <gtest/gtest.h>

namespace quillery::ai {
namespace {

// Decodes through the JSON handler with ModelResult as the record.
Result<ModelResult> handle(std::optional<QByteArray> data, std::optional<TransportError> error = std::nullopt,
                           int status = 200)
{
    // The result is held in an optional and the callback is counted, so the helper can assert that
    // the handler calls back exactly once per response.
    std::optional<Result<ModelResult>> received;
    int calls = 0;
    AIClient::handleJSONResponse<ModelResult>(data, HttpResponse{status, {}}, error, [&](Result<ModelResult> result) {
        ++calls;
        received.emplace(std::move(result));
    });
    EXPECT_EQ(calls, 1);
    // Returns the single result the handler delivered.
    return std::move(*received);
}

// A complete ModelResult record with all four keys. It serves as the successful body throughout.
const QByteArray kModel = R"({"id":"m","created":1,"object":"model","owned_by":"o"})";

TEST(HandleJSONResponse, TransportErrorThenMissingBodyThenRecordThenEnvelope)
{
    // Data is ignored when the transport failed.
    const Result<ModelResult> failed = handle(kModel, TransportError::timedOut());
    // The body is a valid record here, yet the transport error still decides the outcome.
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<TransportError>(failed.error()), TransportError::timedOut());

    // std::nullopt means no body arrived at all. An empty QByteArray is a different case and is
    // read as a decoding error further down.
    const Result<ModelResult> empty = handle(std::nullopt);
    ASSERT_FALSE(empty);
    EXPECT_EQ(std::get<AIClientError>(empty.error()), AIClientError::emptyData);
    // Missing data is reported with a generic message that says nothing about the cause.
    EXPECT_EQ(localizedDescription(empty.error()), "The operation couldn't be completed.");

    const Result<ModelResult> record = handle(kModel);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ownedBy, "o");
}

TEST(HandleJSONResponse, ErrorEnvelopes)
{
    // An envelope's message may be a single text or a list of texts joined with newlines. An empty
    // list gives an empty message, a null param reads as absent, and unknown keys such as extra
    // are ignored.
    const struct {
        const char* body;
        APIError expected;
    } cases[] = {
        {R"({"error":{"message":"a","type":"t"}})", {"a", "t", std::nullopt, std::nullopt}},
        {R"({"error":{"message":["a","b"],"type":"t","param":null,"code":"c","extra":1}})", {"a\nb", "t", std::nullopt, "c"}},
        {R"({"error":{"message":[],"type":"t","param":"p"}})", {"", "t", "p", std::nullopt}},
    };
    for (const auto& c : cases) {
        const Result<ModelResult> result = handle(QByteArray(c.body));
        ASSERT_FALSE(result) << c.body;
        // The error is a variant, so get_if picks out the envelope case and yields null for any
        // other kind.
        const auto* envelope = std::get_if<APIErrorResponse>(&result.error());
        ASSERT_TRUE(envelope) << c.body;
        EXPECT_EQ(envelope->error, c.expected) << c.body;
        // An error without a message never reads as an empty answer.
        EXPECT_EQ(localizedDescription(result.error()),
                  c.expected.message.empty() ? QStringLiteral("The AI service reported an error without a message.")
                                             : QString::fromStdString(c.expected.message));
    }
}

// A status outside 200-299 whose body says nothing of its own is told by what the status usually
// means; a record is a success and a message is kept whatever the status.
TEST(HandleJSONResponse, AFailedStatusWithoutAMessageIsToldByTheStatus)
{
    // An empty message with a null code counts as having no message, so the status supplies the
    // wording.
    const QByteArray emptyMessage = R"({"error":{"message":"","type":"invalid_request_error","code":null}})";
    // A message made only of a blank also counts as none. The 400 case below shows this.
    const QByteArray blankMessage = R"({"error":{"message":[" "],"type":"t"}})";
    const QByteArray page = "<html><body><h1>503 Service Temporarily Unavailable</h1></body></html>";
    const QString unauthorized =
        QStringLiteral("The AI service refused the request (401 Unauthorized): check the API key in Settings.");
    // The wording depends on the status. 401, 403, 404 and 429 carry their reason phrase and
    // advice. 502 and 503 read as unavailable, and 500 as a failure of the service's own. Another
    // 4xx such as 413 shows only its number, and a 3xx reads as an unusable answer. A JSON body
    // that is not an envelope, such as the detail object, is ignored.
    const struct {
        int status;
        QByteArray body;
        QString description;
    } cases[] = {
        {401, emptyMessage, unauthorized},
        {401, "", unauthorized},
        {401, page, unauthorized},
        {503, page, QStringLiteral("The AI service is unavailable (503).")},
        {502, "", QStringLiteral("The AI service is unavailable (502).")},
        {500, R"({"detail":"boom"})", QStringLiteral("The AI service failed with an error of its own (500).")},
        {400, blankMessage, QStringLiteral("The AI service refused the request (400 Bad Request).")},
        {403, "", QStringLiteral("The AI service refused the request (403 Forbidden): the API key has no access to it.")},
        {404, "not json",
         QStringLiteral("The AI service does not know the address or the model asked for (404 Not Found).")},
        {429, emptyMessage,
         QStringLiteral("The AI service refused the request (429 Too Many Requests): too many requests were sent, or "
                        "the account's quota is used up. Try again later.")},
        {413, "", QStringLiteral("The AI service refused the request (413).")},
        {302, "", QStringLiteral("The AI service gave an answer that cannot be used (302).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << ' ' << c.body.constData());
        const Result<ModelResult> result = handle(c.body, std::nullopt, c.status);
        ASSERT_FALSE(result);
        // Every case here becomes an HTTPStatusError that carries the status it was given. None of
        // them becomes a decoding error.
        ASSERT_TRUE(std::holds_alternative<HTTPStatusError>(result.error()));
        EXPECT_EQ(std::get<HTTPStatusError>(result.error()).statusCode, c.status);
        EXPECT_EQ(localizedDescription(result.error()), c.description);
    }

    // The service's own message, word for word, and a record, whatever the status.
    const Result<ModelResult> refused = handle(R"({"error":{"message":"Incorrect API key provided","type":"t"}})",
                                               std::nullopt, 401);
    ASSERT_FALSE(refused);
    EXPECT_EQ(localizedDescription(refused.error()), QStringLiteral("Incorrect API key provided"));
    // A complete record counts as success even under 404, because the record is tried before the
    // status is looked at.
    const Result<ModelResult> record = handle(kModel, std::nullopt, 404);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ownedBy, "o");
}

TEST(HandleJSONResponse, AnythingElseIsTheRecordsDecodingError)
{
    // None of these bodies is a record or a valid envelope. An envelope needs a type and a text
    // message, and a numeric code breaks it. The handler then reports the record's decoding error.
    const char* const bodies[] = {
        "",                                                   // an empty body is not "no data"
        "not json",                                           //
        R"({"error":{"message":7,"type":"t"}})",              // message neither text nor texts
        R"({"error":{"message":["a",1],"type":"t"}})",        //
        R"({"error":{"message":"a"}})",                       // no type
        R"({"error":{"message":"a","type":"t","code":429}})", // a numeric code is no envelope
        R"({"id":"m"})",                                      // a partial record
    };
    for (const char* body : bodies) {
        const QByteArray data(body);
        const Result<ModelResult> result = handle(data);
        ASSERT_FALSE(result) << body;
        const auto* decoding = std::get_if<DecodingError>(&result.error());
        ASSERT_TRUE(decoding) << body;
        // Decodes the body directly as a record, so the handler's error can be compared with the
        // exact error the record decoder produces.
        const DecodeResult<ModelResult> direct = decode<ModelResult>(QByteArrayView(data));
        ASSERT_FALSE(direct);
        EXPECT_EQ(*decoding, direct.error()) << body;
        // Every decoding error reads the same to the user, whatever its path or kind.
        EXPECT_EQ(localizedDescription(result.error()),
                  "The data couldn't be read because it isn't in the correct format.");
    }
}

TEST(APIErrorDecoding, AMessageOfAnotherTypeSaysWhatWasExpected)
{
    // The message is an object, which matches neither allowed form. The error points at
    // error.message, and its description names both accepted forms.
    const DecodeResult<APIErrorResponse> result =
        decode<APIErrorResponse>(QByteArrayView(R"({"error":{"message":{"x":1},"type":"t"}})"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DecodingError::Kind::typeMismatch);
    EXPECT_EQ(pathText(result.error().codingPath), "error.message");
    EXPECT_EQ(result.error().description, "message: expected String or [String]");
}

TEST(HandleSpeechResponse, AnyBytesOfASuccessAreTheAudio)
{
    // Under status 200 this envelope is taken as audio, because the speech handler does not look
    // for an envelope in a successful answer.
    const QByteArray errorBody = R"({"error":{"message":"bad key","type":"invalid_request_error"}})";
    std::vector<Result<AudioSpeechResult>> results;
    const auto collect = [&](Result<AudioSpeechResult> result) { results.push_back(std::move(result)); };
    AIClient::handleSpeechResponse(errorBody, HttpResponse{200, {}}, std::nullopt, collect);
    // Without any HttpResponse, an empty but present body is still a success with empty audio.
    // Only the absence of data counts as an error.
    AIClient::handleSpeechResponse(QByteArray(""), std::nullopt, std::nullopt, collect);
    AIClient::handleSpeechResponse(std::nullopt, std::nullopt, std::nullopt, collect);
    // The transport error wins over the body, and its description is passed through as it is.
    AIClient::handleSpeechResponse(errorBody, std::nullopt, TransportError::cancelled(), collect);

    ASSERT_EQ(results.size(), 4u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->audio, errorBody);
    ASSERT_TRUE(results[1]);
    EXPECT_TRUE(results[1]->audio.isEmpty());
    ASSERT_FALSE(results[2]);
    EXPECT_EQ(std::get<AIClientError>(results[2].error()), AIClientError::emptyData);
    ASSERT_FALSE(results[3]);
    EXPECT_EQ(localizedDescription(results[3].error()), "cancelled");
}

// A refusal or an error page is no audio, however long.
TEST(HandleSpeechResponse, AFailedStatusIsTheServicesMessageOrTheStatus)
{
    // For a failed status the speech handler reads like the JSON handler. The service's message is
    // used word for word, and an empty message falls back to the status wording. A long HTML page
    // is never taken as audio.
    const struct {
        int status;
        QByteArray body;
        QString description;
    } cases[] = {
        {401, R"({"error":{"message":"bad key","type":"invalid_request_error"}})", QStringLiteral("bad key")},
        {401, R"({"error":{"message":"","type":"invalid_request_error"}})",
         QStringLiteral("The AI service refused the request (401 Unauthorized): check the API key in Settings.")},
        {503, "<html>" + QByteArray(4000, ' ') + "</html>", QStringLiteral("The AI service is unavailable (503).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::optional<Result<AudioSpeechResult>> received;
        AIClient::handleSpeechResponse(c.body, HttpResponse{c.status, {}}, std::nullopt,
                                       [&](Result<AudioSpeechResult> result) { received.emplace(std::move(result)); });
        ASSERT_TRUE(received);
        ASSERT_FALSE(*received);
        EXPECT_EQ(localizedDescription(received->error()), c.description);
    }
}

} // namespace
} // namespace quillery::ai
