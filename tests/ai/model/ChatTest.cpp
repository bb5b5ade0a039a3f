/*
 * Tests the JSON writing and reading of the chat models: the query, the messages of each role,
 * tool schemas, the full answer and the streamed chunk. written and roundTripped check the exact
 * text and that a value survives a write and read. readOutcome gives "ok" or an error kind with
 * its coding path, such as "keyNotFound at stream". Key order in the written text is part of each
 * expectation, and so are the equality rules of each type.
 */
#include "ModelTestSupport.h"

#include "ai/model/ChatQuery.h"
#include "ai/model/ChatResult.h"
#include "ai/model/ChatStreamResult.h"

#include <gtest/gtest.h>

using namespace quillery;
using namespace quillery::ai;
using test::readOrFail;
using test::readOutcome;
using test::roundTripped;
using test::written;

namespace {

using Message = ChatCompletionMessageParam;
using ToolCall = Message::ToolCall;
using Content = ChatUserMessageContent;
using FunctionParameters = ChatCompletionToolParam::FunctionDefinition::FunctionParameters;

// The smallest query: one user message and a model. make returns an optional, which is
// dereferenced because a user message with content always succeeds.
ChatQuery appQuery()
{
    return ChatQuery{.messages = {*Message::make(ChatRole::user, "Fix the spelling:\nteh cat")}, .model = "gpt-4o"};
}

// A chat answer around one choice object.
std::string answerWithChoice(const std::string& choice)
{
    // Wraps one choice in an answer that has no usage and no system fingerprint. An empty argument
    // gives an empty choices list.
    return R"({"id":"chatcmpl-1","object":"chat.completion","created":1700000000,"model":"gpt-4o","choices":[)" +
           choice + "]}";
}

} // namespace

TEST(ChatQuery, TheAppsRequestHasThreeKeysAndItsStreamingCopyDiffersOnlyInStream)
{
    const ChatQuery query = appQuery();
    // stream is written even when false, and the keys appear in the order messages, model, stream.
    EXPECT_EQ(written(query),
              R"({"messages":[{"content":"Fix the spelling:\nteh cat","role":"user"}],"model":"gpt-4o","stream":false})");

    // streamingCopy leaves the original untouched, and copying a streaming query again gives an
    // equal query.
    const ChatQuery streaming = query.streamingCopy();
    EXPECT_FALSE(query.stream);
    EXPECT_EQ(written(streaming),
              R"({"messages":[{"content":"Fix the spelling:\nteh cat","role":"user"}],"model":"gpt-4o","stream":true})");
    EXPECT_EQ(streaming.streamingCopy(), streaming);
    // Setting stream back to false gives a query equal to the original, so stream is the only
    // field the copy changes.
    ChatQuery back = streaming;
    back.stream = false;
    EXPECT_EQ(back, query);
    // Checks at compile time that ChatQuery satisfies the Streamable concept.
    static_assert(Streamable<ChatQuery>);
}

