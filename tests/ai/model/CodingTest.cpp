/*
 * Checks how the ai model records are read from and written to JSON through decode and encode. The
 * helpers readOutcome, readOrFail and written turn each result into "ok", a "KIND at PATH" text or
 * the written bytes. Each test fixes one rule of the coding: integer and floating ranges, null
 * versus missing keys, ignored unknown keys, exact enumeration texts, strict base64, the keyed
 * variant form and nesting depth. Failures are compared by error kind and coding path, so changing
 * either breaks these expectations even when the value is still refused.
 */
#include "ModelTestSupport.h"

#include "ai/model/AudioTranscription.h"
#include "ai/model/ChatQuery.h"
#include "ai/model/ChatResult.h"
#include "ai/model/Completions.h"
#include "ai/model/Edits.h"
#include "ai/model/Embeddings.h"
#include "ai/model/ImageEdits.h"
#include "ai/model/Models.h"
#include "ai/model/Moderations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillery;
using namespace quillery::ai;
using test::readOrFail;
using test::readOutcome;
using test::written;

// Each case splices a JSON number into an EditsResult::Choice. The outcome, and on success the
// read index, show what an int64 field accepts. A number with no fractional part reads however it
// is spelled, so "1.0" gives 1 and "-1e3" gives -1000. Anything fractional or outside [-2^63,
// 2^63-1] is a typeMismatch, as the comment in the list below states.
TEST(AICoding, IntegerFieldsTakeWholeNumbersInTheSignedRange)
{
    struct Case {
        const char* index;
        const char* outcome;
        std::int64_t value;
    };
    // A null is reported as valueNotFound, kept apart from the typeMismatch of a wrong kind of
    // value; quoted numbers and booleans are not converted.
    const Case cases[] = {
        {"1", "ok", 1},
        {"1.0", "ok", 1},
        {"-1e3", "ok", -1000},
        {"9223372036854775807", "ok", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", "ok", std::numeric_limits<std::int64_t>::min()},
        // No truncation, wrapping or saturation.
        {"1.5", "typeMismatch at index", 0},
        {"9223372036854775808", "typeMismatch at index", 0},
        {"18446744073709551615", "typeMismatch at index", 0},
        {"1e19", "typeMismatch at index", 0},
        {"true", "typeMismatch at index", 0},
        {"\"1\"", "typeMismatch at index", 0},
        {"null", "valueNotFound at index", 0},
    };
    for (const Case& c : cases) {
        // The index text is spliced raw, so each case string is exactly the token the reader sees.
        const std::string json = std::string(R"({"text":"t","index":)") + c.index + "}";
        EXPECT_EQ(readOutcome<EditsResult::Choice>(json.c_str()), c.outcome) << c.index;
        // The value is checked only for "ok" cases, because readOrFail on failing text would add a
        // second, unrelated test failure.
        if (std::string(c.outcome) == "ok") {
            EXPECT_EQ(readOrFail<EditsResult::Choice>(json.c_str()).index, c.value) << c.index;
        }
    }
}

// created is a double, so an integer beyond the int64 range such as 2^64-1 still reads, rounded to
// the nearest double the same way as the expected literal. A boolean is refused rather than taken
// as 0 or 1.
TEST(AICoding, FloatingFieldsTakeAnyNumberButNoBoolean)
{
    const auto created = [](const char* value) {
        const std::string json = std::string(R"({"id":"m","object":"model","owned_by":"o","created":)") + value + "}";
        return readOrFail<ModelResult>(json.c_str()).created;
    };
    EXPECT_EQ(created("1700000000"), 1700000000.0);
    EXPECT_EQ(created("1.5"), 1.5);
    EXPECT_EQ(created("18446744073709551615"), 18446744073709551615.0);
    EXPECT_EQ(readOutcome<ModelResult>(R"({"id":"m","object":"model","owned_by":"o","created":true})"),
              "typeMismatch at created");
}

// Writing fails for values JSON cannot represent, and the failure names the field's path. The
// written helper formats such a failure as "error at PATH: DESCRIPTION", and the exact strings
// here depend on that format.
TEST(AICoding, ValuesJsonCannotHoldFailWritingAtTheirPath)
{
    ChatQuery query{.messages = {}, .model = "m"};
    query.temperature = std::nan("");
    EXPECT_EQ(written(query), "error at temperature: A NaN or infinite number cannot be written as JSON.");

    FunctionSchemaProperty property{.type = FunctionJSONType::number};
    property.minimum = std::numeric_limits<double>::infinity();
    ChatCompletionToolParam tool{.function = {.name = "f"}};
    tool.function.parameters = ChatCompletionToolParam::FunctionDefinition::FunctionParameters{};
    tool.function.parameters->properties = std::map<std::string, FunctionSchemaProperty>{{"m", property}};
    ChatQuery withTool{.messages = {}, .model = "m"};
    withTool.tools = std::vector{tool};
    const EncodeResult result = encode(withTool);
    ASSERT_FALSE(result);
    // The path through the nested tool shows each step: array positions in brackets, and members
    // and map keys joined by dots.
    EXPECT_EQ(pathText(result.error().codingPath), "tools[0].function.parameters.properties.m.minimum");

    // Texts must be UTF-8, which JSON text is: a lone byte or an encoded surrogate is refused.
    ChatQuery badText{.messages = {}, .model = "m"};
    badText.user = "caf\xe9";
    EXPECT_EQ(written(badText), "error at user: The text is not valid UTF-8.");
    ChatQuery badKey{.messages = {}, .model = "m"};
    badKey.logitBias = std::map<std::string, std::int64_t>{{"\xed\xa0\x80", 1}};
    EXPECT_TRUE(written(badKey).endsWith(": The key is not valid UTF-8."));
    badKey.logitBias = std::map<std::string, std::int64_t>{{"caf\xc3\xa9", 1}};
    // The same key spelled as a valid two-byte UTF-8 sequence is written unchanged. The output
    // also shows that stream is written as false although it was not set here.
    EXPECT_EQ(written(badKey), "{\"messages\":[],\"model\":\"m\",\"logit_bias\":{\"caf\xc3\xa9\":1},\"stream\":false}");

    ModerationsResult moderations{.id = "x", .model = "m", .results = {{}}};
    moderations.results[0].categoryScores.hate = -std::numeric_limits<double>::infinity();
    // Only the 41-byte prefix is compared, which leaves the description open. The path uses the
    // JSON member name category_scores, not the field name.
    EXPECT_EQ(written(moderations).left(41), "error at results[0].category_scores.hate:");
}

// Tells an absent key apart from one holding null. choices is required, so null gives
// valueNotFound and a misspelled key gives keyNotFound. usage is optional and accepts both absence
// and null, but once present its own members are required, and the path names the missing one,
// here usage.prompt_tokens.
TEST(AICoding, NullAndMissingKeys)
{
    constexpr const char* kUsage = R"("usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3})";
    const auto result = [&](const char* members) {
        return readOutcome<CompletionsResult>(
            (std::string(R"({"id":"c","object":"text_completion","created":1,"model":"m",)") + members + "}").c_str());
    };
    EXPECT_EQ(result(R"("choices":[])"), "ok");
    EXPECT_EQ(result(R"("choices":[],"usage":null)"), "ok");
    EXPECT_EQ(result((std::string(R"("choices":[],)") + kUsage).c_str()), "ok");
    EXPECT_EQ(result(R"("choices":null)"), "valueNotFound at choices");
    EXPECT_EQ(result(R"("choice":[])"), "keyNotFound at choices");
    EXPECT_EQ(result(R"("choices":[],"usage":{})"), "keyNotFound at usage.prompt_tokens");
    EXPECT_EQ(result(R"("choices":[],"usage":[])"), "typeMismatch at usage");
    // Array elements carry their position in the path, so a null second choice is reported at
    // choices[1].
    EXPECT_EQ(result(R"("choices":[{"text":"a","index":0},null])"), "valueNotFound at choices[1]");
    EXPECT_EQ(result(R"("choices":[{"text":"a","index":0},{"index":1}])"), "keyNotFound at choices[1].text");

    // An absent optional is never written, as null or otherwise.
    EXPECT_EQ(written(CompletionsResult{.id = "c", .object = "o", .created = 2, .model = "m"}),
              R"({"id":"c","object":"o","created":2,"model":"m","choices":[]})");
}

