#include "ai/client/AIError.h"

#include "ai/client/AsyncResults.h"

namespace quillery::ai {

namespace {

// A text, or the texts of a list joined with line feeds.
std::optional<std::string> messageText(const Json& value)
{
    std::string text;
    if (tryDecodeValue(value, text))
        return text;
    if (!value.is_array())
        return std::nullopt;
    bool first = true;
    for (const Json& item : value) {
        if (!item.is_string())
            return std::nullopt;
        if (!first)
            text += '\n';
        text += item.get_ref<const std::string&>();
        first = false;
    }
    return text;
}

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// clang 14 does not deduce an aggregate's template arguments by itself.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

void decodeValue(const Json& value, APIError& out, Decoder& decoder)
{
    ObjectReader reader(value, decoder);
    if (decoder.failed())
        return;
    const auto member = value.find("message");
    std::optional<std::string> message = member != value.end() ? messageText(*member) : std::nullopt;
    if (!message) {
        const Decoder::Scope scope = decoder.at("message");
        decoder.fail(DecodingError::Kind::typeMismatch, "message: expected String or [String]");
        return;
    }
    out.message = std::move(*message);
    reader.required("type", out.type);
    reader.optional("param", out.param);
    reader.optional("code", out.code);
}

QString localizedDescription(const AIError& error)
{
    return std::visit(
        Overloaded{
            [](AIClientError) { return QStringLiteral("The operation couldn't be completed."); },
            [](const APIErrorResponse& response) { return QString::fromStdString(response.error.message); },
            [](const APIError& apiError) { return QString::fromStdString(apiError.message); },
            [](const EncodingError&) { return QStringLiteral("The data couldn't be written because it isn't in the correct format."); },
            [](const DecodingError&) { return QStringLiteral("The data couldn't be read because it isn't in the correct format."); },
            [](const TransportError& transport) { return transport.description; },
            [](StreamingError) { return QStringLiteral("The data couldn't be read because it isn't in the correct format."); },
        },
        error);
}

AIException::AIException(AIError error) : error_(std::move(error)), what_(localizedDescription(error_).toUtf8()) {}

} // namespace quillery::ai
