/*
 * Tests AIClient end to end against FakeAIService, with every client's URL pointed at the fake's
 * host, port and scheme and every request carried by one shared QtHttpSession. Each test starts an
 * operation, waits on a Completions collector that records which thread each callback ran on, then
 * inspects the results and what the fake recorded. fake.requests() lists requests in arrival
 * order, so tests that compare it with a case table wait for each call before starting the next.
 * The tests cover headers and paths, error mapping, requests that fail before sending, log
 * contents and base-URL overrides. They also cover streams (order, cancellation, shutdown, size
 * limit, time-out, lifetime) and the awaitable and publisher forms.
 */
#include "ClientTestSupport.h"

#include "ai/client/AIClient.h"
#include "ai/client/StreamEventReader.h"
#include "ai/network/QtHttpSession.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/FakeAIService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillery::ai {
namespace {

using test::Completions;
using test::FakeAIService;

// The names of the request's headers, in the order sent, among those that the client sets.
std::vector<QByteArray> clientHeaderNames(const FakeAIService::Request& request)
{
    // Names are kept in the order of request.headers and filtered to the three the client sets, so
    // headers the transport adds on its own cannot disturb the order check.
    std::vector<QByteArray> names;
    for (const auto& [name, value] : request.headers) {
        // Lowercased because header names match without regard to case, so "Content-Type" and
        // "content-type" count as the same header.
        const QByteArray lower = name.toLower();
        if (lower == "content-type" || lower == "authorization" || lower == "openai-organization")
            names.push_back(lower);
    }
    return names;
}

// Each test gets a fresh fake service and a fresh session, so recorded requests and running tasks
// never carry over between tests.
class AIClientTest : public testing::Test {
protected:
    // Builds a configuration aimed at the fake: host, port and scheme come from its base URL, so
    // the client talks to the local fake and not to the default service host.
    AIClient::Configuration configuration(QString token = QStringLiteral("sk-test"),
                                          std::optional<QString> organization = std::nullopt) const
    {
        const QUrl base(fake.baseURL());
        return AIClient::Configuration{std::move(token), std::move(organization), base.host(), base.port(),
                                       base.scheme(), 120, std::nullopt};
    }
    // Every client made here shares the fixture's session, so session->cancelRunningTasks() or
    // shutDown() reaches all of them.
    AIClient client(QString token = QStringLiteral("sk-test"), std::optional<QString> organization = std::nullopt) const
    {
        return AIClient(configuration(std::move(token), std::move(organization)), session);
    }

    // Members are destroyed in reverse order, so the session is torn down while the fake is still
    // alive.
    FakeAIService fake;
    std::shared_ptr<QtHttpSession> session = std::make_shared<QtHttpSession>();
};

// Sends a models call for three token and organization combinations and checks the exact header
// values and their order on the wire.
TEST_F(AIClientTest, JSONHeadersInOrderOnTheWire)
{
    // The second case has an empty token and an organization that is present but empty. It expects
    // "Bearer " and still expects the organization header, because that header follows from the
    // optional being set, not from its text.
    const struct {
        const char* token;
        std::optional<QString> organization;
        QByteArray authorization;
    } cases[] = {
        {"sk-a", std::nullopt, "Bearer sk-a"},
        {"", QStringLiteral(""), "Bearer "},
        {"sk-b", QStringLiteral("org-1"), "Bearer sk-b"},
    };
    // Waiting for each completion before the next call keeps requests[i] paired with cases[i].
    for (const auto& c : cases) {
        Completions<Result<ModelsResult>> completions;
        client(QString::fromLatin1(c.token), c.organization).models(completions.callback());
        ASSERT_TRUE(completions.waitFor(1));
    }
    const std::vector<FakeAIService::Request> requests = fake.requests();
    // Exactly one request per case: no retries and no extra requests.
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const FakeAIService::Request& request = requests[i];
        const auto& c = cases[i];
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/v1/models");
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Authorization"), c.authorization);
        // Content-Type is expected even on this GET with an empty body.
        std::vector<QByteArray> expectedOrder{"content-type", "authorization"};
        if (c.organization) {
            expectedOrder.push_back("openai-organization");
            EXPECT_EQ(request.header("OpenAI-Organization"), c.organization->toUtf8());
        }
        EXPECT_EQ(clientHeaderNames(request), expectedOrder) << i;
    }
}