TEST(ChatQuery, OptionalControlsAndTheirHandWrittenForms)
{
    // set is a plain function pointer, which the captureless lambdas below convert to. members is
    // the exact text expected between model and stream.
    struct Case {
        void (*set)(ChatQuery&);
        const char* members; // between "model" and "stream"
    };
    using ToolChoice = ChatCompletionFunctionCallOptionParam;
    // An empty map is written as {} and not left out. Keys come out in std::map order, so "1"
    // comes before "50256". An empty stop list is kept. None and Auto are written as bare strings
    // and a function choice as an object, even with an empty name. A top_p of 1.0 is written as 1.
    const Case cases[] = {
        {[](ChatQuery& q) { q.logprobs = false; }, R"("logprobs":false)"},
        {[](ChatQuery& q) { q.logitBias = std::map<std::string, std::int64_t>{}; }, R"("logit_bias":{})"},
        {[](ChatQuery& q) { q.logitBias = std::map<std::string, std::int64_t>{{"50256", -100}, {"1", 5}}; },
         R"("logit_bias":{"1":5,"50256":-100})"},
        {[](ChatQuery& q) { q.responseFormat = ChatResponseFormat::jsonObject; }, R"("response_format":{"type":"json_object"})"},
        {[](ChatQuery& q) { q.stop = ChatStop{"END"}; }, R"("stop":"END")"},
        {[](ChatQuery& q) { q.stop = ChatStop{std::vector<std::string>{}}; }, R"("stop":[])"},
        {[](ChatQuery& q) { q.toolChoice = ToolChoice{ToolChoice::None{}}; }, R"("tool_choice":"none")"},
        {[](ChatQuery& q) { q.toolChoice = ToolChoice{ToolChoice::Auto{}}; }, R"("tool_choice":"auto")"},
        {[](ChatQuery& q) { q.toolChoice = ToolChoice{ToolChoice::Function{""}}; },
         R"("tool_choice":{"type":"function","function":{"name":""}})"},
        {[](ChatQuery& q) {
             q.temperature = 0.7;
             q.seed = -3;
             q.topP = 1.0;
             q.user = "u/1";
         },
         R"("seed":-3,"temperature":0.7,"top_p":1,"user":"u/1")"},
    };
    for (const Case& c : cases) {
        ChatQuery query{.messages = {}, .model = "m"};
        c.set(query);
        // The expected text is every query's fixed keys with the case's members spliced between
        // model and stream.
        EXPECT_EQ(written(query), QByteArray(R"({"messages":[],"model":"m",)") + c.members + R"(,"stream":false})");
    }

    ChatQuery query{.messages = {}, .model = "m"};
    query.logitBias = std::map<std::string, std::int64_t>{};
    // An empty logit_bias reads back as an empty map, not as an absent one.
    EXPECT_EQ(roundTripped(query).logitBias, (std::map<std::string, std::int64_t>{}));
}

TEST(ChatQuery, ReadingNeedsStreamAndTreatsNullOptionalsAsAbsent)
{
    // stream must be present when reading, although writing always supplies it. A null stream is
    // valueNotFound, which is distinct from a missing key.
    EXPECT_EQ(readOutcome<ChatQuery>(R"({"messages":[],"model":"m"})"), "keyNotFound at stream");
    EXPECT_EQ(readOutcome<ChatQuery>(R"({"messages":[],"model":"m","stream":null})"), "valueNotFound at stream");
    EXPECT_EQ(readOutcome<ChatQuery>(R"({"messages":[{"content":"x"}],"model":"m","stream":false})"),
              "keyNotFound at messages[0].role");
    // A null optional such as temperature reads as absent rather than failing.
    const ChatQuery query = readOrFail<ChatQuery>(R"({"messages":[],"model":"m","stream":false,"temperature":null})");
    EXPECT_FALSE(query.temperature.has_value());
    // Written as an object, read as the bare raw value.
    EXPECT_EQ(readOutcome<ChatQuery>(R"({"messages":[],"model":"m","stream":false,"response_format":"text"})"), "ok");
    // The object form that writing produces is refused when reading, because reading expects the
    // bare text.
    EXPECT_EQ(readOutcome<ChatQuery>(R"({"messages":[],"model":"m","stream":false,"response_format":{"type":"text"}})"),
              "typeMismatch at response_format");
}

TEST(ChatQuery, Equality)
{
    // The entries are inserted out of order, yet the map holds them sorted. The two queries
    // compare equal.
    ChatQuery a{.messages = {}, .model = "m"};
    a.logitBias = std::map<std::string, std::int64_t>{};
    a.logitBias->emplace("b", 2);
    a.logitBias->emplace("a", 1);
    ChatQuery b{.messages = {}, .model = "m"};
    b.logitBias = std::map<std::string, std::int64_t>{{"a", 1}, {"b", 2}};
    EXPECT_EQ(a, b);

    const ChatCompletionToolParam f{.function = {.name = "f"}};
    const ChatCompletionToolParam g{.function = {.name = "g"}};
    // Tools are a vector, so the same tools in a different order make the queries unequal.
    a.tools = std::vector{f, g};
    b.tools = std::vector{g, f};
    EXPECT_NE(a, b);
}

