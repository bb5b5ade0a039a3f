#pragma once

// The client of the AI web service: one operation per endpoint, each sending one request through
// an HTTP session and handing the decoded answer, or an AIError, to its completion.
//
// Operations may be called from any thread and return at once. The completion runs once, on the
// session's thread; only a request that cannot be built (a URL refused by isAllowedRequestURL, a
// body that cannot be written) completes at once on the calling thread, with nothing sent.
// Completions hold nothing of the client, which may go before they run.

#include "ai/client/AIError.h"
#include "ai/client/ArrayWithThreadSafety.h"
#include "ai/client/AsyncResults.h"
#include "ai/client/HttpSession.h"
#include "ai/client/Publishers.h"
#include "ai/client/Requests.h"
#include "ai/model/AudioSpeech.h"
#include "ai/model/AudioTranscription.h"
#include "ai/model/ChatQuery.h"
#include "ai/model/ChatResult.h"
#include "ai/model/ChatStreamResult.h"
#include "ai/model/Completions.h"
#include "ai/model/Edits.h"
#include "ai/model/Embeddings.h"
#include "ai/model/ImageEdits.h"
#include "ai/model/Images.h"
#include "ai/model/Models.h"
#include "ai/model/Moderations.h"

#include <QString>
#include <QUrl>

#include <future>
#include <memory>
#include <optional>
#include <string_view>

namespace quillery::ai {

// The model names the service knows, as the requests spell them.
namespace models {
inline constexpr std::string_view gpt4_turbo_preview = "gpt-4-turbo-preview";
inline constexpr std::string_view gpt4_vision_preview = "gpt-4-vision-preview";
inline constexpr std::string_view gpt4_0125_preview = "gpt-4-0125-preview";
inline constexpr std::string_view gpt4_1106_preview = "gpt-4-1106-preview";
inline constexpr std::string_view gpt4 = "gpt-4";
inline constexpr std::string_view gpt4_o = "gpt-4o";
inline constexpr std::string_view gpt4_0613 = "gpt-4-0613";
inline constexpr std::string_view gpt4_0314 = "gpt-4-0314";
inline constexpr std::string_view gpt4_32k = "gpt-4-32k";
inline constexpr std::string_view gpt4_32k_0613 = "gpt-4-32k-0613";
inline constexpr std::string_view gpt4_32k_0314 = "gpt-4-32k-0314";
inline constexpr std::string_view gpt3_5Turbo = "gpt-3.5-turbo";
inline constexpr std::string_view gpt3_5Turbo_0125 = "gpt-3.5-turbo-0125";
inline constexpr std::string_view gpt3_5Turbo_1106 = "gpt-3.5-turbo-1106";
inline constexpr std::string_view gpt3_5Turbo_0613 = "gpt-3.5-turbo-0613";
inline constexpr std::string_view gpt3_5Turbo_0301 = "gpt-3.5-turbo-0301";
inline constexpr std::string_view gpt3_5Turbo_16k = "gpt-3.5-turbo-16k";
inline constexpr std::string_view gpt3_5Turbo_16k_0613 = "gpt-3.5-turbo-16k-0613";

inline constexpr std::string_view gpt3_5TurboInstruct = "gpt-3.5-turbo-instruct";
inline constexpr std::string_view textDavinci_002 = "text-davinci-002";
inline constexpr std::string_view textCurie = "text-curie-001";
inline constexpr std::string_view textBabbage = "text-babbage-001";
inline constexpr std::string_view textAda = "text-ada-001";
inline constexpr std::string_view textDavinci_001 = "text-davinci-001";
inline constexpr std::string_view codeDavinciEdit_001 = "code-davinci-edit-001";

inline constexpr std::string_view tts_1 = "tts-1";
inline constexpr std::string_view tts_1_hd = "tts-1-hd";

inline constexpr std::string_view whisper_1 = "whisper-1";

inline constexpr std::string_view dall_e_2 = "dall-e-2";
inline constexpr std::string_view dall_e_3 = "dall-e-3";

inline constexpr std::string_view davinci = "davinci";
inline constexpr std::string_view curie = "curie";
inline constexpr std::string_view babbage = "babbage";
inline constexpr std::string_view ada = "ada";

inline constexpr std::string_view textEmbeddingAda = "text-embedding-ada-002";
inline constexpr std::string_view textSearchAda = "text-search-ada-doc-001";
inline constexpr std::string_view textSearchBabbageDoc = "text-search-babbage-doc-001";
inline constexpr std::string_view textSearchBabbageQuery001 = "text-search-babbage-query-001";
inline constexpr std::string_view textEmbedding3 = "text-embedding-3-small";
inline constexpr std::string_view textEmbedding3Large = "text-embedding-3-large";

inline constexpr std::string_view textModerationStable = "text-moderation-stable";
inline constexpr std::string_view textModerationLatest = "text-moderation-latest";
inline constexpr std::string_view textModeration = "text-moderation-007";
} // namespace models

// The end of a streamed operation: the error it ended with, or none.
using StreamCompletion = std::function<void(std::optional<AIError> error)>;

// The service's operations.
class AIClientProtocol {
public:
    virtual ~AIClientProtocol() = default;