// Walks every operation once and checks the HTTP method, the path and the body format: JSON or
// multipart.
TEST_F(AIClientTest, EveryOperationSendsItsMethodAndPath)
{
    using Send = std::function<void(AIClient&, Completions<bool>&)>;
    // Wraps a collector in a callback that takes any result type and ignores it, so one Send
    // signature fits every operation; only the arrival of a completion matters here.
    const auto done = [](Completions<bool>& completions) {
        return [&completions](const auto&) { completions.add(true); };
    };
    ChatQuery chat;
    chat.model = "gpt-4";
    chat.messages.push_back(*ChatCompletionMessageParam::make(ChatRole::user, "hi"));
    // multipart marks the operations that upload a file and must send a form-data body.
    const struct {
        const char* method;
        const char* path;
        bool multipart;
        Send send;
    } cases[] = {
        {"POST", "/v1/completions", false, [&](AIClient& c, auto& r) { c.completions({.model = "m"}, done(r)); }},
        {"POST", "/v1/images/generations", false, [&](AIClient& c, auto& r) { c.images({.prompt = "p"}, done(r)); }},
        {"POST", "/v1/images/edits", true, [&](AIClient& c, auto& r) { c.imageEdits({.image = "png"}, done(r)); }},
        {"POST", "/v1/images/variations", true, [&](AIClient& c, auto& r) { c.imageVariations({.image = "png"}, done(r)); }},
        {"POST", "/v1/embeddings", false, [&](AIClient& c, auto& r) { c.embeddings({.model = "m"}, done(r)); }},
        {"POST", "/v1/chat/completions", false, [&](AIClient& c, auto& r) { c.chats(chat, done(r)); }},
        {"POST", "/v1/edits", false, [&](AIClient& c, auto& r) { c.edits({.model = "m"}, done(r)); }},
        {"GET", "/v1/models/ft:gpt%20x%25", false, [&](AIClient& c, auto& r) { c.model({"ft:gpt x%"}, done(r)); }},
        {"GET", "/v1/models", false, [&](AIClient& c, auto& r) { c.models(done(r)); }},
        {"POST", "/v1/moderations", false, [&](AIClient& c, auto& r) { c.moderations({.input = "i"}, done(r)); }},
        {"POST", "/v1/audio/speech", false,
         [&](AIClient& c, auto& r) { c.audioCreateSpeech(AudioSpeechQuery("tts-1", "hi", AudioSpeechVoice::nova), done(r)); }},
        {"POST", "/v1/audio/transcriptions", true,
         [&](AIClient& c, auto& r) { c.audioTranscriptions({.file = "mp3", .model = "whisper-1"}, done(r)); }},
        {"POST", "/v1/audio/translations", true,
         [&](AIClient& c, auto& r) { c.audioTranslations({.file = "mp3", .model = "whisper-1"}, done(r)); }},
    };
    // One client serves all operations; each waits for its completion before the next so the
    // request order matches the table.
    AIClient ai = client();
    for (const auto& c : cases) {
        Completions<bool> completions;
        c.send(ai, completions);
        ASSERT_TRUE(completions.waitFor(1)) << c.path;
    }
    const std::vector<FakeAIService::Request> requests = fake.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, cases[i].method) << cases[i].path;
        // Paths are compared as received, so the model case checks escaping: "ft:gpt x%" must
        // arrive as "ft:gpt%20x%25", with the space as %20, the percent sign as %25 and the colon
        // left as is.
        EXPECT_EQ(requests[i].path, cases[i].path);
        const QByteArray contentType = requests[i].header("Content-Type");
        if (cases[i].multipart) {
            EXPECT_TRUE(contentType.startsWith("multipart/form-data; boundary=")) << cases[i].path;
            // The boundary is everything after the first '='. For "multipart/form-data;
            // boundary=XYZ" it is "XYZ", and the body must end with the closing delimiter
            // "--XYZ--\r\n".
            const QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
            EXPECT_TRUE(requests[i].body.endsWith("--" + boundary + "--\r\n")) << cases[i].path;
        } else {
            EXPECT_EQ(contentType, "application/json") << cases[i].path;
        }
    }
    // The query goes as given: a chat query that does not stream says so.
    EXPECT_TRUE(requests[5].body.contains(R"("stream":false)"));
}