// Keys the records do not declare are skipped at the top level and inside choices, messages,
// logprobs and usage, including nested objects and arrays, so a richer answer still reads.
TEST(AICoding, UnknownKeysAreIgnoredAtEveryDepth)
{
    const ChatResult result = readOrFail<ChatResult>(R"({
        "id":"c","object":"chat.completion","created":1,"model":"m","extra":{"deep":[1,2]},
        "choices":[{"index":0,"surprise":true,
                    "message":{"role":"assistant","content":"hi","audio":null,"refusal":"x"},
                    "logprobs":{"content":[{"token":"h","logprob":-0.5,"top_logprobs":[],"more":1}]}}],
        "usage":{"prompt_tokens":1,"completion_tokens":2,"total_tokens":3,"details":{"cached":0}}})");
    // The expected "hi" and 3 show that the declared members were kept while the extra ones were
    // passed over.
    EXPECT_EQ(result.answerText(), "hi");
    EXPECT_EQ(result.usage->totalTokens, 3);
}

// Enumerations read only from their exact raw text: a change of case or a trailing space gives
// dataCorrupted, a number gives typeMismatch, and null on the optional encoding_format reads as
// absent. input uses the keyed variant form that EmbeddingsQuery reads.
TEST(AICoding, EnumerationTextsMatchExactly)
{
    EXPECT_EQ(readOutcome<EmbeddingsQuery>(R"({"input":{"string":{"_0":"a"}},"model":"m","encoding_format":"float"})"),
              "ok");
    EXPECT_EQ(readOutcome<EmbeddingsQuery>(R"({"input":{"string":{"_0":"a"}},"model":"m","encoding_format":"Float"})"),
              "dataCorrupted at encoding_format");
    EXPECT_EQ(readOutcome<EmbeddingsQuery>(R"({"input":{"string":{"_0":"a"}},"model":"m","encoding_format":"float "})"),
              "dataCorrupted at encoding_format");
    EXPECT_EQ(readOutcome<EmbeddingsQuery>(R"({"input":{"string":{"_0":"a"}},"model":"m","encoding_format":1})"),
              "typeMismatch at encoding_format");
    EXPECT_EQ(readOutcome<EmbeddingsQuery>(R"({"input":{"string":{"_0":"a"}},"model":"m","encoding_format":null})"),
              "ok");

    // rawValue, fromRaw and allCases give the same mapping outside JSON. fromRaw yields nullopt
    // rather than a default for unknown text, and allCases returns the cases in this fixed order.
    EXPECT_EQ(rawValue(ImagesSize::_1792_1024), "1792x1024");
    EXPECT_EQ(fromRaw<ImagesSize>("1024X1024"), std::nullopt);
    EXPECT_EQ(fromRaw<AudioResponseFormat>("verbose_json"), AudioResponseFormat::verboseJson);
    EXPECT_EQ(allCases<ChatRole>(),
              (std::array{ChatRole::system, ChatRole::user, ChatRole::assistant, ChatRole::tool}));
}

