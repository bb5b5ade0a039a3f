#pragma once

// Request descriptions: what one call of an operation sends, before the key and the time-out are
// added by build(). Each names the record its answer is read into (ResultType).

#include "ai/client/HttpSession.h"
#include "ai/model/Coding.h"
#include "ai/model/Multipart.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <concepts>
#include <functional>
#include <optional>

namespace quillery::ai {

// "Bearer " followed by the token.
[[nodiscard]] QByteArray bearer(const QString& token);
// A new random UUID, upper-case, for one multipart body.
[[nodiscard]] QByteArray newBoundary();

// Headers in this order: Content-Type "application/json" (also without a body), Authorization
// "Bearer " + token (an empty token leaves "Bearer "), OpenAI-Organization when the identifier is
// present (empty stays empty). The body is the record as compact JSON.
template <typename Result>
class JSONRequest {
public:
    using ResultType = Result;

    // Without a body, as the lookups send.
    JSONRequest(QUrl url, QByteArray method) : url_(std::move(url)), method_(std::move(method)) {}

    template <KeyedRecord Body>
    JSONRequest(const Body& body, QUrl url, QByteArray method)
        : body_([body] { return encode(body); }), url_(std::move(url)), method_(std::move(method))
    {
    }

    const QUrl& url() const { return url_; }
    const QByteArray& method() const { return method_; }
    bool hasBody() const { return bool(body_); }

    // Fails only when the body cannot be written as JSON (a NaN, text that is no UTF-8).
    [[nodiscard]] Expected<HttpRequest, EncodingError> build(const QString& token,
                                                             const std::optional<QString>& organizationIdentifier,
                                                             double timeoutInterval) const
    {
        HttpRequest request{url_, method_, {}, std::nullopt, timeoutInterval};
        request.headers.emplace_back("Content-Type", "application/json");
        request.headers.emplace_back("Authorization", bearer(token));
        if (organizationIdentifier)
            request.headers.emplace_back("OpenAI-Organization", organizationIdentifier->toUtf8());
        if (body_) {
            EncodeResult encoded = body_();
            if (!encoded)
                return encoded.error();
            request.body = std::move(encoded).value();
        }
        return request;
    }

private:
    std::function<EncodeResult()> body_;
    QUrl url_;
    QByteArray method_;
};

// A form upload. Each build makes a fresh boundary (an upper-case UUID) for its Content-Type header
// and its body. Headers in this order: Authorization, Content-Type, OpenAI-Organization (as for
// JSONRequest).
template <typename Result>
class MultipartFormDataRequest {
public:
    using ResultType = Result;

    template <MultipartFormDataBodyEncodable Body>
    MultipartFormDataRequest(const Body& body, QUrl url, QByteArray method = "POST")
        : body_([body](QByteArrayView boundary) { return body.encode(boundary); }), url_(std::move(url)),
          method_(std::move(method))
    {
    }

    const QUrl& url() const { return url_; }
    const QByteArray& method() const { return method_; }

    [[nodiscard]] HttpRequest build(const QString& token, const std::optional<QString>& organizationIdentifier,
                                    double timeoutInterval) const
    {
        HttpRequest request{url_, method_, {}, std::nullopt};
        request.timeoutInterval = timeoutInterval;
        const QByteArray boundary = newBoundary();
        request.headers.emplace_back("Authorization", bearer(token));
        request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
        if (organizationIdentifier)
            request.headers.emplace_back("OpenAI-Organization", organizationIdentifier->toUtf8());
        request.body = body_(boundary);
        return request;
    }

private:
    std::function<QByteArray(QByteArrayView)> body_;
    QUrl url_;
    QByteArray method_;
};

// What the client asks of a request description.
template <typename Request>
concept URLRequestBuildable = requires(const Request& request, const QString& token,
                                       const std::optional<QString>& organization) {
    typename Request::ResultType;
    request.build(token, organization, 60.0);
};

} // namespace quillery::ai