TEST(ChatMessage, WrittenForms)
{
    // The call has no type set, yet it is written with "type":"function".
    const ToolCall call{.id = "call_1", .function = {.arguments = R"({"x":1})", .name = "f"}};
    struct Case {
        Message message;
        const char* json;
    };
    // The key order depends on the role. System puts name last, while assistant puts name first
    // and tool_calls after content. An assistant without content leaves content out. An image
    // address alone is written with detail "auto".
    const Case cases[] = {
        {*Message::make(ChatRole::user, "t"), R"({"content":"t","role":"user"})"},
        {*Message::make(ChatRole::system, "s", std::nullopt, "n"), R"({"content":"s","role":"system","name":"n"})"},
        {*Message::make(ChatRole::assistant), R"({"role":"assistant"})"},
        {*Message::make(ChatRole::assistant, "c", std::nullopt, "n", std::vector{call}),
         R"({"name":"n","role":"assistant","content":"c","tool_calls":[{"id":"call_1","function":{"arguments":"{\"x\":1}","name":"f"},"type":"function"}]})"},
        {*Message::make(ChatRole::tool, "r", std::nullopt, std::nullopt, std::nullopt, "call_1"),
         R"({"content":"r","role":"tool","tool_call_id":"call_1"})"},
        {*Message::make(ChatRole::user, std::nullopt, "https://example.com/a.png"),
         R"({"content":{"image_url":{"url":"https://example.com/a.png","detail":"auto"},"type":"image_url"},"role":"user"})"},
        {Message{Message::ChatCompletionUserMessageParam{Content{Content::ChatCompletionContentPartTextParam{"hi"}}}},
         R"({"content":{"text":"hi","type":"text"},"role":"user"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(c.message), c.json);
        // Each message must read back equal to itself, role included.
        EXPECT_EQ(roundTripped(c.message), c.message) << c.json;
    }
}

TEST(ChatMessage, ReadingTakesTheRoleFirst)
{
    struct Case {
        const char* json;
        const char* outcome;
    };
    // The role is read first and must match exactly, so "Assistant" is corrupt. A tool message
    // needs tool_call_id. Assistant accepts null content but system does not. A tool call needs
    // arguments, and its type must be "function".
    const Case cases[] = {
        {R"({"role":"assistant","content":null})", "ok"},
        {R"({"content":"x"})", "keyNotFound at role"},
        {R"({"role":"Assistant","content":"x"})", "dataCorrupted at role"},
        {R"({"role":"tool","content":"x"})", "keyNotFound at tool_call_id"},
        {R"({"role":"system","content":null})", "valueNotFound at content"},
        {R"({"role":"assistant","tool_calls":[{"id":"1","function":{"name":"f"},"type":"function"}]})",
         "keyNotFound at tool_calls[0].function.arguments"},
        {R"({"role":"assistant","tool_calls":[{"id":"1","function":{"arguments":"","name":"f"},"type":"code"}]})",
         "dataCorrupted at tool_calls[0].type"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readOutcome<Message>(c.json), c.outcome) << c.json;

    // The role, the optional content and the name are read back through accessors. Null content
    // reads as no content.
    const Message assistant = readOrFail<Message>(R"({"role":"assistant","content":null,"name":"bot"})");
    EXPECT_EQ(assistant.role(), ChatRole::assistant);
    EXPECT_FALSE(assistant.content().has_value());
    EXPECT_EQ(assistant.name(), "bot");
}

TEST(ChatMessage, UserContentTriesTextThenTextPartThenImagePart)
{
    // Wraps the given JSON as the content of a user message and returns that content.
    const auto content = [](const char* json) {
        return readOrFail<Message>((std::string(R"({"role":"user","content":)") + json + "}").c_str()).content();
    };
    EXPECT_EQ(content(R"("plain")")->string(), "plain");
    // A text part is accepted whatever its type says, and an extra image_url does not stop it.
    // Text is tried before image, so the text form wins.
    EXPECT_EQ(content(R"({"text":"t","type":"anything"})")->text(), "t");
    EXPECT_EQ(content(R"({"text":"t","type":"text","image_url":{"url":"u","detail":"low"}})")->text(), "t");
    // An image part needs both its address and its detail. The next loop shows that one without
    // detail fails.
    EXPECT_EQ(content(R"({"image_url":{"url":"u","detail":"high"},"type":"image_url"})")->imageUrl(),
              (Content::ChatCompletionContentPartImageParam::ImageURL{"u", ChatImageDetail::high}));

    // Lists, numbers, null and an image part without detail all fail with typeMismatch. The coding
    // path names the three forms in the order they were tried, not a place in the JSON.
    for (const char* bad : {R"([{"text":"t","type":"text"}])", "5", "null", R"({"image_url":{"url":"u"},"type":"image_url"})"}) {
        const DecodeResult<Message> result =
            decode<Message>(QByteArrayView((std::string(R"({"role":"user","content":)") + bad + "}").c_str()));
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().kind, DecodingError::Kind::typeMismatch) << bad;
        EXPECT_EQ(result.error().codingPath,
                  (CodingPath{"string", "chatCompletionContentPartTextParam", "chatCompletionContentPartImageParam"}));
        EXPECT_EQ(result.error().description,
                  "Content: expected String, ChatCompletionContentPartTextParam, ChatCompletionContentPartImageParam");
    }
}

