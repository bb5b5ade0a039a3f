#include "AppTestSupport.h"

#include "app/AppAIServices.h"
#include "app/Preferences.h"
#include "engine/RunReporter.h"

using namespace quillery;
using namespace quillery::test;

namespace {

using AIServicesInApp = AppTest;

TEST_F(AIServicesInApp, BusyHoldsWhileAnyRequestIsOpenAndOnlyTheNewestImageLands)
{
    AppAIServices services(secrets, &manager.runs());
    EXPECT_EQ(services.apiKey(), QString());
    secrets->setSecret(Preferences::kApiKeyKey.toString(), QStringLiteral(" "));
    EXPECT_EQ(services.apiKey(), QStringLiteral(" "));

    services.webRequestStarted();
    services.webRequestStarted();
    services.webRequestEnded();
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager.runs().loadingWebResults()) << "an earlier request's end hid a later one";
    services.webRequestEnded();
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager.runs().loadingWebResults());

    manager.runs().setImageData(QByteArrayLiteral("shown"));
    const std::optional<std::uint64_t> first = services.imageAnswered();
    const std::optional<std::uint64_t> second = services.imageAnswered();
    ASSERT_TRUE(first && second);
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager.runs().imageData()) << "an answer clears the image shown";
    services.imageDownloaded(*first, QByteArrayLiteral("stale"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager.runs().imageData());
    services.imageDownloaded(*second, QByteArrayLiteral("newest"));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.runs().imageData(), QByteArrayLiteral("newest"));

    // The command line's shows nothing and downloads nothing.
    AppAIServices commandLine(secrets, nullptr);
    EXPECT_FALSE(commandLine.imageAnswered());
    EXPECT_EQ(commandLine.apiKey(), QStringLiteral(" "));
    EXPECT_TRUE(commandLine.speechFolder().endsWith(u"/quillery/speech"));
}

// Reports its input as speech audio once its gate opens.
class SpeechProbe final : public TextAction {
public:
    explicit SpeechProbe(Gates& gates)
        : TextAction(TextActionType::textToSpeech, displayName(TextActionType::textToSpeech)), gates_(gates)
    {
    }

    QString transform(const QString& text, const RunContext& context) override
    {
        gates_.pass(text);
        context.reporter().reportSpeechAudio({text.toUtf8(), QStringLiteral("/speech/") + text});
        return QString();
    }

    std::shared_ptr<TextAction> copy() const override { return std::make_shared<SpeechProbe>(gates_); }

private:
    Gates& gates_;
};

TEST_F(AIServicesInApp, ASupersededRunNeverReplacesTheAudio)
{
    Gates gates;
    gates.close(QStringLiteral("first"));
    gates.close(QStringLiteral("second"));
    activate(sequenceOf(QStringLiteral("speech"), {std::make_shared<SpeechProbe>(gates)}));
    manager.runs().setInputString(QStringLiteral("first"));
    manager.runs().runNow();
    gates.waitUntilReached(QStringLiteral("first"));
    manager.runs().setInputString(QStringLiteral("second"));
    manager.runs().runNow();
    gates.waitUntilReached(QStringLiteral("second"));

    gates.open(QStringLiteral("second"));
    processUntil([&] { return manager.runs().audioData() == QByteArrayLiteral("second"); });
    gates.open(QStringLiteral("first"));
    finishRuns();
    EXPECT_EQ(manager.runs().audioData(), QByteArrayLiteral("second"));
    EXPECT_EQ(manager.runs().tmpAudioFile(), QUrl::fromLocalFile(QStringLiteral("/speech/second")));
}

} // namespace
