// The AI actions against a fake service on this machine: what they send, what they make of the
// answers, and how a run waits, gives up and leaves the busy state.

#include "TestAIServices.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/FakeAIService.h"

#include "actions/ai/AIActionRequest.h"
#include "actions/ai/TextActionChatGPT.h"
#include "actions/ai/TextActionGenerateImage.h"
#include "actions/ai/TextActionTextToSpeech.h"
#include "ai/network/QtHttpSession.h"
#include "engine/ActionFactory.h"
#include "engine/FlagStore.h"
#include "engine/RunContext.h"
#include "engine/RunReporter.h"
#include "engine/TextActionSeq.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace quillery;
using namespace std::chrono_literals;

namespace {

// The three request paths the fake service answers; replies are set and requests looked up by
// them.
const QByteArray kChatPath = "/v1/chat/completions";
const QByteArray kImagesPath = "/v1/images/generations";
const QByteArray kSpeechPath = "/v1/audio/speech";

QByteArray chatAnswer(const QByteArray& content)
{
    // The content goes in unquoted as the JSON value, so callers pass a quoted string literal or
    // null.
    return R"({"id":"c1","object":"chat.completion","created":1,"model":"gpt-4o-2024",
               "choices":[{"index":0,"message":{"role":"assistant","content":)" + content + R"(},
               "finish_reason":"stop"}]})";
}

QByteArray errorEnvelope(const QByteArray& message)
{
    // The message goes between quotes without escaping, so it must hold no quote or backslash.
    return R"({"error":{"message":")" + message + R"(","type":"invalid_request_error","param":null,"code":"invalid_api_key"}})";
}

// The text a cancelled transport error localises to, which a cancelled run is expected to return.
QString cancelledText() { return ai::localizedDescription(ai::AIError(ai::TransportError::cancelled())); }

// Each test gets a fresh fake service, HTTP session, temporary folder and flag store. services is
// declared after service, session and folder because its initialiser uses all three; it targets
// the fake's port and keeps speech files in the folder's speech directory.
class AIActions : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Every run sees the same flags and services; a reporter is passed only where a test reads
    // what the run reported.
    RunContext context(std::shared_ptr<RunReporter> reporter = {})
    {
        return RunContext(runs, {.flags = flags,
                                 .reporter = std::move(reporter),
                                 .services = RunServices::of<AIActionServices>(services)});
    }

    QString run(TextAction& action, const QString& text) { return action.transform(text, context()); }

    // The JSON body of the last request for the path.
    QJsonObject lastBody(const QByteArray& path) const
    {
        const std::vector<test::FakeAIService::Request> requests = service.requests();
        // Walks from the newest request back, so a test looping over cases checks the body its
        // latest run sent; an empty object means no request on that path.
        for (auto request = requests.rbegin(); request != requests.rend(); ++request) {
            if (request->path == path)
                return QJsonDocument::fromJson(request->body).object();
        }
        return {};
    }

    QString speechFile() const { return folder.filePath(QStringLiteral("speech/audio.mp3")); }

    test::FakeAIService service;
    const std::shared_ptr<ai::QtHttpSession> session = std::make_shared<ai::QtHttpSession>();
    QTemporaryDir folder;
    const std::shared_ptr<test::TestAIServices> services =
        std::make_shared<test::TestAIServices>(session, service.port(), folder.filePath(QStringLiteral("speech")));
    const std::shared_ptr<MemoryFlagStore> flags = std::make_shared<MemoryFlagStore>();
    RunIdentifier runs;
};