TEST(ChatMessage, InitialiserFromRoleAndParts)
{
    // make gives nothing for system or user without content, or for a tool message without either
    // its content or its tool_call_id.
    EXPECT_FALSE(Message::make(ChatRole::system));
    EXPECT_FALSE(Message::make(ChatRole::user));
    EXPECT_FALSE(Message::make(ChatRole::tool, "r"));
    EXPECT_FALSE(Message::make(ChatRole::tool, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "id"));
    // Content wins over an image address; a tool message has no name.
    EXPECT_EQ(Message::make(ChatRole::user, "t", "https://x/y.png")->content(), Content{"t"});
    // The name is dropped for a tool message and the image address is ignored, because content was
    // given.
    const Message tool = *Message::make(ChatRole::tool, "r", "https://x", "ignored", std::nullopt, "id");
    EXPECT_EQ(tool.name(), std::nullopt);
    EXPECT_EQ(tool.toolCallId(), "id");

    // The same payload under another role is another message.
    EXPECT_NE(*Message::make(ChatRole::system, "x"), *Message::make(ChatRole::user, "x"));
    // The two messages differ only by role, yet their content compares equal. Role therefore takes
    // part in message equality but not in content equality.
    EXPECT_EQ(Message::make(ChatRole::system, "x")->content(), Content{"x"});
}

