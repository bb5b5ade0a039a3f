/*
 * Exercises AppAIServices through the shared app test fixture. It covers the web-request busy
 * count, image answers that each take a ticket so that only the newest ticket's download is shown,
 * and the owner-only speech cache folder under a zero umask. It also checks that audio from a run
 * overtaken by a newer one never replaces the newer run's audio. The tests drive the run
 * controller from manager.runs() and pump the Qt event loop before each check, so that updates
 * posted by the services reach the controller.
 */
#include "AppTestSupport.h"

#include "app/AppAIServices.h"
#include "app/Preferences.h"
#include "engine/RunReporter.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quillery;
using namespace quillery::test;

namespace {

using AIServicesInApp = AppTest;

TEST_F(AIServicesInApp, BusyHoldsWhileAnyRequestIsOpenAndOnlyTheNewestImageLands)
{
    // The services get the secret store and the run controller; the command-line instance further
    // down passes nullptr instead, so it has no controller to update.
    AppAIServices services(secrets, &manager.runs());
    EXPECT_EQ(services.apiKey(), QString());
    // A lone blank is returned as stored, not trimmed to empty, so a blank key still counts as a
    // key.
    secrets->setSecret(Preferences::kApiKeyKey.toString(), QStringLiteral(" "));
    EXPECT_EQ(services.apiKey(), QStringLiteral(" "));

    // Two starts and one end leave one request open, so loading must still be shown after the
    // first end.
    services.webRequestStarted();
    services.webRequestStarted();
    services.webRequestEnded();
    QCoreApplication::processEvents();
    EXPECT_TRUE(manager.runs().loadingWebResults()) << "an earlier request's end hid a later one";
    services.webRequestEnded();
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager.runs().loadingWebResults());

    manager.runs().setImageData(QByteArrayLiteral("shown"));
    // Each answer hands out a fresh ticket and clears the image on screen; the second ticket
    // supersedes the first.
    const std::optional<std::uint64_t> first = services.imageAnswered();
    const std::optional<std::uint64_t> second = services.imageAnswered();
    ASSERT_TRUE(first && second);
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager.runs().imageData()) << "an answer clears the image shown";
    // The download for the older ticket arrives after a newer answer, so it is dropped and the
    // image stays cleared.
    services.imageDownloaded(*first, QByteArrayLiteral("stale"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(manager.runs().imageData());
    services.imageDownloaded(*second, QByteArrayLiteral("newest"));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.runs().imageData(), QByteArrayLiteral("newest"));

    // The command line's shows nothing and downloads nothing.
    AppAIServices commandLine(secrets, nullptr);
    // Without a run controller no ticket is issued, so the optional is empty.
    EXPECT_FALSE(commandLine.imageAnswered());
    EXPECT_EQ(commandLine.apiKey(), QStringLiteral(" "));
}

// The speech folder's parents are made owner-only whatever the umask; the action makes the last
// folder itself.
TEST_F(AIServicesInApp, TheCacheFolderIsOwnerOnlyUnderAnyUmask)
{
    QTemporaryDir temporary;
    // The environment and umask are saved here and restored before any assertion, so a failing
    // check cannot leak them into later tests.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    const QString cache = temporary.filePath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    // With a zero umask nothing masks the mode, so finding 0700 below shows the code set the
    // permissions itself.
    const mode_t umask = ::umask(0);
    const QString speech = AppAIServices(secrets, nullptr).speechFolder();
    ::umask(umask);
    if (wasSet)
        qputenv("XDG_CACHE_HOME", saved);
    else
        qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(speech, cache + QStringLiteral("/quillery/speech"));
    // Only the two parents are checked; the speech folder itself is left for the action to create.
    for (const QString& folder : {cache, cache + QStringLiteral("/quillery")}) {
        SCOPED_TRACE(folder.toStdString());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // Masking with 0777 keeps only the permission bits and drops the file-type bits from
        // st_mode.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// Reports its input as speech audio once its gate opens.
class SpeechProbe final : public TextAction {
public:
    explicit SpeechProbe(Gates& gates)
        : TextAction(TextActionType::textToSpeech, displayName(TextActionType::textToSpeech)), gates_(gates)
    {
    }

    // Blocks at the gate named by the input until the test opens it, then reports the text's bytes
    // as audio with the file /speech/<text>; the returned text is unused here.
    QString transform(const QString& text, const RunContext& context) override
    {
        gates_.pass(text);
        context.reporter().reportSpeechAudio({text.toUtf8(), QStringLiteral("/speech/") + text});
        return QString();
    }

    // Copies share the same Gates, so a copy made for a run still waits on the test's gates.
    std::shared_ptr<TextAction> copy() const override { return std::make_shared<SpeechProbe>(gates_); }

private:
    // Held by reference, so the Gates must outlive the probe and every copy of it.
    Gates& gates_;
};

TEST_F(AIServicesInApp, ASupersededRunNeverReplacesTheAudio)
{
    Gates gates;
    // Both gates are closed before either run starts, so each run stops inside transform until
    // released.
    gates.close(QStringLiteral("first"));
    gates.close(QStringLiteral("second"));
    activate(sequenceOf(QStringLiteral("speech"), {std::make_shared<SpeechProbe>(gates)}));
    manager.runs().setInputString(QStringLiteral("first"));
    manager.runs().runNow();
    // Waiting until the first run reaches its gate fixes the order: "first" is the older run and
    // "second" supersedes it.
    gates.waitUntilReached(QStringLiteral("first"));
    manager.runs().setInputString(QStringLiteral("second"));
    manager.runs().runNow();
    gates.waitUntilReached(QStringLiteral("second"));

    // The audio's file is set by the time the audio is announced.
    QUrl fileWhenAnnounced;
    // Records the file at the moment of announcement, proving it is set before speechPublished
    // fires rather than after.
    QObject::connect(&manager.runs(), &RunController::speechPublished, &manager.runs(),
                     [&] { fileWhenAnnounced = manager.runs().tmpAudioFile(); });
    gates.open(QStringLiteral("second"));
    processUntil([&] { return manager.runs().audioData() == QByteArrayLiteral("second"); });
    EXPECT_EQ(fileWhenAnnounced, QUrl::fromLocalFile(QStringLiteral("/speech/second")));
    // The older run finishes last; its audio must not overwrite the newer run's data or file.
    gates.open(QStringLiteral("first"));
    finishRuns();
    EXPECT_EQ(manager.runs().audioData(), QByteArrayLiteral("second"));
    EXPECT_EQ(manager.runs().tmpAudioFile(), QUrl::fromLocalFile(QStringLiteral("/speech/second")));
}

} // namespace
