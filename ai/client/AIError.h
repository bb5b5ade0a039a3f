#pragma once

// Everything an AI request can end in besides its result, and the text the user reads for it.

#include "ai/client/HttpSession.h"
#include "ai/model/Coding.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace quillery::ai {

// The service answered without any body bytes.
enum class AIClientError {
    emptyData,
};

// The service's own error object. "message" is a text or a list of texts (joined with line feeds);
// "type" is required; "param" and "code" are optional texts (null counts as absent; a number is no
// error object at all).
struct APIError {
    std::string message{};
    std::string type{};
    std::optional<std::string> param{};
    std::optional<std::string> code{};

    bool operator==(const APIError&) const = default;
};

// The body of an error answer: {"error": {...}}.
struct APIErrorResponse {
    APIError error{};

    bool operator==(const APIErrorResponse&) const = default;
};

void decodeValue(const Json& value, APIError& out, Decoder& decoder);

template <>
struct KeyList<APIErrorResponse> {
    static constexpr auto visit = [](auto& coder, auto& response) {
        coder.required("error", response.error);
    };
};

// The service answered with a status outside 200–299 and a body that says nothing of its own: no
// result record and no error message.
struct HTTPStatusError {
    int statusCode = 0;

    bool operator==(const HTTPStatusError&) const = default;
};

// A streamed answer held bytes that are no UTF-8 (unknownContent); emptyContent is never raised.
enum class StreamingError {
    unknownContent,
    emptyContent,
};

using AIError = std::variant<AIClientError, APIErrorResponse, APIError, EncodingError, DecodingError, TransportError,
                             StreamingError, HTTPStatusError>;

// The record an operation asked for, or why there is none.
template <typename T>
using Result = Expected<T, AIError>;

template <typename T>
using ResultCompletion = std::function<void(Result<T>)>;

// Whether the service's error says what went wrong: its message is not blank.
[[nodiscard]] bool hasMessage(const APIError& error);

// What the user reads: the service's message, the transport's text, what a status usually means,
// or a generic sentence; never empty.
[[nodiscard]] QString localizedDescription(const AIError& error);

} // namespace quillery::ai