TEST_F(AIActions, WithoutAKeyNothingIsSentAndTheBusyStateComesAndGoes)
{
    // With no key none of the three actions sends anything. Chat and image return the no-key text
    // as is, and speech prefixes it with the error marker. Each run still sets busy and clears it,
    // giving three true, false pairs.
    services->setKey(QString());
    const QString noKey = kNoAPIKeyText.toString();
    TextActionChatGPT chat;
    TextActionGenerateImage image;
    TextActionTextToSpeech speech;
    EXPECT_EQ(run(chat, QStringLiteral("some text")), noKey);
    EXPECT_EQ(run(image, QStringLiteral("some text")), noKey);
    EXPECT_EQ(run(speech, QStringLiteral("some text")), kErrorMarker.toString() + noKey);
    // Pins the no-key text at 64 UTF-16 units.
    EXPECT_EQ(noKey.size(), 64);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(services->busyHistory(), std::vector<bool>({true, false, true, false, true, false}));

    // Without any services (a run that gave none) it is the same text.
    RunIdentifier other;
    // A RunContext built from a run identifier alone carries no services.
    EXPECT_EQ(chat.transform(QStringLiteral("some text"), RunContext(other)), noKey);
}

TEST_F(AIActions, ABlankKeyIsSentAndTheServiceErrorMessageIsTheOutput)
{
    // A key of one space is not treated as missing: it goes out after "Bearer" and its space,
    // hence the two trailing spaces checked below, and the 401's own message is returned verbatim.
    services->setKey(QStringLiteral(" "));
    service.setReply(kChatPath, test::FakeAIService::Reply::json(errorEnvelope("Incorrect API key provided"), 401));
    TextActionChatGPT chat;
    EXPECT_EQ(run(chat, QStringLiteral("hello")), QStringLiteral("Incorrect API key provided"));
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests().front().header("Authorization"), QByteArray("Bearer  "));
}

TEST_F(AIActions, LogsNeverHoldTheKeyOrTheRequest)
{
    services->setKey(QStringLiteral("sk-very-secret"));
    service.setReply(kChatPath, test::FakeAIService::Reply::json(chatAnswer(R"("done")")));
    // Gathers log output while it lives: the answer's model name must appear, but not the key, the
    // input text or the prompt.
    const test::CapturedMessages messages;
    TextActionChatGPT chat;
    chat.updateOptions([](auto& options) { options.prompt = QStringLiteral("Private instruction"); });
    EXPECT_EQ(run(chat, QStringLiteral("private words")), QStringLiteral("done"));
    const QString log = messages.joined();
    EXPECT_TRUE(log.contains(u"gpt-4o-2024")) << log.toStdString();
    EXPECT_FALSE(log.contains(u"sk-very-secret"));
    EXPECT_FALSE(log.contains(u"private words"));
    EXPECT_FALSE(log.contains(u"Private instruction"));
}

