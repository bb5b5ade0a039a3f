/*
 * Sends requests to a fixed set of /v1 endpoints and hands each decoded result or error to the
 * caller's completion. A Configuration carries the token, timeout and the scheme, host and port;
 * forService() can point it at a loopback base URL taken from the environment or record a refusal
 * instead. Each endpoint method builds a URL with makeURL(), wraps it in a JSON or multipart
 * request, and passes it through build() and send() to a response handler. Streaming requests get
 * their own session, kept in the shared streamingSessions_ list from just before it starts until
 * its end removes it.
 */
#include "ai/client/AIClient.h"

#include "ai/client/StreamingSession.h"

#include "base/Logging.h"

namespace quillery::ai {

namespace {

// Only the token is set; every other field keeps the default that Configuration declares.
AIClient::Configuration defaultConfiguration(const QString& token)
{
    AIClient::Configuration configuration;
    configuration.token = token;
    return configuration;
}

} // namespace

AIClient::Configuration AIClient::Configuration::forService(QString token, double timeoutInterval)
{
    Configuration configuration = defaultConfiguration(token);
    configuration.timeoutInterval = timeoutInterval;

    const QString baseURL = qEnvironmentVariable("QUILLERY_AI_BASE_URL");
    if (baseURL.isEmpty())
        return configuration;
    const QUrl url(baseURL, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // isValid() is checked first, so scheme and host are only trusted on an address that parsed.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || !isLoopbackHost(url.host())) {
        qCWarning(lcAi) << "QUILLERY_AI_BASE_URL refused: it must name 127.0.0.1, ::1 or localhost";
        // The refusal is kept rather than thrown: makeURL() then yields nothing, and build() fails
        // every request with this error.
        configuration.refusal = TransportError{
            TransportError::Kind::unsupportedURL,
            QStringLiteral("QUILLERY_AI_BASE_URL is refused: it must be an http or https address on 127.0.0.1, ::1 or localhost.")};
        return configuration;
    }
    configuration.scheme = scheme;
    configuration.host = url.host();
    configuration.port = url.port(scheme == u"http" ? 80 : 443);
    return configuration;
}

// The session may be null; send() answers every request with a cancelled error until one is
// present.
AIClient::AIClient(Configuration configuration, std::shared_ptr<HttpSession> session)
    : session_(std::move(session)), configuration_(std::move(configuration))
{
}

AIClient::AIClient(Configuration configuration) : AIClient(std::move(configuration), sharedHttpSession()) {}

AIClient::AIClient(const QString& apiToken) : AIClient(defaultConfiguration(apiToken)) {}

// Nothing when the configuration holds a refusal or isAllowedRequestURL() rejects the result;
// callers turn nothing into an empty URL.
std::optional<QUrl> AIClient::makeURL(const QString& path) const
{
    if (configuration_.refusal)
        return std::nullopt;
    QUrl url;
    url.setScheme(configuration_.scheme);
    url.setHost(configuration_.host);
    url.setPort(configuration_.port);
    // Decoded: every character of the path is taken as itself and encoded where it must be.
    url.setPath(path, QUrl::DecodedMode);
    if (!isAllowedRequestURL(url))
        return std::nullopt;
    return url;
}

// Checks run in order: a transport error, then missing data, then a non-success status. A response
// that is absent while data is present counts as success, and the bytes are passed on as they
// came.
void AIClient::handleSpeechResponse(std::optional<QByteArray> data, const std::optional<HttpResponse>& response,
                                    const std::optional<TransportError>& error,
                                    const ResultCompletion<AudioSpeechResult>& completion)
{
    if (error)
        return completion(AIError(*error));
    if (!data)
        return completion(AIError(AIClientError::emptyData));
    if (response && !isSuccessStatus(response->statusCode)) {
        // A refusal or an error page would otherwise be kept, and played, as the speech.
        DecodeResult<APIErrorResponse> envelope = decode<APIErrorResponse>(QByteArrayView(*data));
        // An error body is only used when it parses and carries a message; otherwise the bare
        // status code is reported.
        if (envelope && hasMessage(envelope->error))
            return completion(AIError(std::move(envelope).value()));
        return completion(AIError(HTTPStatusError{response->statusCode}));
    }
    completion(AudioSpeechResult{std::move(*data)});
}

// An empty URL stands for one makeURL() refused, so the recorded refusal is preferred over the
// generic unsupported-URL error. Request::build() may return the request itself or a value holding
// a request or an error, and the if constexpr branch handles both.
template <URLRequestBuildable Request>
std::optional<HttpRequest> AIClient::build(const Request& request, const std::function<void(AIError)>& fail) const
{
    if (request.url().isEmpty()) {
        fail(configuration_.refusal.value_or(TransportError::unsupportedURL()));
        return std::nullopt;
    }
    auto built = request.build(configuration_.token, configuration_.organizationIdentifier,
                               configuration_.timeoutInterval);
    if constexpr (std::same_as<decltype(built), HttpRequest>) {
        return built;
    } else {
        if (!built) {
            fail(built.error());
            return std::nullopt;
        }
        return std::move(built).value();
    }
}

// Every request is answered exactly once through completion, by the session or here.
void AIClient::send(HttpRequest request, HttpCompletion completion) const
{
    if (!session_) {
        // Only before the program installed its session: fail rather than never answer.
        completion(std::nullopt, std::nullopt, TransportError::cancelled());
        return;
    }
    // The task is started at once; its completion runs when the response or an error arrives.
    session_->dataTask(std::move(request), std::move(completion))->resume();
}

// The fail callback captures completion by reference and is only called inside build(), before
// completion is moved into the send callback, so a failed build answers through the same
// completion and returns.
template <typename Request>
void AIClient::performRequest(const Request& request, ResultCompletion<typename Request::ResultType> completion) const
{
    using Result = typename Request::ResultType;
    std::optional<HttpRequest> built = build(request, [&completion](AIError error) { completion(std::move(error)); });
    if (!built)
        return;
    send(std::move(*built), [completion = std::move(completion)](std::optional<QByteArray> data,
                                                                 std::optional<HttpResponse> response,
                                                                 std::optional<TransportError> error) {
        handleJSONResponse<Result>(data, response, error, completion);
    });
}

void AIClient::performSpeechRequest(const JSONRequest<AudioSpeechResult>& request,
                                    ResultCompletion<AudioSpeechResult> completion) const
{
    std::optional<HttpRequest> built = build(request, [&completion](AIError error) { completion(std::move(error)); });
    if (!built)
        return;
    send(std::move(*built), [completion = std::move(completion)](std::optional<QByteArray> data,
                                                                 std::optional<HttpResponse> response,
                                                                 std::optional<TransportError> error) {
        handleSpeechResponse(std::move(data), response, error, completion);
    });
}

// completion is optional here: a failed build or the stream's end only reports when it is set.
// Each record and each processing error go to onResult, which may therefore be called many times.
template <typename Result>
void AIClient::performStreamingRequest(const JSONRequest<Result>& request, ResultCompletion<Result> onResult,
                                       StreamCompletion completion) const
{
    std::optional<HttpRequest> built = build(request, [&completion](AIError error) {
        if (completion)
            completion(std::move(error));
    });
    if (!built)
        return;
    auto session = std::make_shared<StreamingSession<Result>>(std::move(*built), session_);
    session->onReceiveContent = [onResult](StreamingSession<Result>&, Result record) { onResult(std::move(record)); };
    session->onProcessingError = [onResult](StreamingSession<Result>&, AIError error) { onResult(std::move(error)); };
    // The list is captured weakly because it holds the session, whose callback this is; a strong
    // capture would make the list and its sessions own each other.
    session->onComplete = [sessions = std::weak_ptr(streamingSessions_), completion = std::move(completion)](
                              StreamingSession<Result>& ended, std::optional<TransportError> error) {
        if (const std::shared_ptr<StreamingSessions> list = sessions.lock())
            removeStreamingSession(*list, &ended);
        if (completion)
            completion(error ? std::optional<AIError>(std::move(*error)) : std::nullopt);
    };
    // Listed before it starts, so that an end coming at once finds it.
    streamingSessions_->append(session);
    session->start();
}

// Sessions are matched by address, since the list keeps them as untyped shared pointers.
void AIClient::removeStreamingSession(StreamingSessions& sessions, const void* session)
{
    sessions.removeAll([session](const std::shared_ptr<void>& listed) { return listed.get() == session; });
}

// An unusable URL is left empty; build() turns it into the unsupported-URL failure.
template <typename Result, typename Query>
void AIClient::postJSON(const Query& query, QStringView path, ResultCompletion<Result> completion) const
{
    // The same path serves every JSON endpoint; a refused URL reaches build() as an empty one and
    // fails there.
    performRequest(JSONRequest<Result>(query, makeURL(path.toString()).value_or(QUrl()), "POST"), std::move(completion));
}

template <typename Result, typename Query>
void AIClient::postForm(const Query& query, QStringView path, ResultCompletion<Result> completion) const
{
    performRequest(MultipartFormDataRequest<Result>(query, makeURL(path.toString()).value_or(QUrl()), "POST"),
                   std::move(completion));
}

template <typename Result>
void AIClient::get(const QString& path, ResultCompletion<Result> completion) const
{
    performRequest(JSONRequest<Result>(makeURL(path).value_or(QUrl()), "GET"), std::move(completion));
}

void AIClient::completions(const CompletionsQuery& query, ResultCompletion<CompletionsResult> completion)
{
    postJSON(query, u"/v1/completions", std::move(completion));
}

void AIClient::completionsStream(const CompletionsQuery& query, ResultCompletion<CompletionsResult> onResult,
                                 StreamCompletion completion)
{
    // The URL is built here rather than through postJSON() because streaming goes through
    // performStreamingRequest(); an unusable URL is still left empty for build() to refuse.
    performStreamingRequest(JSONRequest<CompletionsResult>(query.streamingCopy(),
                                                           makeURL(QStringLiteral("/v1/completions")).value_or(QUrl()), "POST"),
                            std::move(onResult), std::move(completion));
}

void AIClient::images(const ImagesQuery& query, ResultCompletion<ImagesResult> completion)
{
    postJSON(query, u"/v1/images/generations", std::move(completion));
}

void AIClient::imageEdits(const ImageEditsQuery& query, ResultCompletion<ImagesResult> completion)
{
    postForm(query, u"/v1/images/edits", std::move(completion));
}

void AIClient::imageVariations(const ImageVariationsQuery& query, ResultCompletion<ImagesResult> completion)
{
    postForm(query, u"/v1/images/variations", std::move(completion));
}

void AIClient::embeddings(const EmbeddingsQuery& query, ResultCompletion<EmbeddingsResult> completion)
{
    postJSON(query, u"/v1/embeddings", std::move(completion));
}

void AIClient::chats(const ChatQuery& query, ResultCompletion<ChatResult> completion)
{
    postJSON(query, u"/v1/chat/completions", std::move(completion));
}

void AIClient::chatsStream(const ChatQuery& query, ResultCompletion<ChatStreamResult> onResult,
                           StreamCompletion completion)
{
    performStreamingRequest(JSONRequest<ChatStreamResult>(query.streamingCopy(),
                                                          makeURL(QStringLiteral("/v1/chat/completions")).value_or(QUrl()),
                                                          "POST"),
                            std::move(onResult), std::move(completion));
}

void AIClient::edits(const EditsQuery& query, ResultCompletion<EditsResult> completion)
{
    postJSON(query, u"/v1/edits", std::move(completion));
}

void AIClient::model(const ModelQuery& query, ResultCompletion<ModelResult> completion)
{
    get(QStringLiteral("/v1/models/") + QString::fromStdString(query.model), std::move(completion));
}

void AIClient::models(ResultCompletion<ModelsResult> completion)
{
    get(QStringLiteral("/v1/models"), std::move(completion));
}

void AIClient::moderations(const ModerationsQuery& query, ResultCompletion<ModerationsResult> completion)
{
    postJSON(query, u"/v1/moderations", std::move(completion));
}

void AIClient::audioCreateSpeech(const AudioSpeechQuery& query, ResultCompletion<AudioSpeechResult> completion)
{
    // Speech goes through performSpeechRequest() so that a successful body is kept as audio bytes
    // rather than decoded as JSON.
    performSpeechRequest(JSONRequest<AudioSpeechResult>(query, makeURL(QStringLiteral("/v1/audio/speech")).value_or(QUrl()), "POST"),
                         std::move(completion));
}

void AIClient::audioTranscriptions(const AudioTranscriptionQuery& query,
                                   ResultCompletion<AudioTranscriptionResult> completion)
{
    // Transcriptions and translations are sent as multipart forms, since their queries carry the
    // audio itself.
    postForm(query, u"/v1/audio/transcriptions", std::move(completion));
}

void AIClient::audioTranslations(const AudioTranslationQuery& query,
                                 ResultCompletion<AudioTranslationResult> completion)
{
    postForm(query, u"/v1/audio/translations", std::move(completion));
}

} // namespace quillery::ai