// Shows that the reply body, not the HTTP status, decides between a result and an error, and which
// error type each body becomes.
TEST_F(AIClientTest, ServiceAnswersBecomeResultsOrTypedErrors)
{
    // A 401 with a structured error body plus an extra header; the same reply is used for models
    // and for speech.
    FakeAIService::Reply unauthorized = FakeAIService::Reply::json(
        R"({"error":{"message":"Incorrect API key provided.","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})",
        401);
    unauthorized.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"api\"");
    fake.setReply("/v1/models", unauthorized);
    // An empty body where a model is expected must become a DecodingError, not an empty result.
    fake.setReply("/v1/models/empty", FakeAIService::Reply::json(""));
    // A valid model body with status 500 must still decode as success.
    fake.setReply("/v1/models/good", FakeAIService::Reply::json(R"({"id":"good","created":1,"object":"model","owned_by":"me"})", 500));
    // Speech normally returns raw audio bytes; this checks that an error body is read as an error
    // and not handed back as audio.
    fake.setReply("/v1/audio/speech", unauthorized);
    AIClient ai = client();

    Completions<Result<ModelsResult>> models;
    ai.models(models.callback());
    const auto rejected = models.single();
    ASSERT_FALSE(rejected.value);
    ASSERT_TRUE(std::holds_alternative<APIErrorResponse>(rejected.value.error()));
    // The readable text of an APIErrorResponse is the service's message field.
    EXPECT_EQ(localizedDescription(rejected.value.error()), "Incorrect API key provided.");
    // The completion runs off the test thread.
    EXPECT_NE(rejected.thread, std::this_thread::get_id());

    Completions<Result<ModelResult>> empty;
    ai.model({"empty"}, empty.callback());
    const auto emptyCall = empty.single();
    ASSERT_FALSE(emptyCall.value);
    EXPECT_TRUE(std::holds_alternative<DecodingError>(emptyCall.value.error()));

    // The body decides, not the status.
    Completions<Result<ModelResult>> good;
    ai.model({"good"}, good.callback());
    const auto goodCall = good.single();
    ASSERT_TRUE(goodCall.value);
    EXPECT_EQ(goodCall.value->ownedBy, "me");

    // A refusal is no audio.
    Completions<Result<AudioSpeechResult>> speech;
    ai.audioCreateSpeech(AudioSpeechQuery("tts-1", "hi", AudioSpeechVoice::alloy), speech.callback());
    const auto speechCall = speech.single();
    ASSERT_FALSE(speechCall.value);
    EXPECT_EQ(localizedDescription(speechCall.value.error()), "Incorrect API key provided.");
}

// Requests that cannot be built or may not be sent must fail inside the call and leave nothing on
// the wire.
TEST_F(AIClientTest, RequestsThatCannotBeBuiltFailAtOnceAndSendNothing)
{
    ChatQuery unwritable;
    unwritable.model = "gpt-4";
    // NaN has no JSON form, so encoding the query fails.
    unwritable.temperature = std::numeric_limits<double>::quiet_NaN();
    std::optional<Result<ChatResult>> encodingFailure;
    client().chats(unwritable, [&](Result<ChatResult> result) { encodingFailure.emplace(std::move(result)); });
    // A plain optional without waiting works only because the failure is delivered synchronously;
    // an asynchronous delivery would leave it empty here.
    ASSERT_TRUE(encodingFailure); // before chats() returned, on this thread
    ASSERT_FALSE(*encodingFailure);
    EXPECT_TRUE(std::holds_alternative<EncodingError>(encodingFailure->error()));

    // The key never goes in the clear to another machine.
    AIClient::Configuration clear = configuration();
    clear.host = QStringLiteral("api.example.com");
    std::optional<Result<ModelsResult>> refused;
    AIClient(clear, session).models([&](Result<ModelsResult> result) { refused.emplace(std::move(result)); });
    ASSERT_TRUE(refused);
    ASSERT_FALSE(*refused);
    EXPECT_EQ(localizedDescription(refused->error()), "unsupported URL");

    // A normal call afterwards is the only request the fake sees, which shows the encoding failure
    // sent nothing.
    Completions<Result<ModelsResult>> sent;
    client().models(sent.callback());
    ASSERT_TRUE(sent.waitFor(1));
    const std::vector<FakeAIService::Request> requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().path, "/v1/models");
}

// The AIClient is destroyed before its reply arrives, and the completion must still come with the
// decoded result.
TEST_F(AIClientTest, TheClientMayGoBeforeItsAnswers)
{
    FakeAIService::Reply slow = FakeAIService::Reply::json(R"({"data":[],"object":"list"})");
    // The 100 ms delay makes sure the temporary client is gone before the reply arrives.
    slow.delay = std::chrono::milliseconds(100);
    fake.setReply("/v1/models", slow);
    Completions<Result<ModelsResult>> completions;
    {
        // The temporary AIClient dies at the end of this statement while its request is still in
        // flight.
        AIClient(configuration(), session).models(completions.callback());
    }
    const auto call = completions.single();
    ASSERT_TRUE(call.value);
    EXPECT_EQ(call.value->object, "list");
}

