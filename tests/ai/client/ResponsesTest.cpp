#include "ClientTestSupport.h"

#include "ai/client/AIClient.h"

#include <gtest/gtest.h>

namespace quillery::ai {
namespace {

// Decodes through the JSON handler with ModelResult as the record.
Result<ModelResult> handle(std::optional<QByteArray> data, std::optional<TransportError> error = std::nullopt)
{
    std::optional<Result<ModelResult>> received;
    int calls = 0;
    AIClient::handleJSONResponse<ModelResult>(data, HttpResponse{200, {}}, error, [&](Result<ModelResult> result) {
        ++calls;
        received.emplace(std::move(result));
    });
    EXPECT_EQ(calls, 1);
    return std::move(*received);
}

const QByteArray kModel = R"({"id":"m","created":1,"object":"model","owned_by":"o"})";

TEST(HandleJSONResponse, TransportErrorThenMissingBodyThenRecordThenEnvelope)
{
    // Data is ignored when the transport failed.
    const Result<ModelResult> failed = handle(kModel, TransportError::timedOut());
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<TransportError>(failed.error()), TransportError::timedOut());

    const Result<ModelResult> empty = handle(std::nullopt);
    ASSERT_FALSE(empty);
    EXPECT_EQ(std::get<AIClientError>(empty.error()), AIClientError::emptyData);
    EXPECT_EQ(localizedDescription(empty.error()), "The operation couldn't be completed.");

    const Result<ModelResult> record = handle(kModel);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ownedBy, "o");
}

TEST(HandleJSONResponse, ErrorEnvelopes)
{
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
        const auto* envelope = std::get_if<APIErrorResponse>(&result.error());
        ASSERT_TRUE(envelope) << c.body;
        EXPECT_EQ(envelope->error, c.expected) << c.body;
        EXPECT_EQ(localizedDescription(result.error()), QString::fromStdString(c.expected.message));
    }
}

TEST(HandleJSONResponse, AnythingElseIsTheRecordsDecodingError)
{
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
        const DecodeResult<ModelResult> direct = decode<ModelResult>(QByteArrayView(data));
        ASSERT_FALSE(direct);
        EXPECT_EQ(*decoding, direct.error()) << body;
        EXPECT_EQ(localizedDescription(result.error()),
                  "The data couldn't be read because it isn't in the correct format.");
    }
}

TEST(APIErrorDecoding, AMessageOfAnotherTypeSaysWhatWasExpected)
{
    const DecodeResult<APIErrorResponse> result =
        decode<APIErrorResponse>(QByteArrayView(R"({"error":{"message":{"x":1},"type":"t"}})"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DecodingError::Kind::typeMismatch);
    EXPECT_EQ(pathText(result.error().codingPath), "error.message");
    EXPECT_EQ(result.error().description, "message: expected String or [String]");
}

TEST(HandleSpeechResponse, AnyBytesAreTheAudio)
{
    const QByteArray errorBody = R"({"error":{"message":"bad key","type":"invalid_request_error"}})";
    std::vector<Result<AudioSpeechResult>> results;
    const auto collect = [&](Result<AudioSpeechResult> result) { results.push_back(std::move(result)); };
    AIClient::handleSpeechResponse(errorBody, HttpResponse{401, {}}, std::nullopt, collect);
    AIClient::handleSpeechResponse(QByteArray(""), std::nullopt, std::nullopt, collect);
    AIClient::handleSpeechResponse(std::nullopt, std::nullopt, std::nullopt, collect);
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

} // namespace
} // namespace quillery::ai
