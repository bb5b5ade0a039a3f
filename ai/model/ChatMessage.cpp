#include "ai/model/ChatMessage.h"

namespace quillery::ai {

namespace {

using Message = ChatCompletionMessageParam;
using SystemMessage = Message::ChatCompletionSystemMessageParam;
using UserMessage = Message::ChatCompletionUserMessageParam;
using AssistantMessage = Message::ChatCompletionAssistantMessageParam;
using ToolMessage = Message::ChatCompletionToolMessageParam;
using Content = ChatUserMessageContent;
using TextPart = Content::ChatCompletionContentPartTextParam;
using ImagePart = Content::ChatCompletionContentPartImageParam;

constexpr auto kTextPartFields = [](auto& coder, auto& part) {
    coder.required("text", part.text);
    coder.required("type", part.type);
};

constexpr auto kImagePartFields = [](auto& coder, auto& part) {
    coder.required("image_url", part.imageUrl);
    coder.required("type", part.type);
};

constexpr auto kImageUrlFields = [](auto& coder, auto& imageUrl) {
    coder.required("url", imageUrl.url);
    coder.required("detail", imageUrl.detail);
};

constexpr auto kFunctionCallFields = [](auto& coder, auto& call) {
    coder.required("arguments", call.arguments);
    coder.required("name", call.name);
};

constexpr auto kToolCallFields = [](auto& coder, auto& call) {
    coder.required("id", call.id);
    coder.required("function", call.function);
    coder.required("type", call.type);
};

constexpr auto kSystemFields = [](auto& coder, auto& message) {
    coder.required("content", message.content);
    coder.writeOnly("role", message.role);
    coder.optional("name", message.name);
};

constexpr auto kUserFields = [](auto& coder, auto& message) {
    coder.required("content", message.content);
    coder.writeOnly("role", message.role);
    coder.optional("name", message.name);
};

constexpr auto kAssistantFields = [](auto& coder, auto& message) {
    coder.optional("name", message.name);
    coder.writeOnly("role", message.role);
    coder.optional("content", message.content);
    coder.optional("tool_calls", message.toolCalls);
};

constexpr auto kToolFields = [](auto& coder, auto& message) {
    coder.required("content", message.content);
    coder.writeOnly("role", message.role);
    coder.required("tool_call_id", message.toolCallId);
};

// Reads a candidate form of a content; its failure is discarded.
template <typename Part, typename KeyList>
std::optional<Part> tryPart(const Json& value, KeyList keyList)
{
    Decoder attempt;
    Part part;
    decodeRecord(value, part, attempt, keyList);
    if (attempt.failed())
        return std::nullopt;
    return part;
}

} // namespace

std::optional<std::string> ChatUserMessageContent::string() const
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return std::nullopt;
}

std::optional<std::string> ChatUserMessageContent::text() const
{
    if (const auto* part = std::get_if<TextPart>(&value))
        return part->text;
    return std::nullopt;
}

std::optional<ImagePart::ImageURL> ChatUserMessageContent::imageUrl() const
{
    if (const auto* part = std::get_if<ImagePart>(&value))
        return part->imageUrl;
    return std::nullopt;
}

std::optional<Message> Message::make(Role role, std::optional<std::string> content, std::optional<std::string> imageUrl,
                                     std::optional<std::string> name, std::optional<std::vector<ToolCall>> toolCalls,
                                     std::optional<std::string> toolCallId)
{
    switch (role) {
    case Role::system:
        if (!content)
            return std::nullopt;
        return Message{SystemMessage{std::move(*content), std::move(name)}};
    case Role::user:
        if (content)
            return Message{UserMessage{Content{std::move(*content)}, std::move(name)}};
        if (imageUrl)
            return Message{UserMessage{Content{ImagePart{{std::move(*imageUrl), ChatImageDetail::automatic}}},
                                       std::move(name)}};
        return std::nullopt;
    case Role::assistant:
        return Message{AssistantMessage{std::move(content), std::move(name), std::move(toolCalls)}};
    case Role::tool:
        if (!content || !toolCallId)
            return std::nullopt;
        return Message{ToolMessage{std::move(*content), std::move(*toolCallId)}};
    }
    return std::nullopt;
}

Message::Role Message::role() const
{
    return std::visit([](const auto& message) { return message.role; }, payload);
}