// Runs a chat with a secret key, organization and message text and checks that none of them appear
// in the captured log output.
TEST_F(AIClientTest, LogsNeverHoldTheKey)
{
    const QString key = QStringLiteral("sk-very-secret-key");
    // Created before the call so every message logged during the request is captured.
    const test::CapturedMessages messages;
    Completions<Result<ChatResult>> completions;
    ChatQuery chat;
    chat.model = "gpt-4";
    chat.messages.push_back(*ChatCompletionMessageParam::make(ChatRole::user, "private words"));
    client(key, QStringLiteral("org-secret")).chats(chat, completions.callback());
    ASSERT_TRUE(completions.waitFor(1));
    const QString log = messages.joined();
    // Proves the request was logged at all, so the negative checks below cannot pass just because
    // nothing was logged.
    EXPECT_TRUE(log.contains(u"/v1/chat/completions")) << log.toStdString();
    EXPECT_FALSE(log.contains(key));
    EXPECT_FALSE(log.contains(u"org-secret"));
    EXPECT_FALSE(log.contains(u"private words"));
}

// A session that must never be asked for a request; one that is asked completes as cancelled.
class NoRequestsSession final : public HttpSession {
public:
    // Any request is a test failure, but a task is still returned so the caller's flow keeps
    // going; resuming it completes with no body, no response and a cancelled error.
    std::unique_ptr<HttpDataTask> dataTask(HttpRequest request, HttpCompletion completion) override
    {
        ADD_FAILURE() << "request made for " << request.url.toString().toStdString();
        return std::make_unique<CancelledTask>(std::move(completion));
    }
    // Nothing is ever started, so there is nothing to cancel.
    void cancelRunningTasks() override {}

private:
    // Holds the completion until resume() so that the cancellation is delivered when the caller
    // starts the task, as for a real task.
    class CancelledTask final : public HttpDataTask {
    public:
        explicit CancelledTask(HttpCompletion completion) : completion_(std::move(completion)) {}
        void resume() override { completion_(std::nullopt, std::nullopt, TransportError::cancelled()); }

    private:
        HttpCompletion completion_;
    };
};

// Checks the URL a client builds: the port is always explicit, and the base-URL environment
// override is accepted only for loopback addresses.
TEST(AIClientURL, PortIsAlwaysWrittenAndForServiceTakesOnlyALoopbackOverride)
{
    // The single-argument constructor uses the default host over https, writes port 443 even
    // though it is the scheme default, and has a timeout of 60.
    const AIClient defaults(QStringLiteral("k"));
    EXPECT_EQ(defaults.makeURL(QStringLiteral("/v1/chat/completions"))->toString(),
              "https://api.openai.com:443/v1/chat/completions");
    EXPECT_EQ(defaults.configuration().timeoutInterval, 60);

    // A refused variable sends nothing anywhere: not to the real service with the key either.
    const struct {
        const char* variable;
        // The refused cases are a non-loopback host over http or https, a non-http scheme on
        // loopback, and a value without a scheme.
        const char* url; // nullptr: refused
    } cases[] = {
        {nullptr, "https://api.openai.com:443/v1/models"},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/v1/models"},
        {"http://[::1]:9", "http://[::1]:9/v1/models"},
        {"http://example.com:8123", nullptr},
        {"https://example.com", nullptr},
        {"ftp://127.0.0.1:21", nullptr},
        {"127.0.0.1:8123", nullptr},
    };
    // The variable is set just before forService() and unset right after, so it cannot leak into
    // later cases or other tests.
    for (const auto& c : cases) {
        const char* name = c.variable ? c.variable : "unset";
        if (c.variable)
            qputenv("QUILLERY_AI_BASE_URL", c.variable);
        else
            qunsetenv("QUILLERY_AI_BASE_URL");
        // The capture starts before forService() so its warning is counted: a refused value must
        // log a warning, while an accepted or unset one must log none.
        const test::CapturedMessages messages;
        const AIClient::Configuration configuration = AIClient::Configuration::forService(QStringLiteral("k"), 180);
        qunsetenv("QUILLERY_AI_BASE_URL");
        EXPECT_EQ(configuration.timeoutInterval, 180);
        EXPECT_EQ(messages.warningCount() > 0, !c.url) << name;
        // NoRequestsSession fails the test if a refused configuration still tries to send
        // anything, including to the default host with the key.
        AIClient client(configuration, std::make_shared<NoRequestsSession>());
        const std::optional<QUrl> url = client.makeURL(QStringLiteral("/v1/models"));
        // Accepted values only need the right URL; the refusal checks below are for refused
        // values.
        if (c.url) {
            EXPECT_EQ(url.value_or(QUrl()).toString(), c.url) << name;
            continue;
        }
        EXPECT_FALSE(url) << name;
        // Both a one-shot call and a stream must end immediately with unsupportedURL, and the
        // error text must name the refused variable.
        for (int operation = 0; operation < 2; ++operation) {
            Completions<std::optional<AIError>> ends;
            if (operation == 0)
                client.models([&ends](Result<ModelsResult> result) { ends.add(result ? std::nullopt : std::optional(result.error())); });
            else
                client.chatsStream(ChatQuery{}, [](Result<ChatStreamResult>) { ADD_FAILURE(); }, ends.callback());
            // Checked without waiting, so the end must have arrived synchronously inside the call.
            ASSERT_EQ(ends.calls().size(), 1u) << name; // at once, on this thread
            const std::optional<AIError> error = ends.calls()[0].value;
            ASSERT_TRUE(error && std::holds_alternative<TransportError>(*error)) << name;
            EXPECT_EQ(std::get<TransportError>(*error).kind, TransportError::Kind::unsupportedURL);
            EXPECT_TRUE(localizedDescription(*error).startsWith(u"QUILLERY_AI_BASE_URL is refused")) << name;
        }
    }
}