TEST(AIMessages, ChatMessageTakesTheTextOnlyWhenItHasTwoCharacters)
{
    // Pins the introduction placed between prompt and text at 88 bytes of UTF-8.
    const std::string intro(TextActionChatGPT::kInputIntroduction);
    EXPECT_EQ(intro.size(), 88u);
    struct Case {
        QString prompt;
        QString text;
        std::string expected;
    };
    // The text follows the introduction only when it holds at least two user-perceived characters
    // once surrounding whitespace is ignored, yet it is sent untrimmed. " \n a \r\n" counts one
    // and is dropped, while " ab\n" counts two and is kept as is. An emoji with a skin-tone
    // modifier, or e with a combining accent, counts one.
    const std::vector<Case> cases = {
        {u"Fix"_qs, u""_qs, "Fix"},
        {u"Fix"_qs, u"a"_qs, "Fix"},
        {u"Fix"_qs, u" \n a \r\n"_qs, "Fix"},
        {u"Fix"_qs, u"ab"_qs, "Fix" + intro + "ab"},
        {u"Fix "_qs, u" ab\n"_qs, "Fix " + intro + " ab\n"},
        {u""_qs, u"abc"_qs, intro + "abc"},
        {u""_qs, u""_qs, ""},
        {u"Fix"_qs, u"👍🏽"_qs, "Fix"},
        {u"Fix"_qs, u"e\u0301"_qs, "Fix"},
        {u"Fix"_qs, u"👍🏽e\u0301"_qs, "Fix" + intro + "👍🏽e\xcc\x81"},
        // A lone surrogate has no UTF-8 form: the record stays valid with U+FFFD in its place.
        {u"Fix"_qs, u"ab"_qs + QChar(0xD800), "Fix" + intro + "ab\xef\xbf\xbd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextActionChatGPT::composeMessage(c.prompt, c.text), c.expected) << c.text.toStdString();
}

TEST(AIMessages, ImagePromptTakesEachPartOnlyWhenItHasTwoCharacters)
{
    struct Case {
        QString prompt;
        QString text;
        std::string expected;
    };
    // Each part needs two characters, and a kept text is wrapped as " '''" + text + "''''". A
    // one-character prompt such as "x" is dropped while its text stays, and " y " with "x" leaves
    // an empty prompt.
    const std::vector<Case> cases = {
        {u"A red fox"_qs, u""_qs, "A red fox"},
        {u"A red fox"_qs, u"ab"_qs, "A red fox '''ab''''"},
        {u"x"_qs, u"hello"_qs, " '''hello''''"},
        {u"x"_qs, u" y "_qs, ""},
        {u" ab "_qs, u"\nhi there\n"_qs, " ab  '''\nhi there\n''''"},
        {u"👍🏽"_qs, u"e\u0301"_qs, ""},
        {u"👍🏽👍🏽"_qs, u""_qs, "👍🏽👍🏽"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextActionGenerateImage::composePrompt(c.prompt, c.text), c.expected)
            << c.prompt.toStdString() << " / " << c.text.toStdString();
}

TEST_F(AIActions, ChatSendsOneUserMessageWithTheModelAndReadsTheAnswer)
{
    service.setReply(kChatPath, test::FakeAIService::Reply::json(chatAnswer(R"("Rewritten.")")));
    // Each model maps to its API name. The body must hold exactly messages, model and stream,
    // since keys() lists them sorted, with stream false and one user message of prompt,
    // introduction and text.
    const std::vector<std::pair<AIModelType, QString>> models = {
        {AIModelType::chatGPT4, u"gpt-4"_qs}, {AIModelType::chatGPT4o, u"gpt-4o"_qs}, {AIModelType::chatGPT35, u"gpt-3.5-turbo"_qs}};
    for (const auto& [model, name] : models) {
        TextActionChatGPT chat;
        chat.setOptions({.prompt = QStringLiteral("Shorten"), .model = model});
        EXPECT_EQ(run(chat, QStringLiteral("ab")), QStringLiteral("Rewritten."));
        const QJsonObject body = lastBody(kChatPath);
        EXPECT_EQ(body.keys(), QStringList({u"messages"_qs, u"model"_qs, u"stream"_qs}));
        EXPECT_EQ(body.value(u"model").toString(), name);
        EXPECT_EQ(body.value(u"stream"), QJsonValue(false));
        const QJsonArray messages = body.value(u"messages").toArray();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].toObject().value(u"role").toString(), u"user"_qs);
        EXPECT_EQ(messages[0].toObject().value(u"content").toString(),
                  QStringLiteral("Shorten") + QString::fromStdString(std::string(TextActionChatGPT::kInputIntroduction)) + QStringLiteral("ab"));
    }
    // A new chat action defaults to chatGPT4o.
    EXPECT_EQ(TextActionChatGPT().options().model, AIModelType::chatGPT4o);
}

TEST_F(AIActions, ChatAnswersWithoutATextGiveAnEmptyOutput)
{
    TextActionChatGPT chat;
    // An empty choices list or a null content both give an empty output, while a body that is not
    // JSON gives a non-empty failure text.
    for (const QByteArray& answer : {QByteArray(R"({"id":"c","object":"o","created":1,"model":"m","choices":[]})"),
                                     chatAnswer("null")}) {
        service.setReply(kChatPath, test::FakeAIService::Reply::json(answer));
        EXPECT_EQ(run(chat, QStringLiteral("text")), QString()) << answer.toStdString();
    }
    service.setReply(kChatPath, test::FakeAIService::Reply::json("not json"));
    EXPECT_FALSE(run(chat, QStringLiteral("text")).isEmpty());
}

TEST_F(AIActions, ImageSendsTheSizeAndGivesTheLinkThenDownloadsIt)
{
    const QString address = service.baseURL() + QStringLiteral("/files/picture.png");
    service.setReply(kImagesPath, test::FakeAIService::Reply::json(
                                      R"({"created":1,"data":[{"url":")" + address.toUtf8() + R"("}]})"));
    test::FakeAIService::Reply picture;
    picture.headers.emplace_back("Content-Type", "image/png");
    picture.body = QByteArray("\x89PNG-bytes", 10);
    service.setReply("/files/picture.png", picture);

    const std::vector<std::pair<GenerateImageResolutionType, QString>> sizes = {
        {GenerateImageResolutionType::_1024, u"1024x1024"_qs},
        {GenerateImageResolutionType::_1792_1024, u"1792x1024"_qs},
        {GenerateImageResolutionType::_1024_1792, u"1024x1792"_qs}};
    for (const auto& [resolution, size] : sizes) {
        TextActionGenerateImage image;
        image.setOptions({.prompt = QStringLiteral("A red fox"), .resolution = resolution});
        EXPECT_EQ(run(image, QString()), kImageLinkMarker.toString() + address);
        const QJsonObject body = lastBody(kImagesPath);
        EXPECT_EQ(body.keys(), QStringList({u"model"_qs, u"n"_qs, u"prompt"_qs, u"size"_qs}));
        EXPECT_EQ(body.value(u"model").toString(), u"dall-e-3"_qs);
        EXPECT_EQ(body.value(u"n").toInt(), 1);
        EXPECT_EQ(body.value(u"prompt").toString(), u"A red fox"_qs);
        EXPECT_EQ(body.value(u"size").toString(), size);
    }
    // Downloads finish after transform returns, so the test waits for all three before checking
    // each got the served bytes and three image answers were counted.
    ASSERT_TRUE(services->waitForDownloads(3));
    for (const auto& [generation, bytes] : services->downloads())
        EXPECT_EQ(bytes, picture.body) << generation;
    EXPECT_EQ(services->imageAnswers(), 3u);
}

TEST_F(AIActions, ImageAnswersWithoutAnAddressGiveTheMarkerAlone)
{
    TextActionGenerateImage image;
    // With no url in the first data entry, whether data is empty or holds only b64_json, the
    // marker comes back with nothing after it.
    for (const QByteArray& answer : {QByteArray(R"({"created":1,"data":[]})"),
                                     QByteArray(R"({"created":1,"data":[{"b64_json":"AAAA"}]})")}) {
        service.setReply(kImagesPath, test::FakeAIService::Reply::json(answer));
        EXPECT_EQ(run(image, QStringLiteral("a cat")), kImageLinkMarker.toString()) << answer.toStdString();
    }
    // A failed request gives the service's message, without a marker, and answers no image.
    const std::uint64_t answered = services->imageAnswers();
    service.setReply(kImagesPath, test::FakeAIService::Reply::json(errorEnvelope("Rejected"), 400));
    EXPECT_EQ(run(image, QStringLiteral("a cat")), QStringLiteral("Rejected"));
    EXPECT_EQ(services->imageAnswers(), answered);
}

// A request that fails ends in a text that says why, never in an empty result or the text of an
// unreadable answer; the speech step marks it, and the run takes the marker off as it names the
// step; a success names none.
TEST_F(AIActions, AFailedRequestSaysWhyAndTheRunNamesTheStep)
{
    // Expected texts when the answer carries no usable message: a 401 names the key setting, and a
    // 503 names its status. The 1500-character HTML page stands for an unreadable body; for speech
    // it is longer than audio must be but fails by its status. Ten bytes of audio fail with
    // kNoAudioText.
    const QString unauthorized =
        QStringLiteral("The AI service refused the request (401 Unauthorized): check the API key in Settings.");
    const QString unavailable = QStringLiteral("The AI service is unavailable (503).");
    const QByteArray page = "<html><body>" + QByteArray(1500, '-') + "</body></html>";
    test::FakeAIService::Reply html = test::FakeAIService::Reply::json(page, 503);
    html.headers = {{"Content-Type", "text/html"}};
    const auto chat = [] { return std::make_shared<TextActionChatGPT>(); };
    const auto image = [] { return std::make_shared<TextActionGenerateImage>(); };
    const auto speech = [] { return std::make_shared<TextActionTextToSpeech>(); };
    const struct {
        const char* name;
        std::function<TextActionPtr()> make;
        QByteArray path;
        test::FakeAIService::Reply reply;
        QString failure;
    } cases[] = {
        {"chat, 401 with an empty message", chat, kChatPath,
         test::FakeAIService::Reply::json(errorEnvelope(""), 401), unauthorized},
        {"chat, 401 with no body", chat, kChatPath, test::FakeAIService::Reply::bytes(0, 401), unauthorized},
        {"chat, 503 page", chat, kChatPath, html, unavailable},
        {"image, 401 with an empty message", image, kImagesPath,
         test::FakeAIService::Reply::json(errorEnvelope(""), 401), unauthorized},
        {"image, 503 page", image, kImagesPath, html, unavailable},
        {"speech, 401 with no body", speech, kSpeechPath, test::FakeAIService::Reply::bytes(0, 401), unauthorized},
        {"speech, 503 page longer than audio must be", speech, kSpeechPath, html, unavailable},
        {"speech, too short to be audio", speech, kSpeechPath, test::FakeAIService::Reply::bytes(10),
         TextActionTextToSpeech::kNoAudioText.toString()},
    };
    // Each case runs twice. The action alone returns the failure, with the error marker only for
    // speech. A one-step workflow named Flow returns the bare failure in text and in
    // requestFailed, placed at step 1 under the action's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.setReply(c.path, c.reply);
        const TextActionPtr action = c.make();
        auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Flow"));
        workflow->setActionsArray({action});
        EXPECT_EQ(action->transform(QStringLiteral("some text"), context()),
                  action->type() == TextActionType::textToSpeech ? kErrorMarker.toString() + c.failure : c.failure);
        const RunResult result = workflow->run(QStringLiteral("some text"), context());
        EXPECT_EQ(result.text, c.failure);
        ASSERT_TRUE(result.requestFailed);
        EXPECT_EQ(result.requestFailed->failure, c.failure);
        EXPECT_EQ(result.requestFailed->places,
                  (std::vector<LimitReached::Place>{{QStringLiteral("Flow"), 1, action->name()}}));
    }

    // No key fails the step too; an answer does not.
    services->setKey(QString());
    // The same one-step shape without a key reports the no-key text as a failed request; with a
    // key and an answer, requestFailed stays empty.
    auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Flow"));
    workflow->setActionsArray({chat()});
    const RunResult noKey = workflow->run(QStringLiteral("some text"), context());
    ASSERT_TRUE(noKey.requestFailed);
    EXPECT_EQ(noKey.requestFailed->failure, kNoAPIKeyText.toString());
    services->setKey(QStringLiteral("sk-test"));
    service.setReply(kChatPath, test::FakeAIService::Reply::json(chatAnswer(R"("done")")));
    const RunResult answered = workflow->run(QStringLiteral("some text"), context());
    EXPECT_EQ(answered.text, QStringLiteral("done"));
    EXPECT_FALSE(answered.requestFailed);
}

