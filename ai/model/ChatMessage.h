#pragma once

// One message of a chat conversation, in the request's message list and in every choice of the
// answer: a system, user, assistant or tool message.

#include "ai/model/ChatTools.h"
#include "ai/model/Coding.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillery::ai {

enum class ChatRole {
    system,
    user,
    assistant,
    tool,
};

template <>
struct RawValues<ChatRole> {
    static constexpr std::string_view kTypeName = "Role";
    static constexpr bool kEnumerable = true;
    static constexpr std::array<std::pair<ChatRole, std::string_view>, 4> kTable = {{
        {ChatRole::system, "system"},
        {ChatRole::user, "user"},
        {ChatRole::assistant, "assistant"},
        {ChatRole::tool, "tool"},
    }};
};

enum class ChatImageDetail {
    automatic,
    low,
    high,
};

template <>
struct RawValues<ChatImageDetail> {
    static constexpr std::string_view kTypeName = "Detail";
    static constexpr bool kEnumerable = true;
    static constexpr std::array<std::pair<ChatImageDetail, std::string_view>, 3> kTable = {{
        {ChatImageDetail::automatic, "auto"},
        {ChatImageDetail::low, "low"},
        {ChatImageDetail::high, "high"},
    }};
};

// The content of a user message: a bare text, or exactly one part (a text part or an image
// link), written as the payload alone.
struct ChatUserMessageContent {
    struct ChatCompletionContentPartTextParam {
        std::string text{};
        // Free text; "text" when built, whatever the service sent when read.
        std::string type = "text";

        bool operator==(const ChatCompletionContentPartTextParam&) const = default;
    };

    struct ChatCompletionContentPartImageParam {
        struct ImageURL {
            using Detail = ChatImageDetail;

            std::string url{};
            Detail detail = Detail::automatic;

            bool operator==(const ImageURL&) const = default;
        };

        ImageURL imageUrl{};
        // Free text; "image_url" when built.
        std::string type = "image_url";

        bool operator==(const ChatCompletionContentPartImageParam&) const = default;
    };

    std::variant<std::string, ChatCompletionContentPartTextParam, ChatCompletionContentPartImageParam> value{};

    // The text of the string case, else nothing.
    std::optional<std::string> string() const;
    // The text of a text part, else nothing.
    std::optional<std::string> text() const;
    // The link of an image part, else nothing.
    std::optional<ChatCompletionContentPartImageParam::ImageURL> imageUrl() const;

    bool operator==(const ChatUserMessageContent&) const = default;
};

// The payloads of the four kinds of message. Each one's role is fixed: written to JSON, never
// read from it.
struct ChatCompletionSystemMessageParam {
    static constexpr ChatRole role = ChatRole::system;
    std::string content{};
    std::optional<std::string> name{};

    bool operator==(const ChatCompletionSystemMessageParam&) const = default;
};

struct ChatCompletionUserMessageParam {
    using Content = ChatUserMessageContent;

    static constexpr ChatRole role = ChatRole::user;
    Content content{};
    std::optional<std::string> name{};

    bool operator==(const ChatCompletionUserMessageParam&) const = default;
};

// Written in the order name, role, content, tool_calls; every field may be absent.
struct ChatCompletionAssistantMessageParam {
    struct ChatCompletionMessageToolCallParam {
        struct FunctionCall {
            // The arguments as the service wrote them: JSON text, not parsed here.
            std::string arguments{};
            std::string name{};

            bool operator==(const FunctionCall&) const = default;
        };

        std::string id{};
        FunctionCall function{};
        ChatToolsType type = ChatToolsType::function;

        bool operator==(const ChatCompletionMessageToolCallParam&) const = default;
    };

    static constexpr ChatRole role = ChatRole::assistant;
    std::optional<std::string> content{};
    std::optional<std::string> name{};
    std::optional<std::vector<ChatCompletionMessageToolCallParam>> toolCalls{};

    bool operator==(const ChatCompletionAssistantMessageParam&) const = default;
};

struct ChatCompletionToolMessageParam {
    static constexpr ChatRole role = ChatRole::tool;
    std::string content{};
    std::string toolCallId{};

    bool operator==(const ChatCompletionToolMessageParam&) const = default;
};

struct ChatCompletionMessageParam {
    using Role = ChatRole;

    using ChatCompletionSystemMessageParam = ai::ChatCompletionSystemMessageParam;
    using ChatCompletionUserMessageParam = ai::ChatCompletionUserMessageParam;
    using ChatCompletionAssistantMessageParam = ai::ChatCompletionAssistantMessageParam;
    using ChatCompletionToolMessageParam = ai::ChatCompletionToolMessageParam;
    using ToolCall = ChatCompletionAssistantMessageParam::ChatCompletionMessageToolCallParam;