// Builds one chat chunk with the text spliced in raw, not escaped, so content must not contain
// quotes or backslashes. chatChunk("Hel") gives a chunk whose first choice has delta content
// "Hel".
QByteArray chatChunk(const char* content)
{
    return QByteArray(R"({"id":"c","object":"chat.completion.chunk","created":1,"model":"m","choices":[{"index":0,"delta":{"content":")") +
           content + R"("}}]})";
}

// "data: EVENT\n\n" per event, each sent and flushed on its own.
FakeAIService::Reply chatStream(std::vector<QByteArray> events, std::chrono::milliseconds interval = std::chrono::milliseconds(5))
{
    // Frames each payload as a server-sent event: the "data: " prefix and a blank line ending the
    // event.
    for (QByteArray& event : events)
        event = "data: " + event + "\n\n";
    return FakeAIService::Reply::stream(std::move(events), interval);
}

// What a stream delivered: the content of each record, or "error" for a failure.
struct StreamRecorder {
    // One entry per delivered record, in arrival order.
    Completions<std::string> results;
    // The end calls: nullopt for a normal end, the error otherwise. Tests expect exactly one.
    Completions<std::optional<AIError>> ends;

    ResultCompletion<ChatStreamResult> onResult()
    {
        return [this](Result<ChatStreamResult> result) {
            // A success records the first choice's delta content, or "" if it has none. A failure
            // records the literal "error", so error records show up in place in contents().
            results.add(result ? result->choices.at(0).delta.content.value_or("") : std::string("error"));
        };
    }
    StreamCompletion completion() { return ends.callback(); }

    // Copies the recorded values in order so they can be compared with one vector.
    std::vector<std::string> contents() const
    {
        std::vector<std::string> contents;
        for (const auto& call : results.calls())
            contents.push_back(call.value);
        return contents;
    }
};

// Only a model is set; the fake answers regardless of the messages.
ChatQuery helloQuery()
{
    ChatQuery query;
    query.model = "gpt-4";
    return query;
}

// After the first record the test calls cancelRunningTasks(), yet the stream still delivers all
// records and ends normally, so that call does not stop streams.
TEST_F(AIClientTest, StreamDeliversEventsInOrderThenOneCompletionAndOutlivesCancelAll)
{
    // The "oops" event is valid JSON but not a chunk, so it becomes an error record without ending
    // the stream. "[DONE]" ends it and yields no record.
    fake.setReply("/v1/chat/completions",
                  chatStream({chatChunk("Hel"), chatChunk("lo"), "{\"oops\":1}", chatChunk("!"), "[DONE]"},
                             std::chrono::milliseconds(40)));
    StreamRecorder recorder;
    AIClient streaming = client();
    streaming.chatsStream(helloQuery(), recorder.onResult(), recorder.completion());
    ASSERT_TRUE(recorder.results.waitFor(1));
    session->cancelRunningTasks();

    const auto end = recorder.ends.single();
    EXPECT_FALSE(end.value.has_value());
    // The failed decode sits in its place between "lo" and "!", which shows per-event failures do
    // not stop delivery.
    EXPECT_EQ(recorder.contents(), (std::vector<std::string>{"Hel", "lo", "error", "!"}));
    EXPECT_NE(end.thread, std::this_thread::get_id());
    // The ended stream has been removed from the client's list of running streams.
    EXPECT_EQ(streaming.streamingSessions().size(), 0u);
    const std::vector<FakeAIService::Request> requests = fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The streaming call sets "stream":true in the body it sends.
    EXPECT_TRUE(requests[0].body.contains("\"stream\":true"));
}