// Malformed or truncated text, invalid UTF-8, an escaped lone surrogate, a number beyond double
// range and nesting 100000 deep are all dataCorrupted with an empty path, because the whole
// document is refused, even when the deep nesting sits inside a known member. Shape errors in
// well-formed text give typeMismatch or valueNotFound at the exact field or element.
TEST(AICoding, BadInputGivesATypedError)
{
    struct Case {
        QByteArray text;
        const char* outcome;
    };
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const QByteArray deepInside = "{\"data\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    const Case cases[] = {
        {"", "dataCorrupted at "},
        {R"({"data":[],"model":"m","usage":{"prompt_tokens":1,"total_)", "dataCorrupted at "},
        {"{\"data\":[],\"model\":\"\xff\"}", "dataCorrupted at "},
        {R"({"data":[],"model":"\ud800"})", "dataCorrupted at "},
        {R"({"data":[1e400]})", "dataCorrupted at "},
        {deep, "dataCorrupted at "},
        {deepInside, "dataCorrupted at "},
        {"[]", "typeMismatch at "},
        {R"({"data":{},"model":"m"})", "typeMismatch at data"},
        {R"({"data":[{"object":"embedding","embedding":"0.1","index":0}],"model":"m"})",
         "typeMismatch at data[0].embedding"},
        {R"({"data":[{"object":"embedding","embedding":[0.1,null],"index":0}],"model":"m"})",
         "valueNotFound at data[0].embedding[1]"},
        {R"({"data":[{"object":"embedding","embedding":[0.1,false],"index":0}],"model":"m"})",
         "typeMismatch at data[0].embedding[1]"},
    };
    // Only the first 80 bytes of a case are printed on failure, so the deep texts do not flood the
    // log.
    for (const Case& c : cases)
        EXPECT_EQ(readOutcome<EmbeddingsResult>(c.text.constData()), c.outcome) << c.text.left(80).toStdString();
}

// Byte fields read only padded standard base64: missing padding, the URL-safe '_' and embedded
// spaces are dataCorrupted, and empty text reads as empty bytes. The four bytes below hold 32
// bits, which need six 6-bit characters, padded with "==" to a group of eight.
TEST(AICoding, BytesAreStrictBase64)
{
    const auto image = [](const char* base64) {
        return readOutcome<ImageVariationsQuery>((std::string(R"({"image":")") + base64 + "\"}").c_str());
    };
    EXPECT_EQ(image("AAEC/w=="), "ok");
    EXPECT_EQ(image(""), "ok");
    EXPECT_EQ(image("AAEC/w"), "dataCorrupted at image");
    EXPECT_EQ(image("AAEC_w=="), "dataCorrupted at image");
    EXPECT_EQ(image("AA EC/w=="), "dataCorrupted at image");

    ImageVariationsQuery query{.image = QByteArray("\x00\x01\x02\xff", 4)};
    EXPECT_EQ(written(query), R"({"image":"AAEC/w=="})");
    EXPECT_EQ(test::roundTripped(query).image, query.image);
}

