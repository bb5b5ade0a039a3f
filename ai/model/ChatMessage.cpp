/*
 * Builds chat messages from loose parts, reads their fields across the four payload kinds, and
 * converts messages and user contents to and from JSON. The accessors probe the payload variant
 * with get_if and answer nothing where a kind lacks the field. Decoding a message reads the role
 * first and lets it pick the payload. Decoding a user content tries its three forms in turn, each
 * on a throwaway Decoder.
 */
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

// Reads a candidate form of a content; its failure is discarded.
template <typename Part>
std::optional<Part> tryPart(const Json& value)
{
    // A separate Decoder collects this attempt's failure. A rejected form therefore leaves the
    // caller's decoder unmarked, and the next form can still be tried.
    Decoder attempt;
    Part part;
    decodeValue(value, part, attempt);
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
        // Content wins when both content and an image address are given; the image address is then
        // dropped.
        if (content)
            return Message{UserMessage{Content{std::move(*content)}, std::move(name)}};
        if (imageUrl)
            return Message{UserMessage{Content{ImagePart{{std::move(*imageUrl), ChatImageDetail::automatic}}},
                                       std::move(name)}};
        return std::nullopt;
    case Role::assistant:
        // Never fails, because every part of an assistant message may be absent; toolCallId is
        // ignored here.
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
    // Each payload type carries its role as a static constant, so the role follows from which
    // alternative is held.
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
    // The three checks above leave only the tool alternative, so this std::get cannot throw.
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
    // A JSON string is always taken as the string case and is never tried as a part.
    if (value.is_string()) {
        decodeValue(value, out.value.emplace<std::string>(), decoder);
        return;
    }
    // The text part is tried before the image part, so an object that decodes as both becomes a
    // text part.
    if (std::optional<TextPart> part = tryPart<TextPart>(value)) {
        out.value = std::move(*part);
        return;
    }
    if (std::optional<ImagePart> part = tryPart<ImagePart>(value)) {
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

void decodeValue(const Json& value, Message& out, Decoder& decoder)
{
    ChatRole role = ChatRole::user;
    // Only the role is read here. When reading it fails, out is left as it was.
    ObjectReader(value, decoder).required("role", role);
    if (decoder.failed())
        return;
    switch (role) {
    case ChatRole::system:
        // emplace replaces the payload with a default one of the role's kind, which then reads the
        // same object again.
        decodeValue(value, out.payload.emplace<SystemMessage>(), decoder);
        break;
    case ChatRole::user:
        decodeValue(value, out.payload.emplace<UserMessage>(), decoder);
        break;
    case ChatRole::assistant:
        decodeValue(value, out.payload.emplace<AssistantMessage>(), decoder);
        break;
    case ChatRole::tool:
        decodeValue(value, out.payload.emplace<ToolMessage>(), decoder);
        break;
    }
}

Json encodeValue(const Message& value, Encoder& encoder)
{
    // The payload is written without a wrapper, and its writeOnly role key puts "role" back into
    // the object.
    return encodeBare(value.payload, encoder);
}

} // namespace quillery::ai