TEST_F(AIActions, SpeechSendsModelVoiceAndAClampedSpeed)
{
    // Speed goes out as a JSON string. The default is "1.0", and 0.1 is raised to "0.25". 0.3f
    // appears as the double its float widens to. 0, 3.5 and NaN fall back to "1.0". The prompt is
    // never sent, and the input goes untrimmed.
    service.setReply(kSpeechPath, test::FakeAIService::Reply::bytes(2000));
    struct Case {
        TextActionTextToSpeechOptions options;
        QString model;
        QString voice;
        QString speed;
    };
    const QString neverSent = QStringLiteral("never sent");
    const std::vector<Case> cases = {
        {{.prompt = neverSent}, u"tts-1-hd"_qs, u"alloy"_qs, u"1.0"_qs},
        {{.prompt = neverSent, .speechModel = AudioSpeechModelType::tts_1, .voice = AudioSpeechVoiceType::shimmer, .speed = 0},
         u"tts-1"_qs, u"shimmer"_qs, u"1.0"_qs},
        {{.prompt = neverSent, .voice = AudioSpeechVoiceType::fable, .speed = 0.1f}, u"tts-1-hd"_qs, u"fable"_qs, u"0.25"_qs},
        {{.prompt = neverSent, .voice = AudioSpeechVoiceType::nova, .speed = 0.3f},
         u"tts-1-hd"_qs, u"nova"_qs, u"0.30000001192092896"_qs},
        {{.prompt = neverSent, .speed = 3.5f}, u"tts-1-hd"_qs, u"alloy"_qs, u"1.0"_qs},
        {{.prompt = neverSent, .speed = std::numeric_limits<float>::quiet_NaN()}, u"tts-1-hd"_qs, u"alloy"_qs, u"1.0"_qs},
    };
    for (const Case& c : cases) {
        TextActionTextToSpeech speech;
        speech.setOptions(c.options);
        EXPECT_EQ(run(speech, QStringLiteral(" Say this.\n")), QString());
        const QJsonObject body = lastBody(kSpeechPath);
        EXPECT_EQ(body.value(u"model").toString(), c.model);
        EXPECT_EQ(body.value(u"voice").toString(), c.voice);
        EXPECT_EQ(body.value(u"speed").toString(), c.speed);
        EXPECT_EQ(body.value(u"input").toString(), u" Say this.\n"_qs);
        EXPECT_EQ(body.value(u"response_format").toString(), u"mp3"_qs);
        EXPECT_FALSE(QJsonDocument(body).toJson().contains("never sent"));
    }
}

