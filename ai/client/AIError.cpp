/*
 * Turns the service's error records and the client's failure kinds into readable text. decodeValue
 * reads an APIError whose message may be one string or a list of strings, and hasMessage says
 * whether that message holds anything besides whitespace. localizedDescription picks one sentence
 * for each alternative of AIError, using fixed sentences for status codes and for errors that
 * carry no message. AIException keeps the error together with that sentence encoded as UTF-8.
 */
#include "ai/client/AIError.h"

#include "ai/client/AsyncResults.h"

namespace quillery::ai {

namespace {

// A text, or the texts of a list joined with line feeds.
std::optional<std::string> messageText(const Json& value)
{
    // A plain string is tried first and returned as it is. For a list, ["a","b"] gives "a\nb", an
    // empty list gives an empty string (the loop never runs), and a single non-string item makes
    // the whole value unreadable.
    std::string text;
    if (tryDecodeValue(value, text))
        return text;
    if (!value.is_array())
        return std::nullopt;
    bool first = true;
    for (const Json& item : value) {
        if (!item.is_string())
            return std::nullopt;
        // first keeps the line feed out of the front, so only texts after the first are preceded
        // by one.
        if (!first)
            text += '\n';
        text += item.get_ref<const std::string&>();
        first = false;
    }
    return text;
}

// What an answer of this status usually means, when the body says nothing of its own.
QString statusDescription(int status)
{
    // The listed codes get their own sentence, and 502, 503 and 504 share one that includes the
    // code. Any other code falls to its range below: 418 reads as a refusal, 500 as a failure of
    // the service's own (500 is not listed), and 302 as an answer that cannot be used.
    switch (status) {
    case 400:
        return QStringLiteral("The AI service refused the request (400 Bad Request).");
    case 401:
        return QStringLiteral("The AI service refused the request (401 Unauthorized): check the API key in Settings.");
    case 403:
        return QStringLiteral("The AI service refused the request (403 Forbidden): the API key has no access to it.");
    case 404:
        return QStringLiteral("The AI service does not know the address or the model asked for (404 Not Found).");
    case 429:
        return QStringLiteral("The AI service refused the request (429 Too Many Requests): too many requests were sent, "
                              "or the account's quota is used up. Try again later.");
    case 502:
    case 503:
    case 504:
        return QStringLiteral("The AI service is unavailable (%1).").arg(status);
    default:
        break;
    }
    if (status >= 400 && status <= 499)
        return QStringLiteral("The AI service refused the request (%1).").arg(status);
    if (status >= 500 && status <= 599)
        return QStringLiteral("The AI service failed with an error of its own (%1).").arg(status);
    return QStringLiteral("The AI service gave an answer that cannot be used (%1).").arg(status);
}

// The service's message; an error without one must not read as an empty result.
QString messageDescription(const APIError& error)
{
    // A message of only spaces or line feeds counts as none, so the user sees this sentence rather
    // than a blank one.
    if (!hasMessage(error))
        return QStringLiteral("The AI service reported an error without a message.");
    return QString::fromStdString(error.message);
}

// Merges the lambdas given to it into one visitor, so std::visit can choose by alternative.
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
    // When the reader has already failed the decoder, nothing is read and out stays untouched.
    if (decoder.failed())
        return;
    // message is read by hand rather than through the reader because it may be a list. A missing
    // member and a member of the wrong type both fail with the same typeMismatch.
    const auto member = value.find("message");
    std::optional<std::string> message = member != value.end() ? messageText(*member) : std::nullopt;
    if (!message) {
        // The scope places the failure at the message member for as long as it lives, which covers
        // the fail call below.
        const Decoder::Scope scope = decoder.at("message");
        decoder.fail(DecodingError::Kind::typeMismatch, "message: expected String or [String]");
        return;
    }
    // The message is stored before type is read, so a failure on type still leaves out with its
    // message filled in.
    out.message = std::move(*message);
    reader.required("type", out.type);
    reader.optional("param", out.param);
    reader.optional("code", out.code);
}

bool hasMessage(const APIError& error)
{
    // The check goes through QString so that trimming treats every kind of whitespace alike; an
    // empty or blank message is false.
    return !QString::fromStdString(error.message).trimmed().isEmpty();
}

QString localizedDescription(const AIError& error)
{
    // Every alternative of AIError needs its own lambda here, or the visit does not compile.
    // AIClientError and StreamingError give a fixed sentence whatever their value, and a status
    // error is handed to statusDescription.
    return std::visit(
        Overloaded{
            [](AIClientError) { return QStringLiteral("The operation couldn't be completed."); },
            [](const APIErrorResponse& response) { return messageDescription(response.error); },
            [](const APIError& apiError) { return messageDescription(apiError); },
            [](const EncodingError&) { return QStringLiteral("The data couldn't be written because it isn't in the correct format."); },
            [](const DecodingError&) { return QStringLiteral("The data couldn't be read because it isn't in the correct format."); },
            [](const TransportError& transport) { return transport.description; },
            [](StreamingError) { return QStringLiteral("The data couldn't be read because it isn't in the correct format."); },
            [](const HTTPStatusError& status) { return statusDescription(status.statusCode); },
        },
        error);
}

// what_ is built from error_, which holds the moved-in error, not from the moved-from parameter;
// this depends on error_ being declared before what_.
AIException::AIException(AIError error) : error_(std::move(error)), what_(localizedDescription(error_).toUtf8()) {}

} // namespace quillery::ai