std::optional<Content> Message::content() const
{
    if (const auto* user = std::get_if<UserMessage>(&payload))
        return user->content;
    if (const auto* assistant = std::get_if<AssistantMessage>(&payload)) {
        if (!assistant->content)
            return std::nullopt;
        return Content{*assistant->content};
    }
    if (const auto* system = std::get_if<SystemMessage>(&payload))
        return Content{system->content};
    return Content{std::get<ToolMessage>(payload).content};
}

std::optional<std::string> Message::name() const
{
    if (const auto* system = std::get_if<SystemMessage>(&payload))
        return system->name;
    if (const auto* user = std::get_if<UserMessage>(&payload))
        return user->name;
    if (const auto* assistant = std::get_if<AssistantMessage>(&payload))
        return assistant->name;
    return std::nullopt;
}

std::optional<std::string> Message::toolCallId() const
{
    if (const auto* tool = std::get_if<ToolMessage>(&payload))
        return tool->toolCallId;
    return std::nullopt;
}

std::optional<std::vector<Message::ToolCall>> Message::toolCalls() const
{
    if (const auto* assistant = std::get_if<AssistantMessage>(&payload))
        return assistant->toolCalls;
    return std::nullopt;
}

void decodeValue(const Json& value, Content& out, Decoder& decoder)
{
    if (value.is_string()) {
        out.value = value.get_ref<const std::string&>();
        return;
    }
    if (std::optional<TextPart> part = tryPart<TextPart>(value, kTextPartFields)) {
        out.value = std::move(*part);
        return;
    }
    if (std::optional<ImagePart> part = tryPart<ImagePart>(value, kImagePartFields)) {
        out.value = std::move(*part);
        return;
    }
    decoder.fail(DecodingError{
        DecodingError::Kind::typeMismatch,
        {"string", "chatCompletionContentPartTextParam", "chatCompletionContentPartImageParam"},
        "Content: expected String, ChatCompletionContentPartTextParam, ChatCompletionContentPartImageParam"});
}

Json encodeValue(const Content& value, Encoder& encoder)
{
    return encodeBare(value.value, encoder);
}

void decodeValue(const Json& value, TextPart& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kTextPartFields);
}

Json encodeValue(const TextPart& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kTextPartFields);
}

void decodeValue(const Json& value, ImagePart& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kImagePartFields);
}

Json encodeValue(const ImagePart& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kImagePartFields);
}

void decodeValue(const Json& value, ImagePart::ImageURL& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kImageUrlFields);
}

Json encodeValue(const ImagePart::ImageURL& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kImageUrlFields);
}

void decodeValue(const Json& value, Message::ToolCall& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kToolCallFields);
}

Json encodeValue(const Message::ToolCall& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kToolCallFields);
}

void decodeValue(const Json& value, Message::ToolCall::FunctionCall& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kFunctionCallFields);
}

Json encodeValue(const Message::ToolCall::FunctionCall& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kFunctionCallFields);
}

void decodeValue(const Json& value, Message& out, Decoder& decoder)
{
    ChatRole role = ChatRole::user;
    ObjectReader(value, decoder).required("role", role);
    if (decoder.failed())
        return;
    switch (role) {
    case ChatRole::system:
        decodeRecord(value, out.payload.emplace<SystemMessage>(), decoder, kSystemFields);
        break;
    case ChatRole::user:
        decodeRecord(value, out.payload.emplace<UserMessage>(), decoder, kUserFields);
        break;
    case ChatRole::assistant:
        decodeRecord(value, out.payload.emplace<AssistantMessage>(), decoder, kAssistantFields);
        break;
    case ChatRole::tool:
        decodeRecord(value, out.payload.emplace<ToolMessage>(), decoder, kToolFields);
        break;
    }
}

Json encodeValue(const Message& value, Encoder& encoder)
{
    return std::visit(
        [&encoder](const auto& message) -> Json {
            using Payload = std::decay_t<decltype(message)>;
            if constexpr (std::is_same_v<Payload, SystemMessage>)
                return encodeRecord(message, encoder, kSystemFields);
            else if constexpr (std::is_same_v<Payload, UserMessage>)
                return encodeRecord(message, encoder, kUserFields);
            else if constexpr (std::is_same_v<Payload, AssistantMessage>)
                return encodeRecord(message, encoder, kAssistantFields);
            else
                return encodeRecord(message, encoder, kToolFields);
        },
        value.payload);
}

} // namespace quillery::ai