TEST_F(AIActions, SpeechKeepsAudioOverTheLimitInAPrivateFileAndReportsIt)
{
    TextActionTextToSpeech speech;
    // Set beforehand so the first run, though it yields no audio, can be seen to clear it.
    speech.setOptionsChanged(true);

    // 999 bytes are refused as no audio while 1000 and 1500 below are kept, so 1000 is the
    // smallest size taken.
    service.setReply(kSpeechPath, test::FakeAIService::Reply::bytes(999));
    auto reporter = std::make_shared<RunReporter>();
    EXPECT_EQ(speech.transform(QStringLiteral("hi"), context(reporter)), kErrorMarker.toString().append(TextActionTextToSpeech::kNoAudioText));
    EXPECT_FALSE(reporter->takeSpeechAudio());
    EXPECT_FALSE(speech.optionsChanged());

    // The service's error record is no audio, however long.
    service.setReply(kSpeechPath, test::FakeAIService::Reply::json(errorEnvelope(QByteArray(1200, 'x'))));
    EXPECT_EQ(speech.transform(QStringLiteral("hi"), context(reporter)), kErrorMarker.toString().append(TextActionTextToSpeech::kNoAudioText));
    EXPECT_FALSE(reporter->takeSpeechAudio());

    // Each kept answer replaces the single speech file, is reported once through takeSpeechAudio
    // and gives an empty output.
    for (const qsizetype size : {qsizetype(1500), qsizetype(1000)}) {
        service.setReply(kSpeechPath, test::FakeAIService::Reply::bytes(size));
        EXPECT_EQ(speech.transform(QStringLiteral("hi"), context(reporter)), QString());
        const std::optional<RunReporter::SpeechAudio> reported = reporter->takeSpeechAudio();
        ASSERT_TRUE(reported);
        EXPECT_EQ(reported->audio.size(), size);
        EXPECT_EQ(reported->filePath, speechFile());
        QFile file(speechFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), reported->audio) << "the earlier file is replaced";
    }
    // The mask 0x0077 covers Qt's group and other permission bits: neither the file nor its folder
    // may grant them.
    EXPECT_EQ(QFileInfo(speechFile()).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("speech"))).permissions() & 0x0077, QFileDevice::Permissions());

    // A transport failure carries the marker.
    service.setReply(kSpeechPath, test::FakeAIService::Reply::bytes(5000));
    // A reply held past the 0.2-second timeout makes the speech step return the marker and the
    // timed-out text; release then lets the fake finish the held reply.
    services->setRequestTimeout(0.2);
    auto held = test::FakeAIService::Reply::bytes(5000);
    held.hold = true;
    service.setReply(kSpeechPath, held);
    EXPECT_EQ(speech.transform(QStringLiteral("hi"), context(reporter)), kErrorMarker.toString() + AIActionRequest::timedOutText());
    service.release();
}