TEST(ChatTools, SchemaRecords)
{
    // The parameters are written in the order type, properties, required, minimum. Their minimum
    // is an integer.
    FunctionParameters parameters{.type = FunctionJSONType::object};
    parameters.properties = std::map<std::string, FunctionSchemaProperty>{{"M", {.type = FunctionJSONType::string}}};
    parameters.required = std::vector<std::string>{"M"};
    parameters.minimum = 0;
    const ChatCompletionToolParam tool{.function = {.name = "N", .parameters = parameters}};
    EXPECT_EQ(written(tool),
              R"({"function":{"name":"N","parameters":{"type":"object","properties":{"M":{"type":"string"}},"required":["M"],"minimum":0}},"type":"function"})");

    // A property's minimum is a floating number, written as 0.5.
    FunctionSchemaProperty half{.type = FunctionJSONType::number};
    half.minimum = 0.5;
    EXPECT_EQ(written(half), R"({"type":"number","minimum":0.5})");

    // Integer bounds in the parameters, floating ones in a property.
    EXPECT_EQ(readOutcome<FunctionParameters>(R"({"type":"object","minimum":0.5})"), "typeMismatch at minimum");
    // A property also reads maxItems from 2.0 without a type error.
    EXPECT_EQ(readOutcome<FunctionSchemaProperty>(R"({"type":"number","minimum":0.5,"maxItems":2.0})"), "ok");
    // The tool type must be exactly "function". Any other case reads as corrupt.
    EXPECT_EQ(readOutcome<ChatCompletionToolParam>(R"({"function":{"name":"N"},"type":"Function"})"),
              "dataCorrupted at type");
    // A bare tool reads with no description and no parameters.
    const ChatCompletionToolParam bare = readOrFail<ChatCompletionToolParam>(R"({"function":{"name":"N"},"type":"function"})");
    EXPECT_FALSE(bare.function.description || bare.function.parameters);

    // An array property whose items hold another array property.
    FunctionSchemaItems inner{.type = FunctionJSONType::integer};
    // Builds an array property whose items hold another array property. The round trip then covers
    // the recursive items.
    inner.uniqueItems = true;
    FunctionSchemaProperty innerArray{.type = FunctionJSONType::array};
    innerArray.items = inner;
    FunctionSchemaItems outer{.type = FunctionJSONType::object};
    outer.properties = std::map<std::string, FunctionSchemaProperty>{{"inner", innerArray}};
    FunctionSchemaProperty outerArray{.type = FunctionJSONType::array, .description = "rows"};
    outerArray.items = outer;
    EXPECT_EQ(roundTripped(outerArray), outerArray);
    FunctionSchemaProperty changed = outerArray;
    (*changed.items)->properties->at("inner").items->operator*().uniqueItems = false;
    // Changing the copy's nested items leaves the original unchanged, so a copy holds its own
    // nested items. Equality compares them by content.
    EXPECT_NE(changed, outerArray);
}

TEST(ChatResult, ReadingAnAnswer)
{
    // In a full answer finish_reason is free text such as "eos_token". In a streamed chunk, below,
    // it must be a known value.
    const ChatResult result = readOrFail<ChatResult>(answerWithChoice(
        R"({"index":0,"message":{"role":"assistant","content":"The cat"},"finish_reason":"eos_token"})").c_str());
    EXPECT_EQ(result.answerText(), "The cat");
    // created is read as a floating number.
    EXPECT_EQ(result.created, 1700000000.0);
    EXPECT_EQ(result.choices[0].finishReason, "eos_token");
    EXPECT_FALSE(result.usage || result.systemFingerprint);

    struct Case {
        std::string json;
        std::optional<std::string> text;
    };
    // answerText gives nothing when there are no choices, when content is null beside tool calls,
    // or when content is a part rather than text. The role is not checked, so a user message's
    // text is returned.
    const Case texts[] = {
        {answerWithChoice(""), std::nullopt},
        {answerWithChoice(R"({"index":0,"message":{"role":"assistant","content":null,"tool_calls":[{"id":"1","function":{"arguments":"{}","name":"f"},"type":"function"}]}})"),
         std::nullopt},
        {answerWithChoice(R"({"index":0,"message":{"role":"user","content":{"text":"t","type":"text"}}})"), std::nullopt},
        {answerWithChoice(R"({"index":0,"message":{"role":"user","content":"u"}})"), "u"},
    };
    for (const Case& c : texts)
        EXPECT_EQ(readOrFail<ChatResult>(c.json.c_str()).answerText(), c.text) << c.json;
}