// Unlike cancelRunningTasks(), shutDown() ends a running stream, and it does so once with a
// cancelled error.
TEST_F(AIClientTest, ShutDownEndsARunningStreamOnceAsCancelled)
{
    fake.setReply("/v1/chat/completions",
                  chatStream({chatChunk("a"), chatChunk("b"), chatChunk("c")}, std::chrono::milliseconds(300)));
    StreamRecorder recorder;
    AIClient streaming = client();
    streaming.chatsStream(helloQuery(), recorder.onResult(), recorder.completion());
    ASSERT_TRUE(recorder.results.waitFor(1));

    session->shutDown();
    const auto end = recorder.ends.single();
    ASSERT_TRUE(end.value.has_value());
    EXPECT_EQ(*end.value, AIError(TransportError::cancelled()));
    EXPECT_EQ(streaming.streamingSessions().size(), 0u);

    // Nothing arrives after the end, although the service goes on sending.
    const std::size_t delivered = recorder.results.calls().size();
    // The two remaining events would arrive over about 600 ms, so an 800 ms wait with no new
    // record shows nothing is delivered after the end.
    EXPECT_FALSE(recorder.results.waitFor(delivered + 1, std::chrono::milliseconds(800)));
    // A second end call would break the once-only rule.
    EXPECT_FALSE(recorder.ends.waitFor(2, std::chrono::milliseconds(100)));
}

TEST_F(AIClientTest, AnEventPastTheLimitEndsTheStreamAsTooLarge)
{
    // The content alone is kMaxEventLength bytes, so the whole event, with its JSON wrapper, is
    // over the limit.
    const QByteArray huge = chatChunk(QByteArray(StreamEventReader::kMaxEventLength, 'x').constData());
    fake.setReply("/v1/chat/completions", chatStream({chatChunk("a"), huge, chatChunk("never")}));
    StreamRecorder recorder;
    client().chatsStream(helloQuery(), recorder.onResult(), recorder.completion());
    const auto end = recorder.ends.single();
    ASSERT_TRUE(end.value.has_value());
    EXPECT_EQ(*end.value, AIError(TransportError::tooLarge()));
    EXPECT_EQ(localizedDescription(*end.value), "The answer is too large.");
    // The record before the oversized event is delivered, and nothing after it is.
    EXPECT_EQ(recorder.contents(), std::vector<std::string>{"a"});
}

// No event for the time-out ends a stream, whether nothing comes or only blank lines trickle in.
TEST_F(AIClientTest, AStreamWithoutEventsTimesOut)
{
    // In "silent" the second event comes 600 ms after the first. In "blank lines", 60 newlines
    // arrive every 50 ms for about 3 s; each comes well within the time-out but none forms an
    // event, so bytes alone must not keep the stream alive.
    const std::pair<const char*, FakeAIService::Reply> cases[] = {
        {"silent", chatStream({chatChunk("a"), chatChunk("late")}, std::chrono::milliseconds(600))},
        {"blank lines", FakeAIService::Reply::stream(std::vector<QByteArray>(60, "\n"), std::chrono::milliseconds(50))},
    };
    for (const auto& [name, reply] : cases) {
        fake.setReply("/v1/chat/completions", reply);
        AIClient::Configuration quick = configuration();
        // 0.3 lies below the 600 ms gap of the silent case but above the 50 ms between blank
        // lines.
        quick.timeoutInterval = 0.3;
        StreamRecorder recorder;
        // A temporary client; the stream keeps running after it is destroyed.
        AIClient(quick, session).chatsStream(helloQuery(), recorder.onResult(), recorder.completion());
        const auto end = recorder.ends.single();
        ASSERT_TRUE(end.value.has_value()) << name;
        EXPECT_EQ(*end.value, AIError(TransportError::timedOut())) << name;
    }
}