TEST_F(AIActions, ALaterRunCancelsTheEarlierRequestWhileBusyHolds)
{
    auto held = test::FakeAIService::Reply::json(chatAnswer(R"("first")"));
    held.hold = true;
    service.setReply(kChatPath, held);
    TextActionChatGPT chat;
    QString firstOutput;
    // The first run waits on a held reply in another thread; the second starts only once the fake
    // has seen that request.
    std::thread first([&] { firstOutput = run(chat, QStringLiteral("one")); });
    ASSERT_TRUE(service.waitForRequests(1));

    service.setReply(kChatPath, test::FakeAIService::Reply::json(chatAnswer(R"("second")")));
    EXPECT_EQ(run(chat, QStringLiteral("two")), QStringLiteral("second"));
    first.join();
    EXPECT_EQ(firstOutput, cancelledText());

    // The cancelled first run ends while the second still holds busy, so the third entry stays
    // true and only the last run's end clears it.
    const std::vector<bool> busy = services->busyHistory();
    ASSERT_EQ(busy.size(), 4u);
    EXPECT_EQ(busy, std::vector<bool>({true, true, true, false}));
}

TEST_F(AIActions, AHeldRequestEndsByItsTimeOut)
{
    // With a 0.2-second timeout a held reply ends the run with the timed-out text.
    services->setRequestTimeout(0.2);
    auto held = test::FakeAIService::Reply::json(chatAnswer(R"("late")"));
    held.hold = true;
    service.setReply(kChatPath, held);
    TextActionChatGPT chat;
    EXPECT_EQ(run(chat, QStringLiteral("text")), AIActionRequest::timedOutText());
    service.release();
}