// Sum types are read in a keyed form: an object with exactly one case-name key, whose value is an
// object holding the payload under "_0". A key that is not a case name, such as "other", is
// ignored. Zero or two case keys, or a bare value, give a typeMismatch at stop. Errors inside the
// payload carry the case name and _0 in the path.
TEST(AICoding, KeyedVariantForm)
{
    struct Case {
        const char* stop;
        const char* outcome;
    };
    const Case cases[] = {
        {R"({"string":{"_0":"x"}})", "ok"},
        {R"({"stringList":{"_0":["a","b"]},"other":1})", "ok"},
        {R"("x")", "typeMismatch at stop"},
        {R"(["a"])", "typeMismatch at stop"},
        {R"({})", "typeMismatch at stop"},
        {R"({"string":{"_0":"x"},"stringList":{"_0":[]}})", "typeMismatch at stop"},
        {R"({"string":"x"})", "typeMismatch at stop.string"},
        {R"({"string":{}})", "keyNotFound at stop.string._0"},
        {R"({"stringList":{"_0":"x"}})", "typeMismatch at stop.stringList._0"},
    };
    for (const Case& c : cases) {
        const std::string json = std::string(R"({"messages":[],"model":"m","stream":false,"stop":)") + c.stop + "}";
        EXPECT_EQ(readOutcome<ChatQuery>(json.c_str()), c.outcome) << c.stop;
    }
    // The description for an object with no case key, or with several, is this fixed text, checked
    // here on the empty object.
    const DecodeResult<ChatQuery> twoKeys =
        decode<ChatQuery>(QByteArrayView(R"({"messages":[],"model":"m","stream":false,"stop":{}})"));
    ASSERT_FALSE(twoKeys);
    EXPECT_EQ(twoKeys.error().description, "Invalid number of keys found, expected one.");

    const ChatQuery read = readOrFail<ChatQuery>(
        R"({"messages":[],"model":"m","stream":true,"stop":{"stringList":{"_0":["a","b"]}},"tool_choice":{"name":{"_0":"f"}}})");
    EXPECT_EQ(read.stop, (ChatStop{std::vector<std::string>{"a", "b"}}));
    EXPECT_EQ(read.toolChoice, (ChatCompletionFunctionCallOptionParam{ChatCompletionFunctionCallOptionParam::Function{"f"}}));
    // A case with no payload, such as auto, reads from its key alone, and the members inside it
    // are ignored.
    EXPECT_EQ(readOrFail<ChatQuery>(R"({"messages":[],"model":"m","stream":true,"tool_choice":{"auto":{"x":1}}})").toolChoice,
              (ChatCompletionFunctionCallOptionParam{ChatCompletionFunctionCallOptionParam::Auto{}}));
}

TEST(AICoding, DeeplyNestedRecords)
{
    // The deepest schema the JSON reader takes reads, without exhausting the stack.
    std::string deep;
    int levels = 0;
    // Each level opens three objects (the property, its items and its properties map), so depth
    // grows by three per level. levels stops at the last count that keeps 3 * levels + 4 below
    // json::kMaxDepth.
    for (; 3 * levels + 4 < json::kMaxDepth; ++levels)
        deep += R"({"type":"array","items":{"type":"object","properties":{"m":)";
    deep += R"({"type":"string"})";
    for (int level = 0; level < levels; ++level)
        deep += "}}}";
    const FunctionSchemaProperty deepest = readOrFail<FunctionSchemaProperty>(deep.c_str());
    // Writing gives back the exact input, so member order and compact spacing survive at full
    // depth.
    EXPECT_EQ(written(deepest), QByteArray::fromStdString(deep));


    // Each level adds "items", "properties" and a member name to the path.
    FunctionSchemaProperty property{.type = FunctionJSONType::string};
    // The nesting is built innermost first: each pass moves the previous property into a new array
    // property's items. 400 levels exceed what the writer accepts, so encode fails with a depth
    // error instead of producing text.
    for (int level = 0; level < 400; ++level) {
        FunctionSchemaItems items{.type = FunctionJSONType::object};
        items.properties = std::map<std::string, FunctionSchemaProperty>{{"m", std::move(property)}};
        property = FunctionSchemaProperty{.type = FunctionJSONType::array};
        property.items = std::move(items);
    }
    const EncodeResult result = encode(property);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description, "The value is nested too deeply for JSON.");
}