    virtual void completions(const CompletionsQuery& query, ResultCompletion<CompletionsResult> completion) = 0;
    // The answer as it comes: onResult once per event (a record, or an event that could not be read
    // or the service's error; the stream goes on), then completion once. A request that cannot be
    // built calls only completion. Sent with "stream" set; callbacks run on the session's thread.
    virtual void completionsStream(const CompletionsQuery& query, ResultCompletion<CompletionsResult> onResult,
                                   StreamCompletion completion = {}) = 0;
    virtual void images(const ImagesQuery& query, ResultCompletion<ImagesResult> completion) = 0;
    virtual void imageEdits(const ImageEditsQuery& query, ResultCompletion<ImagesResult> completion) = 0;
    virtual void imageVariations(const ImageVariationsQuery& query, ResultCompletion<ImagesResult> completion) = 0;
    virtual void embeddings(const EmbeddingsQuery& query, ResultCompletion<EmbeddingsResult> completion) = 0;
    // Sends the query as it is, "stream" included.
    virtual void chats(const ChatQuery& query, ResultCompletion<ChatResult> completion) = 0;
    virtual void chatsStream(const ChatQuery& query, ResultCompletion<ChatStreamResult> onResult,
                             StreamCompletion completion = {}) = 0;
    virtual void edits(const EditsQuery& query, ResultCompletion<EditsResult> completion) = 0;
    virtual void model(const ModelQuery& query, ResultCompletion<ModelResult> completion) = 0;
    virtual void models(ResultCompletion<ModelsResult> completion) = 0;
    virtual void moderations(const ModerationsQuery& query, ResultCompletion<ModerationsResult> completion) = 0;
    // The answer's bytes as they come, whatever they hold.
    virtual void audioCreateSpeech(const AudioSpeechQuery& query, ResultCompletion<AudioSpeechResult> completion) = 0;
    virtual void audioTranscriptions(const AudioTranscriptionQuery& query,
                                     ResultCompletion<AudioTranscriptionResult> completion) = 0;
    virtual void audioTranslations(const AudioTranslationQuery& query,
                                   ResultCompletion<AudioTranslationResult> completion) = 0;

    // Awaitable forms: the future of the answer (get() throws AIException for a failure); no
    // cancellation reaches the request.

    [[nodiscard]] std::future<CompletionsResult> completionsAsync(const CompletionsQuery& query);
    [[nodiscard]] std::future<ImagesResult> imagesAsync(const ImagesQuery& query);
    [[nodiscard]] std::future<ImagesResult> imageEditsAsync(const ImageEditsQuery& query);
    [[nodiscard]] std::future<ImagesResult> imageVariationsAsync(const ImageVariationsQuery& query);
    [[nodiscard]] std::future<EmbeddingsResult> embeddingsAsync(const EmbeddingsQuery& query);
    [[nodiscard]] std::future<ChatResult> chatsAsync(const ChatQuery& query);
    [[nodiscard]] std::future<EditsResult> editsAsync(const EditsQuery& query);
    [[nodiscard]] std::future<ModelResult> modelAsync(const ModelQuery& query);
    [[nodiscard]] std::future<ModelsResult> modelsAsync();
    [[nodiscard]] std::future<ModerationsResult> moderationsAsync(const ModerationsQuery& query);
    [[nodiscard]] std::future<AudioSpeechResult> audioCreateSpeechAsync(const AudioSpeechQuery& query);
    [[nodiscard]] std::future<AudioTranscriptionResult> audioTranscriptionsAsync(const AudioTranscriptionQuery& query);
    [[nodiscard]] std::future<AudioTranslationResult> audioTranslationsAsync(const AudioTranslationQuery& query);
    // The records as they come; the first failure ends the stream with it.
    [[nodiscard]] AsyncResultStream<CompletionsResult> completionsStreamAsync(const CompletionsQuery& query);
    [[nodiscard]] AsyncResultStream<ChatStreamResult> chatsStreamAsync(const ChatQuery& query);

