/*
 * Checks each ai model record's JSON shape: which keys it writes, which it requires when reading
 * and how it reports bad values. It also checks helpers that some records carry: the speed and
 * model checks of AudioSpeechQuery, the category pairs of moderation results and the cosine
 * measures of Vector. Records go through written, readOutcome, readOrFail and roundTripped.
 * CapturedMessages collects the warning lines the speech checks log, so that tests can compare
 * them exactly.
 */
#include "ModelTestSupport.h"

#include "ai/model/AudioSpeech.h"
#include "ai/model/AudioTranscription.h"
#include "ai/model/Completions.h"
#include "ai/model/Edits.h"
#include "ai/model/Embeddings.h"
#include "ai/model/Images.h"
#include "ai/model/Models.h"
#include "ai/model/Moderations.h"
#include "ai/model/Vector.h"

#include "tests/support/CapturedMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillery;
using namespace quillery::ai;
using test::readOrFail;
using test::readOutcome;
using test::roundTripped;
using test::written;

namespace {

// The exact warning texts the speech checks log; each expected list must match them line for line.
const QString kSpeedLine =
    QStringLiteral("[AudioSpeech] Speed value must be between 0.25 and 4.0. Setting value to closest valid.");
const QString kModelLine = QStringLiteral(
    "[AudioSpeech] 'AudioSpeechQuery' must have a valid Text-To-Speech model, 'tts-1' or 'tts-1-hd'. Setting model to 'tts-1'.");

} // namespace