TEST(ChatResult, FailuresAnywhereMakeTheAnswerUnreadable)
{
    struct Case {
        std::string json;
        const char* outcome;
    };
    // A failure deep in the answer fails the whole answer, and the error carries the full path.
    // top_logprobs and total_tokens are required, and created must be a number.
    const Case cases[] = {
        {answerWithChoice(R"({"index":0})"), "keyNotFound at choices[0].message"},
        {answerWithChoice(R"({"index":0,"message":{"content":"x"}})"), "keyNotFound at choices[0].message.role"},
        {answerWithChoice(R"({"index":0,"message":{"role":"assistant"},"logprobs":{"content":[{"token":"a","logprob":-1}]}})"),
         "keyNotFound at choices[0].logprobs.content[0].top_logprobs"},
        {answerWithChoice(R"({"index":0,"message":{"role":"assistant"},"logprobs":{"content":[{"token":"a","logprob":-1,"bytes":[97],"top_logprobs":[]}]}})"),
         "ok"},
        {R"({"id":"c","object":"o","created":1,"model":"m","choices":[],"usage":{"prompt_tokens":1,"completion_tokens":2}})",
         "keyNotFound at usage.total_tokens"},
        {R"({"id":"c","object":"o","created":"1","model":"m","choices":[]})", "typeMismatch at created"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readOutcome<ChatResult>(c.json.c_str()), c.outcome) << c.json;
}

TEST(ChatResult, Equality)
{
    const ChatResult a = readOrFail<ChatResult>(answerWithChoice(R"({"index":0,"message":{"role":"assistant","content":"x"}})").c_str());
    // Equality covers created and the optional usage, and the answer survives a round trip
    // unchanged.
    ChatResult b = a;
    b.created += 1;
    EXPECT_NE(a, b);
    b = a;
    b.usage = ChatResult::CompletionUsage{};
    EXPECT_NE(a, b);
    EXPECT_EQ(roundTripped(a), a);
}

TEST(ChatStreamResult, ReadingChunks)
{
    // Wraps one choice in a chunk. An empty argument gives an empty choices list.
    const auto chunk = [](const char* choice) {
        return std::string(R"({"id":"c","object":"chat.completion.chunk","created":1,"model":"m","choices":[)") + choice +
               "]}";
    };
    struct Case {
        std::string json;
        const char* outcome;
    };
    // A null finish_reason is accepted. The value is matched exactly, so both "Length" and "eos"
    // are corrupt. delta is required, role must be a known value, and each tool call piece needs
    // an index.
    const Case cases[] = {
        {chunk(""), "ok"},
        {chunk(R"({"index":0,"delta":{},"finish_reason":null})"), "ok"},
        {chunk(R"({"index":0,"delta":{},"finish_reason":"Length"})"), "dataCorrupted at choices[0].finish_reason"},
        {chunk(R"({"index":0,"delta":{},"finish_reason":"eos"})"), "dataCorrupted at choices[0].finish_reason"},
        {chunk(R"({"index":0})"), "keyNotFound at choices[0].delta"},
        {chunk(R"({"index":0,"delta":{"role":"bot"}})"), "dataCorrupted at choices[0].delta.role"},
        {chunk(R"({"index":0,"delta":{"tool_calls":[{"id":"1"}]}})"), "keyNotFound at choices[0].delta.tool_calls[0].index"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readOutcome<ChatStreamResult>(c.json.c_str()), c.outcome) << c.json;

    // The tool call piece carries only part of its arguments, as a chunk does. name, type and id
    // stay absent.
    const ChatStreamResult result = readOrFail<ChatStreamResult>(chunk(
        R"({"index":0,"delta":{"role":"assistant","tool_calls":[{"index":0,"function":{"arguments":"{\"a"}}]},"finish_reason":"length",
            "logprobs":{"content":[{"token":"a","logprob":-0.1}]}})").c_str());
    const auto& choice = result.choices.at(0);
    EXPECT_EQ(choice.finishReason, ChatFinishReason::length);
    EXPECT_EQ(choice.delta.role, ChatRole::assistant);
    EXPECT_FALSE(choice.delta.content.has_value());
    using ToolCallPiece = ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall;
    const ToolCallPiece& piece = choice.delta.toolCalls->at(0);
    EXPECT_EQ(piece.function->arguments, "{\"a");
    EXPECT_FALSE(piece.function->name.has_value());
    EXPECT_FALSE(piece.type || piece.id);
    // Unlike a full answer, a chunk's logprob entry may leave out top_logprobs.
    EXPECT_FALSE(choice.logprobs->content->at(0).topLogprobs.has_value());
    // A piece built from an index alone gets the type "function".
    EXPECT_EQ(ToolCallPiece(2).type, "function");

    ChatStreamResult later = result;
    later.created = 2;
    // Chunk equality includes created.
    EXPECT_NE(later, result);
}