// A session that never completes its tasks until told, and records which were cancelled.
class LosingSession final : public ai::HttpSession {
public:
    std::unique_ptr<ai::HttpDataTask> dataTask(ai::HttpRequest, ai::HttpCompletion completion) override
    {
        auto task = std::make_unique<Task>(*this);
        std::lock_guard lock(mutex_);
        completions_.push_back(std::move(completion));
        return task;
    }
    // Does nothing, so only per-task cancel shows in cancelled().
    void cancelRunningTasks() override {}

    int cancelled() const
    {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }
    // Completes everything now, long after the run stopped waiting.
    void completeLate()
    {
        // Swaps the stored completions out under the lock and calls them after releasing it, so
        // the mutex is not held while completion code runs.
        std::vector<ai::HttpCompletion> completions;
        {
            std::lock_guard lock(mutex_);
            completions.swap(completions_);
        }
        for (ai::HttpCompletion& completion : completions)
            completion(QByteArray(chatAnswer(R"("late")")), ai::HttpResponse{200, {}}, std::nullopt);
    }

private:
    class Task final : public ai::HttpDataTask {
    public:
        explicit Task(LosingSession& session) : session_(session) {}
        void resume() override {}
        void cancel() override
        {
            std::lock_guard lock(session_.mutex_);
            ++session_.cancelled_;
        }

    private:
        LosingSession& session_;
    };

    mutable std::mutex mutex_;
    std::vector<ai::HttpCompletion> completions_;
    int cancelled_ = 0;
};