    std::variant<ChatCompletionSystemMessageParam, ChatCompletionUserMessageParam,
                 ChatCompletionAssistantMessageParam, ChatCompletionToolMessageParam>
        payload;

    // A message for the role from the parts given, or nothing when the role's required parts are
    // missing: a system message needs content; a user message content or else an image address
    // (which becomes an image part with detail "auto"); a tool message content and a tool-call id.
    // Parts the role has no use for are ignored.
    static std::optional<ChatCompletionMessageParam> make(Role role,
                                                          std::optional<std::string> content = std::nullopt,
                                                          std::optional<std::string> imageUrl = std::nullopt,
                                                          std::optional<std::string> name = std::nullopt,
                                                          std::optional<std::vector<ToolCall>> toolCalls = std::nullopt,
                                                          std::optional<std::string> toolCallId = std::nullopt);

    Role role() const;
    // The content as a user content: the stored one for a user message, the text as the string
    // case otherwise; nothing for an assistant message without content.
    std::optional<ChatUserMessageContent> content() const;
    // Nothing for a tool message.
    std::optional<std::string> name() const;
    // Only a tool message has one.
    std::optional<std::string> toolCallId() const;
    // Only an assistant message has them.
    std::optional<std::vector<ToolCall>> toolCalls() const;

    bool operator==(const ChatCompletionMessageParam&) const = default;
};

// Tries a string, a text part and an image part in this order; when all three fail, a
// typeMismatch whose path is the three case names.
void decodeValue(const Json& value, ChatUserMessageContent& out, Decoder& decoder);
Json encodeValue(const ChatUserMessageContent& value, Encoder& encoder);
// Reads "role" first, then the whole object again as that role's payload.
void decodeValue(const Json& value, ChatCompletionMessageParam& out, Decoder& decoder);
Json encodeValue(const ChatCompletionMessageParam& value, Encoder& encoder);

template <>
struct KeyList<ChatUserMessageContent::ChatCompletionContentPartTextParam> {
    static constexpr auto visit = [](auto& coder, auto& part) {
        coder.required("text", part.text);
        coder.required("type", part.type);
    };
};

template <>
struct KeyList<ChatUserMessageContent::ChatCompletionContentPartImageParam> {
    static constexpr auto visit = [](auto& coder, auto& part) {
        coder.required("image_url", part.imageUrl);
        coder.required("type", part.type);
    };
};

template <>
struct KeyList<ChatUserMessageContent::ChatCompletionContentPartImageParam::ImageURL> {
    static constexpr auto visit = [](auto& coder, auto& imageUrl) {
        coder.required("url", imageUrl.url);
        coder.required("detail", imageUrl.detail);
    };
};

template <>
struct KeyList<ChatCompletionSystemMessageParam> {
    static constexpr auto visit = [](auto& coder, auto& message) {
        coder.required("content", message.content);
        coder.writeOnly("role", message.role);
        coder.optional("name", message.name);
    };
};

template <>
struct KeyList<ChatCompletionUserMessageParam> {
    static constexpr auto visit = [](auto& coder, auto& message) {
        coder.required("content", message.content);
        coder.writeOnly("role", message.role);
        coder.optional("name", message.name);
    };
};

template <>
struct KeyList<ChatCompletionAssistantMessageParam> {
    static constexpr auto visit = [](auto& coder, auto& message) {
        coder.optional("name", message.name);
        coder.writeOnly("role", message.role);
        coder.optional("content", message.content);
        coder.optional("tool_calls", message.toolCalls);
    };
};

template <>
struct KeyList<ChatCompletionAssistantMessageParam::ChatCompletionMessageToolCallParam> {
    static constexpr auto visit = [](auto& coder, auto& call) {
        coder.required("id", call.id);
        coder.required("function", call.function);
        coder.required("type", call.type);
    };
};

template <>
struct KeyList<ChatCompletionAssistantMessageParam::ChatCompletionMessageToolCallParam::FunctionCall> {
    static constexpr auto visit = [](auto& coder, auto& call) {
        coder.required("arguments", call.arguments);
        coder.required("name", call.name);
    };
};

template <>
struct KeyList<ChatCompletionToolMessageParam> {
    static constexpr auto visit = [](auto& coder, auto& message) {
        coder.required("content", message.content);
        coder.writeOnly("role", message.role);
        coder.required("tool_call_id", message.toolCallId);
    };
};

} // namespace quillery::ai