    // Publisher forms: the request is sent now; see OneShotPublisher and StreamPublisher.

    [[nodiscard]] OneShotPublisher<CompletionsResult> completionsPublisher(const CompletionsQuery& query);
    [[nodiscard]] OneShotPublisher<ImagesResult> imagesPublisher(const ImagesQuery& query);
    [[nodiscard]] OneShotPublisher<ImagesResult> imageEditsPublisher(const ImageEditsQuery& query);
    [[nodiscard]] OneShotPublisher<ImagesResult> imageVariationsPublisher(const ImageVariationsQuery& query);
    [[nodiscard]] OneShotPublisher<EmbeddingsResult> embeddingsPublisher(const EmbeddingsQuery& query);
    [[nodiscard]] OneShotPublisher<ChatResult> chatsPublisher(const ChatQuery& query);
    [[nodiscard]] OneShotPublisher<EditsResult> editsPublisher(const EditsQuery& query);
    [[nodiscard]] OneShotPublisher<ModelResult> modelPublisher(const ModelQuery& query);
    [[nodiscard]] OneShotPublisher<ModelsResult> modelsPublisher();
    [[nodiscard]] OneShotPublisher<ModerationsResult> moderationsPublisher(const ModerationsQuery& query);
    [[nodiscard]] OneShotPublisher<AudioSpeechResult> audioCreateSpeechPublisher(const AudioSpeechQuery& query);
    [[nodiscard]] OneShotPublisher<AudioTranscriptionResult> audioTranscriptionsPublisher(const AudioTranscriptionQuery& query);
    [[nodiscard]] OneShotPublisher<AudioTranslationResult> audioTranslationsPublisher(const AudioTranslationQuery& query);
    [[nodiscard]] StreamPublisher<CompletionsResult> completionsStreamPublisher(const CompletionsQuery& query);
    [[nodiscard]] StreamPublisher<ChatStreamResult> chatsStreamPublisher(const ChatQuery& query);
};

class AIClient final : public AIClientProtocol {
public:
    struct Configuration {
        // The service's API host.
        static constexpr std::string_view kDefaultHost = "api.openai.com";

        // Never logged.
        QString token;
        std::optional<QString> organizationIdentifier;
        QString host = QString::fromLatin1(kDefaultHost);
        int port = 443;
        QString scheme = QStringLiteral("https");
        // Seconds.
        double timeoutInterval = 60;
        // Why no request may be sent: every operation fails at once with this error.
        std::optional<TransportError> refusal;

        // The actions' configuration: the service's host with this key and time-out. The
        // environment variable QUILLERY_AI_BASE_URL (http://127.0.0.1:PORT) points it at a fake
        // service on this machine instead; any other value there is refused with a warning, and
        // every request then fails rather than go to the real service with the key.
        [[nodiscard]] static Configuration forService(QString token, double timeoutInterval);
    };

    AIClient(Configuration configuration, std::shared_ptr<HttpSession> session);
    // With the shared session.
    explicit AIClient(Configuration configuration);
    // The service's host with this key, the shared session.
    explicit AIClient(const QString& apiToken);

    const Configuration& configuration() const { return configuration_; }

    // The streams started and not yet ended; a stream keeps running when the client goes.
    using StreamingSessions = ArrayWithThreadSafety<std::shared_ptr<void>>;
    const StreamingSessions& streamingSessions() const { return *streamingSessions_; }

    // The URL of an endpoint path ("/v1/..."), the port always written out and the path
    // percent-encoded where it must be; nothing when no URL can be made, isAllowedRequestURL
    // refuses it or the configuration has a refusal.
    [[nodiscard]] std::optional<QUrl> makeURL(const QString& path) const;