// The client is destroyed right after starting a stream, and the stream still delivers both
// records and ends normally.
TEST_F(AIClientTest, StreamOutlivesItsClient)
{
    fake.setReply("/v1/chat/completions", chatStream({chatChunk("a"), chatChunk("b")}, std::chrono::milliseconds(30)));
    StreamRecorder recorder;
    {
        AIClient released = client();
        released.chatsStream(helloQuery(), recorder.onResult(), recorder.completion());
    }
    EXPECT_FALSE(recorder.ends.single().value.has_value());
    EXPECT_EQ(recorder.contents(), (std::vector<std::string>{"a", "b"}));
}

// A stream whose query cannot be encoded must report only through its completion, synchronously,
// and never register or send.
TEST_F(AIClientTest, StreamThatCannotBeBuiltCallsOnlyItsCompletion)
{
    ChatQuery unwritable = helloQuery();
    unwritable.temperature = std::numeric_limits<double>::quiet_NaN();
    StreamRecorder recorder;
    AIClient streaming = client();
    streaming.chatsStream(unwritable, recorder.onResult(), recorder.completion());
    // Read without waiting: the EncodingError came synchronously inside chatsStream().
    ASSERT_EQ(recorder.ends.calls().size(), 1u); // at once, on this thread
    ASSERT_TRUE(recorder.ends.calls()[0].value);
    EXPECT_TRUE(std::holds_alternative<EncodingError>(*recorder.ends.calls()[0].value));

    // Without a completion the failure is not reported anywhere, not even as a record, so results
    // stay empty and ends keeps its single entry.
    streaming.chatsStream(unwritable, recorder.onResult());
    EXPECT_TRUE(recorder.results.calls().empty());
    EXPECT_EQ(recorder.ends.calls().size(), 1u);
    EXPECT_EQ(streaming.streamingSessions().size(), 0u);
    // Neither attempt reached the fake.
    EXPECT_TRUE(fake.requests().empty());
}

// Two streams on one client end at different times, and each end removes only its own entry from
// the list.
TEST_F(AIClientTest, OnlyTheEndedStreamLeavesTheList)
{
    fake.setReply("/v1/chat/completions", chatStream({chatChunk("fast")}, std::chrono::milliseconds(100)));
    // A single "[DONE]" sent after 600 ms keeps the completions stream open well past the 100 ms
    // chat stream.
    fake.setReply("/v1/completions", FakeAIService::Reply::stream({"data: [DONE]\n\n"}, std::chrono::milliseconds(600)));
    AIClient streaming = client();
    Completions<std::optional<AIError>> slowEnd;
    CompletionsQuery slow;
    slow.model = "gpt-3.5-turbo-instruct";
    streaming.completionsStream(slow, [](Result<CompletionsResult>) {}, slowEnd.callback());
    StreamRecorder fast;
    streaming.chatsStream(helloQuery(), fast.onResult(), fast.completion());
    // Both streams are registered as soon as they are started, before any event.
    EXPECT_EQ(streaming.streamingSessions().size(), 2u);

    // After the fast stream's end only the slow one remains; this relies on 600 ms being longer
    // than 100 ms.
    fast.ends.single();
    EXPECT_EQ(streaming.streamingSessions().size(), 1u);
    slowEnd.single();
    EXPECT_EQ(streaming.streamingSessions().size(), 0u);
}

// r1, an event that reads as nothing, r3, the end.
const std::vector<QByteArray> kMixedStream = {chatChunk("r1"), "{\"oops\":1}", chatChunk("r3"), "[DONE]"};

// The awaitable forms hand out the records received before a failure, then throw that failure as
// an AIException with the same error.
TEST_F(AIClientTest, AwaitableFormsYieldBufferedRecordsThenThrowTheFailureUnchanged)
{
    fake.setReply("/v1/chat/completions", chatStream(kMixedStream));
    // Iterating the stream yields records until the first failure, which is thrown; so "r3",
    // coming after the bad event, is never reached.
    AsyncResultStream<ChatStreamResult> stream = client().chatsStreamAsync(helloQuery());
    std::vector<std::string> contents;
    try {
        for (const ChatStreamResult& record : stream)
            contents.push_back(record.choices.at(0).delta.content.value_or(""));
        // Reached only if the loop finished without throwing.
        ADD_FAILURE() << "no failure";
    } catch (const AIException& exception) {
        EXPECT_TRUE(std::holds_alternative<DecodingError>(exception.error()));
    }
    EXPECT_EQ(contents, std::vector<std::string>{"r1"});

    fake.setReply("/v1/models", FakeAIService::Reply::json(R"({"error":{"message":"bad key","type":"auth"}})", 401));
    std::future<ModelsResult> models = client().modelsAsync();
    try {
        models.get();
        ADD_FAILURE() << "no failure";
    } catch (const AIException& exception) {
        // The exception carries the decoded error body unchanged, and what() is its message text.
        EXPECT_EQ(exception.error(), AIError(APIErrorResponse{APIError{"bad key", "auth"}}));
        EXPECT_STREQ(exception.what(), "bad key");
    }

    // A completion dropped without a call breaks the promise instead of hanging.
    std::future<int> dropped = awaitResult<int>("dropped()", [](ResultCompletion<int>) {});
    EXPECT_THROW(dropped.get(), std::future_error);
}

