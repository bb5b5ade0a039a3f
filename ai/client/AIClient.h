#pragma once

// The client of the AI web service: one operation per endpoint, each sending one request through
// an HTTP session and handing the decoded answer, or an AIError, to its completion.
//
// Operations may be called from any thread and return at once. The completion runs once, on the
// session's thread; only a request that cannot be built (a URL refused by isAllowedRequestURL, a
// body that cannot be written) completes at once on the calling thread, with nothing sent.
// Completions hold nothing of the client, which may go before they run.

#include "ai/client/AIError.h"
#include "ai/client/HttpSession.h"
#include "ai/client/Requests.h"
#include "ai/model/AudioSpeech.h"
#include "ai/model/AudioTranscription.h"
#include "ai/model/ChatQuery.h"
#include "ai/model/ChatResult.h"
#include "ai/model/Completions.h"
#include "ai/model/Edits.h"
#include "ai/model/Embeddings.h"
#include "ai/model/ImageEdits.h"
#include "ai/model/Images.h"
#include "ai/model/Models.h"
#include "ai/model/Moderations.h"

#include <QString>
#include <QUrl>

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

// The service's operations.
class AIClientProtocol {
public:
    virtual ~AIClientProtocol() = default;

    virtual void completions(const CompletionsQuery& query, ResultCompletion<CompletionsResult> completion) = 0;
    virtual void images(const ImagesQuery& query, ResultCompletion<ImagesResult> completion) = 0;
    virtual void imageEdits(const ImageEditsQuery& query, ResultCompletion<ImagesResult> completion) = 0;
    virtual void imageVariations(const ImageVariationsQuery& query, ResultCompletion<ImagesResult> completion) = 0;
    virtual void embeddings(const EmbeddingsQuery& query, ResultCompletion<EmbeddingsResult> completion) = 0;
    // Sends the query as it is, "stream" included.
    virtual void chats(const ChatQuery& query, ResultCompletion<ChatResult> completion) = 0;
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

        // The actions' configuration: the service's host with this key and time-out. The
        // environment variable QUILLERY_AI_BASE_URL (http://127.0.0.1:PORT) points it at a fake
        // service on this machine instead; any other host there is ignored with a warning, so the
        // key cannot be sent elsewhere that way.
        [[nodiscard]] static Configuration forService(QString token, double timeoutInterval);
    };

    AIClient(Configuration configuration, std::shared_ptr<HttpSession> session);
    // With the shared session.
    explicit AIClient(Configuration configuration);
    // The service's host with this key, the shared session.
    explicit AIClient(const QString& apiToken);

    const Configuration& configuration() const { return configuration_; }

    // The URL of an endpoint path ("/v1/..."), the port always written out and the path
    // percent-encoded where it must be; nothing when no URL can be made or isAllowedRequestURL
    // refuses it.
    [[nodiscard]] std::optional<QUrl> makeURL(const QString& path) const;

    // The decoded record; else the error envelope the service sent; else the record's decoding
    // error. A transport error comes first, then a missing body; the status is never consulted.
    template <typename Result>
    static void handleJSONResponse(const std::optional<QByteArray>& data, const std::optional<HttpResponse>&,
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
        if (envelope)
            return completion(AIError(std::move(envelope).value()));
        completion(AIError(record.error()));
    }

    // Any body is the audio, even a JSON error body: nothing is decoded.
    static void handleSpeechResponse(std::optional<QByteArray> data, const std::optional<HttpResponse>&,
                                     const std::optional<TransportError>& error,
                                     const ResultCompletion<AudioSpeechResult>& completion);

    void completions(const CompletionsQuery& query, ResultCompletion<CompletionsResult> completion) override;
    void images(const ImagesQuery& query, ResultCompletion<ImagesResult> completion) override;
    void imageEdits(const ImageEditsQuery& query, ResultCompletion<ImagesResult> completion) override;
    void imageVariations(const ImageVariationsQuery& query, ResultCompletion<ImagesResult> completion) override;
    void embeddings(const EmbeddingsQuery& query, ResultCompletion<EmbeddingsResult> completion) override;
    void chats(const ChatQuery& query, ResultCompletion<ChatResult> completion) override;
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

    template <typename Result, typename Query>
    void postJSON(const Query& query, QStringView path, ResultCompletion<Result> completion) const;
    template <typename Result, typename Query>
    void postForm(const Query& query, QStringView path, ResultCompletion<Result> completion) const;
    template <typename Result>
    void get(const QString& path, ResultCompletion<Result> completion) const;

    std::shared_ptr<HttpSession> session_;
    const Configuration configuration_;
};

} // namespace quillery::ai