TEST_F(AIActions, ALostCompletionEndsByTheGuardAndALateOneGoesNowhere)
{
    auto losing = std::make_shared<LosingSession>();
    // With a 0.1-second timeout and a 100 ms wait margin, the run's own guard has to end the wait,
    // since this session never completes a task.
    auto lost = std::make_shared<test::TestAIServices>(losing, service.port(), folder.path());
    lost->setRequestTimeout(0.1);
    lost->setWaitMargin(100ms);
    TextActionChatGPT chat;
    const RunContext lostContext(runs, {.services = RunServices::of<AIActionServices>(lost)});
    EXPECT_EQ(chat.transform(QStringLiteral("text"), lostContext),
              AIActionRequest::timedOutText());
    // The guard cancels the task exactly once, and busy is set and cleared.
    EXPECT_EQ(losing->cancelled(), 1);
    EXPECT_EQ(lost->busyHistory(), std::vector<bool>({true, false}));
    // The completion arrives after transform has returned; the test expects only that this call
    // finishes without fault.
    losing->completeLate();
}

TEST_F(AIActions, StoredOptionsReadBackAndBadValuesKeepTheDefaults)
{
    TextActionTextToSpeech speech;
    speech.setOptions({.prompt = u"p"_qs, .speechModel = AudioSpeechModelType::tts_1, .voice = AudioSpeechVoiceType::onyx, .speed = 0.3f});
    const Dictionary stored = speech.toDictionary();
    // Speed is stored as the double 0.3, not the value the float widens to, and the id only under
    // "Id".
    EXPECT_EQ(stored.at(u"Speed"_qs), Value(0.3));
    EXPECT_EQ(stored.at(u"Id"_qs), Value(speech.id()));
    EXPECT_FALSE(stored.contains(u"id"_qs));
    // Building the action back from the stored dictionary gives equal options.
    const auto restored = std::dynamic_pointer_cast<TextActionTextToSpeech>(makeAction(TextActionType::textToSpeech, stored));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->options() == speech.options());

    const Dictionary hostile = {{u"Type"_qs, Value(qint64(46))}, {u"Speed"_qs, Value(3.5)},
                                {u"SpeechModel"_qs, Value(qint64(2))}, {u"Voice"_qs, Value(qint64(6))},
                                {u"Prompt"_qs, Value(qint64(5))}};
    const auto read = std::dynamic_pointer_cast<TextActionTextToSpeech>(makeAction(TextActionType::textToSpeech, hostile));
    ASSERT_TRUE(read);
    // These stored values read back as tts_1_hd, alloy and an empty prompt, while speed 3.5 is
    // kept as read, though a run sends 1.0 for it.
    EXPECT_EQ(read->options().speed, 3.5f);
    EXPECT_EQ(read->options().speechModel, AudioSpeechModelType::tts_1_hd);
    EXPECT_EQ(read->options().voice, AudioSpeechVoiceType::alloy);
    EXPECT_EQ(read->options().prompt, QString());

    // A speed no single-precision number holds keeps the default, so that the workflow still
    // writes as JSON (an infinity would make it unexportable).
    for (const double speed : {1e300, -1e39, std::numeric_limits<double>::infinity(), std::nan("")}) {
        const Dictionary outOfRange{{u"Type"_qs, Value(qint64(46))}, {u"Speed"_qs, Value(speed)}};
        const auto workflow = TextActionSeq::fromDictionary({{u"Actions"_qs, ValueList{outOfRange}}});
        const auto action = std::dynamic_pointer_cast<TextActionTextToSpeech>(workflow->actionsArray().front());
        ASSERT_TRUE(action) << speed;
        EXPECT_EQ(action->options().speed, 1.0f) << speed;
        EXPECT_TRUE(TextActionSeq::fromJSONString(workflow->toJSONString())) << speed;
    }

    // A new action carries the kind's "new" badge until a run reports it cleared.
    TextActionChatGPT chat;
    EXPECT_TRUE(chat.isNew());
}

} // namespace