TEST_F(AIClientTest, ConsumerCancelEndsTheAwaitableStreamWithoutError)
{
    fake.setReply("/v1/chat/completions", chatStream({chatChunk("a"), chatChunk("b"), chatChunk("c")}, std::chrono::milliseconds(50)));
    AsyncResultStream<ChatStreamResult> stream = client().chatsStreamAsync(helloQuery());
    // next() returns true once a record arrives; after cancel() it returns false, ending the
    // stream without throwing.
    ASSERT_TRUE(stream.next());
    stream.cancel();
    EXPECT_FALSE(stream.next());
}

// A publisher passes every outcome to a subscriber, error records included, then one end, and
// keeps that end for later subscribers.
TEST_F(AIClientTest, StreamPublisherSendsEveryOutcomeThenAStickyCompletion)
{
    fake.setReply("/v1/chat/completions", chatStream(kMixedStream, std::chrono::milliseconds(50)));
    StreamPublisher<ChatStreamResult> publisher = client().chatsStreamPublisher(helloQuery());
    StreamRecorder early;
    // Unlike the awaitable form, the decoding failure reaches the subscriber as an outcome and
    // delivery continues.
    Subscription subscription = publisher.subscribe(
        [&early](const Result<ChatStreamResult>& result) { early.onResult()(result); },
        [&early](const std::optional<AIError>& error) { early.ends.add(error); });
    EXPECT_FALSE(early.ends.single().value);
    // The "error" entry between r1 and r3 shows the failure did not end the stream.
    EXPECT_EQ(early.contents(), (std::vector<std::string>{"r1", "error", "r3"}));

    Completions<std::optional<AIError>> late;
    // A subscriber that arrives after the end gets no records, only the kept completion.
    Subscription lateSubscription = publisher.subscribe([](const Result<ChatStreamResult>&) { ADD_FAILURE(); },
                                                        late.callback());
    EXPECT_EQ(late.calls().size(), 1u); // at once, on this thread

    ChatQuery unwritable = helloQuery();
    unwritable.temperature = std::numeric_limits<double>::quiet_NaN();
    Completions<std::optional<AIError>> failed;
    Subscription failedSubscription =
        client().chatsStreamPublisher(unwritable).subscribe([](const Result<ChatStreamResult>&) {}, failed.callback());
    ASSERT_EQ(failed.calls().size(), 1u);
    EXPECT_TRUE(failed.calls()[0].value && std::holds_alternative<EncodingError>(*failed.calls()[0].value));
}

TEST_F(AIClientTest, OneShotPublisherSendsOneRequestForAllItsSubscribers)
{
    FakeAIService::Reply held = FakeAIService::Reply::json(R"({"data":[],"object":"list"})");
    // hold keeps the fake from answering until release(), so both subscribers are in place before
    // the reply.
    held.hold = true;
    fake.setReply("/v1/models", held);
    OneShotPublisher<ModelsResult> publisher = client().modelsPublisher();
    Completions<bool> first;
    Completions<bool> second;
    Subscription one = publisher.subscribe([&first](const Result<ModelsResult>& result) { first.add(bool(result)); });
    Subscription two = publisher.subscribe([&second](const Result<ModelsResult>& result) { second.add(bool(result)); });
    // Two subscribers but only one request.
    ASSERT_TRUE(fake.waitForRequests(1));
    fake.release();
    EXPECT_TRUE(first.single().value);
    EXPECT_TRUE(second.single().value);

    Completions<bool> late;
    Subscription three = publisher.subscribe([&late](const Result<ModelsResult>& result) { late.add(bool(result)); });
    // A later subscriber gets the stored outcome synchronously, and no second request is made.
    EXPECT_EQ(late.calls().size(), 1u); // the kept outcome, at once
    EXPECT_EQ(fake.requests().size(), 1u);
}

} // namespace
} // namespace quillery::ai