    // The decoded record, whatever the status; else the error envelope the service sent, when it
    // has a message or the status is a success; else, for a status outside 200-299, that status;
    // else the record's decoding error. A transport error comes first, then a missing body.
    template <typename Result>
    static void handleJSONResponse(const std::optional<QByteArray>& data, const std::optional<HttpResponse>& response,
                                   const std::optional<TransportError>& error,
                                   const ResultCompletion<Result>& completion)
    {
        if (error)
            return completion(AIError(*error));
        if (!data)
            return completion(AIError(AIClientError::emptyData));
        DecodeResult<Result> record = decode<Result>(QByteArrayView(*data));
        if (record)
            return completion(std::move(record).value());
        DecodeResult<APIErrorResponse> envelope = decode<APIErrorResponse>(QByteArrayView(*data));
        if (envelope && hasMessage(envelope->error))
            return completion(AIError(std::move(envelope).value()));
        // An empty body, a web page or an error without a message: the status tells more.
        if (response && !isSuccessStatus(response->statusCode))
            return completion(AIError(HTTPStatusError{response->statusCode}));
        if (envelope)
            return completion(AIError(std::move(envelope).value()));
        completion(AIError(record.error()));
    }

    // Any body of a successful answer is the audio, even a JSON error body: nothing is decoded. An
    // answer with a status outside 200-299 is no audio: the service's error when its body is one
    // with a message, else that status.
    static void handleSpeechResponse(std::optional<QByteArray> data, const std::optional<HttpResponse>&,
                                     const std::optional<TransportError>& error,
                                     const ResultCompletion<AudioSpeechResult>& completion);

    void completions(const CompletionsQuery& query, ResultCompletion<CompletionsResult> completion) override;
    void completionsStream(const CompletionsQuery& query, ResultCompletion<CompletionsResult> onResult,
                           StreamCompletion completion = {}) override;
    void images(const ImagesQuery& query, ResultCompletion<ImagesResult> completion) override;
    void imageEdits(const ImageEditsQuery& query, ResultCompletion<ImagesResult> completion) override;
    void imageVariations(const ImageVariationsQuery& query, ResultCompletion<ImagesResult> completion) override;
    void embeddings(const EmbeddingsQuery& query, ResultCompletion<EmbeddingsResult> completion) override;
    void chats(const ChatQuery& query, ResultCompletion<ChatResult> completion) override;
    void chatsStream(const ChatQuery& query, ResultCompletion<ChatStreamResult> onResult,
                     StreamCompletion completion = {}) override;
    void edits(const EditsQuery& query, ResultCompletion<EditsResult> completion) override;
    void model(const ModelQuery& query, ResultCompletion<ModelResult> completion) override;
    void models(ResultCompletion<ModelsResult> completion) override;
    void moderations(const ModerationsQuery& query, ResultCompletion<ModerationsResult> completion) override;
    void audioCreateSpeech(const AudioSpeechQuery& query, ResultCompletion<AudioSpeechResult> completion) override;
    void audioTranscriptions(const AudioTranscriptionQuery& query,
                             ResultCompletion<AudioTranscriptionResult> completion) override;
    void audioTranslations(const AudioTranslationQuery& query,
                           ResultCompletion<AudioTranslationResult> completion) override;

private:
    // The built request, or the failure that ends the operation at once.
    template <URLRequestBuildable Request>
    std::optional<HttpRequest> build(const Request& request, const std::function<void(AIError)>& fail) const;

    template <typename Request>
    void performRequest(const Request& request, ResultCompletion<typename Request::ResultType> completion) const;
    void performSpeechRequest(const JSONRequest<AudioSpeechResult>& request,
                              ResultCompletion<AudioSpeechResult> completion) const;
    void send(HttpRequest request, HttpCompletion completion) const;
    template <typename Result>
    void performStreamingRequest(const JSONRequest<Result>& request, ResultCompletion<Result> onResult,
                                 StreamCompletion completion) const;
    static void removeStreamingSession(StreamingSessions& sessions, const void* session);

    template <typename Result, typename Query>
    void postJSON(const Query& query, QStringView path, ResultCompletion<Result> completion) const;
    template <typename Result, typename Query>
    void postForm(const Query& query, QStringView path, ResultCompletion<Result> completion) const;
    template <typename Result>
    void get(const QString& path, ResultCompletion<Result> completion) const;

    std::shared_ptr<HttpSession> session_;
    const Configuration configuration_;
    // Shared so that a stream's end can tell whether the client is still there.
    const std::shared_ptr<StreamingSessions> streamingSessions_ = std::make_shared<StreamingSessions>();
};

} // namespace quillery::ai