TEST(ImagesRecords, RequestAndAnswer)
{
    // Image requests write model before prompt and leave out unset members. size reads only its
    // exact raw text, and n must be a whole number.
    const ImagesQuery app{.prompt = "a red fox", .model = "dall-e-3", .n = 1, .size = ImagesSize::_1024_1792};
    EXPECT_EQ(written(app), R"({"model":"dall-e-3","prompt":"a red fox","n":1,"size":"1024x1792"})");
    EXPECT_EQ(written(ImagesQuery{.prompt = "p"}), R"({"prompt":"p"})");
    EXPECT_EQ(readOutcome<ImagesQuery>(R"({"prompt":"p","size":"1024X1024"})"), "dataCorrupted at size");
    EXPECT_EQ(readOutcome<ImagesQuery>(R"({"prompt":"p","n":1.5})"), "typeMismatch at n");

    // An image object with no members reads as a default Image, and the round trip keeps both
    // entries equal.
    const ImagesResult result = readOrFail<ImagesResult>(R"({"created":1700000000,"data":[{},{"url":"https://x/y.png"}]})");
    ASSERT_EQ(result.data.size(), 2u);
    EXPECT_EQ(result.data[0], ImagesResult::Image{});
    EXPECT_EQ(result.data[1].url, "https://x/y.png");
    EXPECT_EQ(roundTripped(result), result);
    EXPECT_EQ(readOutcome<ImagesResult>(R"({"created":1,"data":[1]})"), "typeMismatch at data[0]");
    EXPECT_EQ(readOutcome<ImagesResult>(R"({"data":[]})"), "keyNotFound at created");
}

// speedString turns an optional speed into the text sent, giving "1.0" when unset. It clamps to
// [0.25, 4.0] and logs one warning for each value not strictly inside that range, so the bounds
// themselves warn.
TEST(AudioSpeechQuery, SpeedTexts)
{
    struct Case {
        std::optional<double> speed;
        const char* text;
        bool warned;
    };
    const Case cases[] = {
        {std::nullopt, "1.0", false},
        {1.0, "1.0", false},
        {0.26, "0.26", false},
        {3.99, "3.99", false},
        {1.75, "1.75", false},
        // A float speed widened to double keeps all its digits.
        {double(0.3f), "0.30000001192092896", false},
        {0.25, "0.25", true},
        {0.1, "0.25", true},
        {-1.0, "0.25", true},
        {4.0, "4.0", true},
        {10.0, "4.0", true},
        {std::nan(""), "4.0", true},
        {-std::numeric_limits<double>::infinity(), "0.25", true},
    };
    for (const Case& c : cases) {
        // A fresh CapturedMessages for each case means each case sees only its own lines.
        test::CapturedMessages messages;
        EXPECT_EQ(AudioSpeechQuery::speedString(c.speed), c.text) << c.text;
        EXPECT_EQ(messages.lines(), c.warned ? QStringList{kSpeedLine} : QStringList{}) << c.text;
    }
}

// validatedModel keeps exactly tts-1 or tts-1-hd and replaces anything else, case and spacing
// variants included, with tts-1 and one warning.
TEST(AudioSpeechQuery, ModelCheckAndJson)
{
    for (const char* model : {"tts-1", "tts-1-hd"}) {
        test::CapturedMessages messages;
        EXPECT_EQ(AudioSpeechQuery::validatedModel(model), model);
        EXPECT_TRUE(messages.lines().isEmpty());
    }
    for (const char* model : {"TTS-1", "tts-1 ", "", "gpt-4o"}) {
        test::CapturedMessages messages;
        EXPECT_EQ(AudioSpeechQuery::validatedModel(model), "tts-1");
        EXPECT_EQ(messages.lines(), QStringList{kModelLine});
    }

    // The constructor runs both checks, so building full logs the model line and then the speed
    // line. speed is written as a string even when left at its default.
    test::CapturedMessages messages;
    const AudioSpeechQuery query("tts-1-hd", "Hello", AudioSpeechVoice::shimmer);
    EXPECT_EQ(written(query), R"({"model":"tts-1-hd","input":"Hello","voice":"shimmer","speed":"1.0"})");
    const AudioSpeechQuery full("whisper-1", "x", AudioSpeechVoice::alloy, AudioSpeechResponseFormat::opus, 5.0);
    EXPECT_EQ(written(full), R"({"model":"tts-1","input":"x","voice":"alloy","response_format":"opus","speed":"4.0"})");
    EXPECT_EQ(messages.lines(), (QStringList{kModelLine, kSpeedLine}));

    // Reading stores what it finds, unchecked and without a line.
    const AudioSpeechQuery read = readOrFail<AudioSpeechQuery>(R"({"model":"whisper-1","input":"x","voice":"echo"})");
    EXPECT_EQ(read.model, "whisper-1");
    EXPECT_FALSE(read.speed.has_value());
    EXPECT_EQ(messages.lines().size(), 2);
    EXPECT_EQ(readOutcome<AudioSpeechQuery>(R"({"model":"m","input":"x","voice":"Alloy"})"), "dataCorrupted at voice");
    // speed is read as a string, so a JSON number there is a typeMismatch. voice, like other
    // enumerations, must match its raw text exactly.
    EXPECT_EQ(readOutcome<AudioSpeechQuery>(R"({"model":"m","input":"x","voice":"echo","speed":1.0})"),
              "typeMismatch at speed");

    // speedFromRaw maps only values that equal a named AudioSpeechSpeed, and 0.5 is not one of
    // them.
    EXPECT_EQ(speedFromRaw(0.25), AudioSpeechSpeed::min);
    EXPECT_EQ(speedFromRaw(0.5), std::nullopt);
    // Result equality compares bytes, so a null QByteArray and an empty one are equal, but a
    // single NUL byte is not.
    EXPECT_EQ(AudioSpeechResult{QByteArray()}, AudioSpeechResult{QByteArray("")});
    EXPECT_NE(AudioSpeechResult{QByteArray()}, AudioSpeechResult{QByteArray("\0", 1)});
}

// Input is written bare, as its payload alone, while reading takes only the keyed form, so a plain
// string under input is a typeMismatch.
TEST(EmbeddingsRecords, InputIsWrittenBare)
{
    using Input = EmbeddingsQuery::Input;
    struct Case {
        Input input;
        const char* json;
    };
    const Case cases[] = {
        {{std::string("abc")}, R"("abc")"},
        {{std::vector<std::string>{}}, "[]"},
        {{std::vector<std::int64_t>{1, -2}}, "[1,-2]"},
        {{std::vector<std::vector<std::int64_t>>{{1, 2}, {3}}}, "[[1,2],[3]]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(EmbeddingsQuery{.input = c.input, .model = "m"}), QByteArray(R"({"input":)") + c.json + R"(,"model":"m"})");
    EXPECT_EQ(written(EmbeddingsQuery{.input = {std::string("a")}, .model = "m", .encodingFormat = EmbeddingsEncodingFormat::base64}),
              R"({"input":"a","model":"m","encoding_format":"base64"})");

    // Variant equality also compares the active case, so an int list [1] differs from the matrix
    // [[1]], and a one-element list differs from the bare string.
    EXPECT_NE(Input{std::vector<std::int64_t>{1}}, Input{std::vector<std::vector<std::int64_t>>{{1}}});
    EXPECT_NE(Input{std::vector<std::string>{"a"}}, Input{std::string("a")});
    EXPECT_EQ(readOrFail<EmbeddingsQuery>(R"({"input":{"intMatrix":{"_0":[[1,2],[3]]}},"model":"m"})").input,
              (Input{std::vector<std::vector<std::int64_t>>{{1, 2}, {3}}}));
    EXPECT_EQ(readOutcome<EmbeddingsQuery>(R"({"input":"abc","model":"m"})"), "typeMismatch at input");
}

TEST(EmbeddingsRecords, Answer)
{
    // Entries keep the order and index they were sent with, and an empty embedding is allowed.
    const EmbeddingsResult result = readOrFail<EmbeddingsResult>(
        R"({"data":[{"object":"embedding","embedding":[1,0,-0.5],"index":3},{"object":"embedding","embedding":[],"index":1}],
            "model":"text-embedding-3-small","usage":{"prompt_tokens":2,"total_tokens":2},"object":"list"})");
    ASSERT_EQ(result.data.size(), 2u);
    EXPECT_EQ(result.data[0].embedding, (std::vector<double>{1.0, 0.0, -0.5}));
    EXPECT_EQ(result.data[0].index, 3);
    // usage is required in an embeddings answer, and index must be a whole number.
    EXPECT_EQ(readOutcome<EmbeddingsResult>(R"({"data":[],"model":"m","object":"list"})"), "keyNotFound at usage");
    EXPECT_EQ(readOutcome<EmbeddingsResult>(
                  R"({"data":[{"object":"embedding","embedding":[],"index":1.5}],"model":"m","usage":{"prompt_tokens":1,"total_tokens":1},"object":"list"})"),
              "typeMismatch at data[0].index");
}

TEST(ModerationsRecords, CategoriesIterateAsKeyValuePairs)
{
    // pairs() lists the eleven categories in a fixed order under their JSON names, slashes and
    // hyphens included; only the field that was set is true.
    ModerationsResult::Moderation::Categories categories;
    categories.hate = true;
    const auto pairs = categories.pairs();
    ASSERT_EQ(pairs.size(), 11u);
    EXPECT_EQ(pairs[0], (std::pair<std::string_view, bool>{"harassment", false}));
    EXPECT_EQ(pairs[2], (std::pair<std::string_view, bool>{"hate", true}));
    EXPECT_EQ(pairs[4].first, "self-harm");
    EXPECT_EQ(pairs[10], (std::pair<std::string_view, bool>{"violence/graphic", false}));
    EXPECT_EQ(std::count_if(pairs.begin(), pairs.end(), [](const auto& pair) { return pair.second; }), 1);

    ModerationsResult::Moderation::CategoryScores scores;
    scores.sexualMinors = 0.25;
    scores.violenceGraphic = 1e-9;
    EXPECT_EQ(scores.pairs()[8], (std::pair<std::string_view, double>{"sexual/minors", 0.25}));
    EXPECT_EQ(scores.pairs()[10].second, 1e-9);
    // Indexing by ModerationCategory reads the same field that the pairs entry shows.
    EXPECT_EQ(scores[ModerationCategory::sexualMinors], 0.25);
}

TEST(ModerationsRecords, RequestAndAnswer)
{
    EXPECT_EQ(written(ModerationsQuery{.input = "text"}), R"({"input":"text"})");
    EXPECT_EQ(written(ModerationsQuery{.input = "text", .model = "m"}), R"({"input":"text","model":"m"})");

    // Every key of the answer, whole-number scores included.
    const auto categories = [](const char* value, const char* skip) {
        std::string object = "{";
        for (ModerationCategory category : allCases<ModerationCategory>()) {
            if (rawValue(category) == skip)
                continue;
            // object.size() > 1 means a member already follows the opening brace, so a comma is
            // needed first.
            object += (object.size() > 1 ? ",\"" : "\"") + std::string(rawValue(category)) + "\":" + value;
        }
        return object + ",\"illicit\":" + value + "}";
    };
    const auto answer = [&](const char* skip) {
        // skip removes one key from categories only, so a single missing key can be provoked while
        // the scores stay complete; the scores are the whole number 0, which reads into a double.
        return R"({"id":"modr-1","model":"m","results":[{"categories":)" + categories("false", skip) +
               R"(,"category_scores":)" + categories("0", "") + R"(,"flagged":true}]})";
    };
    const ModerationsResult result = readOrFail<ModerationsResult>(answer("").c_str());
    EXPECT_EQ(result.id, "modr-1");
    EXPECT_TRUE(result.results.at(0).flagged);
    EXPECT_EQ(result.results[0].categoryScores.hate, 0.0);
    EXPECT_EQ(roundTripped(result), result);
    // The path keeps the raw key, slash and all, as a plain member name.
    EXPECT_EQ(readOutcome<ModerationsResult>(answer("sexual/minors").c_str()),
              "keyNotFound at results[0].categories.sexual/minors");

    ModerationsResult changed = result;
    changed.results[0].categoryScores.selfHarmIntent = 0.5;
    EXPECT_NE(changed, result);
}

TEST(CompletionsRecords, RequestAndAnswer)
{
    const CompletionsQuery query{.model = "m", .prompt = "Once"};
    // stream is written even when left false, and streamingCopy gives the same query with true.
    // Reading requires the stream key. An empty stop list that was set is still written.
    EXPECT_EQ(written(query), R"({"model":"m","prompt":"Once","stream":false})");
    EXPECT_EQ(written(query.streamingCopy()), R"({"model":"m","prompt":"Once","stream":true})");
    CompletionsQuery withStop = query;
    withStop.stop = std::vector<std::string>{};
    withStop.maxTokens = 16;
    EXPECT_EQ(written(withStop), R"({"model":"m","prompt":"Once","stream":false,"max_tokens":16,"stop":[]})");
    EXPECT_EQ(readOutcome<CompletionsQuery>(R"({"model":"m","prompt":"p"})"), "keyNotFound at stream");
    EXPECT_EQ(readOutcome<CompletionsQuery>(R"({"model":"m","prompt":"p","stream":false,"stop":"x"})"), "typeMismatch at stop");
    static_assert(Streamable<CompletionsQuery>);

    // finish_reason is free text, so an unknown value reads as it is and null leaves it unset.
    const CompletionsResult result = readOrFail<CompletionsResult>(
        R"({"id":"c","object":"text_completion","created":5,"model":"m","choices":[{"text":" upon","index":0,"finish_reason":"never seen"},{"text":"","index":1,"finish_reason":null}]})");
    EXPECT_EQ(result.choices[0].finishReason, "never seen");
    EXPECT_FALSE(result.choices[1].finishReason.has_value());
    EXPECT_FALSE(result.usage.has_value());
}

TEST(EditsRecords, RequestAndAnswer)
{
    EditsQuery query{.model = "m", .instruction = "fix"};
    EXPECT_EQ(written(query), R"({"model":"m","instruction":"fix"})");
    query.input = "";
    query.topP = 0.5;
    // An empty input is set, so it is written. topP is written under its camelCase key, so reading
    // top_p skips it as unknown and leaves topP unset.
    EXPECT_EQ(written(query), R"({"model":"m","input":"","instruction":"fix","topP":0.5})");
    EXPECT_FALSE(readOrFail<EditsQuery>(R"({"model":"m","instruction":"i","top_p":0.5})").topP.has_value());

    // usage is required in EditsResult: a missing key gives keyNotFound, and null gives
    // valueNotFound.
    constexpr const char* kHead = R"({"object":"edit","created":1,"choices":[{"text":"t","index":0,"finish_reason":"stop"}])";
    EXPECT_EQ(readOutcome<EditsResult>((std::string(kHead) + R"(,"usage":{"prompt_tokens":1,"completion_tokens":1,"total_tokens":2}})").c_str()),
              "ok");
    EXPECT_EQ(readOutcome<EditsResult>((std::string(kHead) + "}").c_str()), "keyNotFound at usage");
    EXPECT_EQ(readOutcome<EditsResult>((std::string(kHead) + R"(,"usage":null})").c_str()), "valueNotFound at usage");
}

TEST(ModelsRecords, RequestAndAnswer)
{
    EXPECT_EQ(written(ModelQuery{"gpt-4o"}), R"({"model":"gpt-4o"})");
    const ModelsResult models =
        readOrFail<ModelsResult>(R"({"data":[{"id":"gpt-4o","created":1715367049,"object":"model","owned_by":"system"}],"object":"list"})");
    EXPECT_EQ(models.data.at(0).ownedBy, "system");
    EXPECT_EQ(readOutcome<ModelsResult>(R"({"data":[],"object":"list"})"), "ok");
    // owned_by is read only under its snake_case key, so the camelCase key is ignored and the
    // required key is reported missing.
    EXPECT_EQ(readOutcome<ModelsResult>(R"({"data":[{"id":"a","created":1,"object":"model","ownedBy":"me"}],"object":"list"})"),
              "keyNotFound at data[0].owned_by");
}

TEST(AudioResults, ReadTheTextAlone)
{
    // Audio results read the text member alone and ignore others such as language; an empty text
    // is valid.
    EXPECT_EQ(readOrFail<AudioTranscriptionResult>(R"({"text":"","language":"en"})"), AudioTranscriptionResult{""});
    EXPECT_EQ(readOutcome<AudioTranslationResult>(R"({"text":1})"), "typeMismatch at text");
}

// cosineSimilarity divides the dot product, taken over the shorter length, by the product of both
// whole-list norms, and cosineDifference is 1 minus that. For {1,1} and {1,5} the dot product is 1
// + 5 = 6 and the norms are sqrt 2 and sqrt 26, giving about 0.832.
TEST(Vector, Similarity)
{
    struct Case {
        std::vector<double> a;
        std::vector<double> b;
        double similarity;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, 1.0},
        {{1, 2}, {-1, -2}, -1.0},
        {{1, 0}, {0, 1}, 0.0},
        // The product runs over the shorter length, the norms over each whole list.
        {{1, 0}, {1}, 1.0},
        {{1, 1}, {1}, 1.0 / std::sqrt(2.0)},
        {{1, 1}, {1, 5}, 6.0 / (std::sqrt(2.0) * std::sqrt(26.0))},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Vector::cosineSimilarity(c.a, c.b), c.similarity, 1e-12);
        EXPECT_NEAR(Vector::cosineDifference(c.a, c.b), 1.0 - c.similarity, 1e-12);
    }
    // A zero or empty vector has norm 0, so the division gives NaN rather than an error.
    EXPECT_TRUE(std::isnan(Vector::cosineSimilarity(std::vector<double>{0, 0}, std::vector<double>{1, 2})));
    EXPECT_TRUE(std::isnan(Vector::cosineDifference({}, std::vector<double>{1})));
    // elementwiseProduct also stops at the shorter length: {2,3,4} with {5,6} gives {10,18}, and
    // an empty operand gives an empty result.
    EXPECT_EQ(Vector::elementwiseProduct(std::vector<double>{2, 3, 4}, std::vector<double>{5, 6}), (std::vector<double>{10, 18}));
    EXPECT_TRUE(Vector::elementwiseProduct({}, std::vector<double>{1}).empty());
}
