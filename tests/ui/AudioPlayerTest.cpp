#include "FakeAudioPlayback.h"
#include "UiTestSupport.h"

#include "tests/support/CapturedMessages.h"

#include "actions/workflows/TextActionCallWorkflow.h"
#include "ui/components/ShareMenu.h"
#include "ui/media/AudioPlayerUIView.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace quillery {
namespace {

using test::FakeAudioPlayback;

TEST(AudioPlayerTime, WholeMinutesAndSeconds)
{
    const struct {
        double seconds;
        const char* shown;
    } cases[] = {
        {0, "00:00"},
        {59.9, "00:59"},
        {65, "01:05"},
        {3600, "60:00"},
        {6000, "100:00"},
        {-0.5, "00:00"},
        {-65, "00:00"},
        {std::nan(""), "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioPlayerUIView::formatTime(c.seconds), QLatin1String(c.shown)) << c.seconds;
}

class AudioPlayer : public test::UiTest {
protected:
    AudioPlayer()
    {
        speech->setName(QStringLiteral("speech"));
        activate(test::sequenceOf(QStringLiteral("Speak"), {speech}));
        finishRuns();
        view.resize(600, 400);
        view.show();
    }

    QString label(const char* name) { return test::child<QLabel>(&view, name)->text(); }
    void press(const char* name) { QTest::mouseClick(test::child<QAbstractButton>(&view, name), Qt::LeftButton); }
    // Audio arrives and its playback loads.
    FakeAudioPlayback* arrive(const QByteArray& audio, double seconds)
    {
        manager.runs().publishSpeech(QUrl(), audio);
        FakeAudioPlayback* playback = playbacks.made.back();
        EXPECT_EQ(playback->loadedBytes, audio);
        playback->finishLoading(seconds);
        return playback;
    }
    int runsOfSpeech() const { return *speechRuns; }

    std::shared_ptr<std::atomic<int>> speechRuns = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<test::FunctionAction> speech = std::make_shared<test::FunctionAction>(
        [runs = speechRuns](const QString& text) {
            ++*runs;
            return text;
        },
        TextActionType::textToSpeech);
    test::FakeAudioPlaybacks playbacks;
    AudioPlayerUIView view{manager.runs(), manager.screenContext().services, playbacks.factory()};
};

TEST_F(AudioPlayer, PlayMakesTheSpeechWhenThereIsNoneOrItsOptionsChanged)
{
    const int before = runsOfSpeech();
    press("playPause");
    finishRuns();
    EXPECT_EQ(runsOfSpeech(), before + 1) << "no audio yet";
    EXPECT_TRUE(playbacks.made.empty());

    FakeAudioPlayback* playback = arrive(QByteArrayLiteral("audio"), 12);
    EXPECT_TRUE(playback->playing);
    EXPECT_EQ(test::child<QAbstractButton>(&view, "playPause")->toolTip(), QStringLiteral("pause"));
    press("playPause");
    EXPECT_FALSE(playback->playing);
    EXPECT_EQ(test::child<QAbstractButton>(&view, "playPause")->toolTip(), QStringLiteral("play"));
    press("playPause");
    EXPECT_TRUE(playback->playing);
    finishRuns();
    EXPECT_EQ(runsOfSpeech(), before + 1) << "toggling runs nothing";

    speech->setOptionsChanged(true);
    press("playPause");
    finishRuns();
    EXPECT_EQ(runsOfSpeech(), before + 2);
    EXPECT_TRUE(playback->playing) << "a new synthesis instead of a toggle";
}

// The speech step may sit in a workflow that the sequence calls: once its options change, play
// makes the speech anew there too.
TEST_F(AudioPlayer, PlayMakesTheSpeechAnewWhenTheCalledSpeechStepChanged)
{
    auto speak = test::sequenceOf(QStringLiteral("Speak"), {speech});
    speak->setId(QStringLiteral("speak"));
    manager.library().setWorkflowsSeqArray({speak});
    auto call = std::make_shared<TextActionCallWorkflow>();
    call->updateOptions([](TextActionCallWorkflowOptions& options) { options.workflowID = QStringLiteral("speak"); });
    activate(test::sequenceOf(QStringLiteral("Caller"), {call}));
    finishRuns();
    FakeAudioPlayback* playback = arrive(QByteArrayLiteral("audio"), 12);

    const int before = runsOfSpeech();
    press("playPause");
    finishRuns();
    EXPECT_EQ(runsOfSpeech(), before);
    EXPECT_FALSE(playback->playing) << "unchanged, play toggles";

    speech->setOptionsChanged(true);
    press("playPause");
    finishRuns();
    EXPECT_EQ(runsOfSpeech(), before + 1);
}

TEST_F(AudioPlayer, TicksShowThePlayerAndSkipsStartFromTheShownTime)
{
    FakeAudioPlayback* playback = arrive(QByteArrayLiteral("audio"), 65);
    playback->at = 3;
    processUntil([&] { return label("elapsedTime") == QStringLiteral("00:03"); });
    EXPECT_EQ(label("totalTime"), QStringLiteral("01:05"));
    EXPECT_EQ(test::child<QSlider>(&view, "audioPosition")->maximum(), 65000);
    EXPECT_EQ(test::child<QSlider>(&view, "audioPosition")->value(), 3000);

    playback->at = 4; // not shown yet: skips start from what the user sees
    press("skipBackward");
    press("skipForward");
    EXPECT_EQ(playback->askedPositions, (std::vector<double>{-2, 8}));

    // Played to the end: the button turns back to play.
    playback->playing = false;
    processUntil([&] { return test::child<QAbstractButton>(&view, "playPause")->toolTip() == QStringLiteral("play"); });
}

// A new sound lets the player before it go before it loads, as the two could share a connection to
// a sound server that has ended since; audio that cannot be loaded leaves no player, only why.
TEST_F(AudioPlayer, NewAudioReplacesThePlayerAtOnceAndBadAudioLeavesNone)
{
    arrive(QByteArrayLiteral("first"), 10);

    test::CapturedMessages messages;
    manager.runs().publishSpeech(QUrl(), QByteArrayLiteral("broken"));
    ASSERT_EQ(playbacks.made.size(), 2u);
    EXPECT_TRUE(playbacks.made.front().isNull());
    EXPECT_EQ(playbacks.made.back()->aliveAtLoad, 1) << "the old playback was still there when the new one loaded";
    EXPECT_EQ(label("totalTime"), QStringLiteral("00:00"));
    EXPECT_EQ(test::child<QAbstractButton>(&view, "playPause")->toolTip(), QStringLiteral("play"));
    EXPECT_FALSE(test::child<QTimer>(&view, "progressTicks")->isActive());
    playbacks.made.back()->failLoading(QStringLiteral("unsupported format"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(playbacks.made.back().isNull());
    EXPECT_TRUE(messages.lines().contains(QStringLiteral("Error loading audio: unsupported format")));
    auto* error = test::child<QLabel>(&view, "audioError");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("The audio cannot be played: unsupported format"));

    FakeAudioPlayback* third = arrive(QByteArrayLiteral("third"), 30);
    EXPECT_EQ(third->aliveAtLoad, 1);
    EXPECT_TRUE(third->playing);
    EXPECT_FALSE(error->isVisible());
    processUntil([&] { return label("totalTime") == QStringLiteral("00:30"); });

    // No audio at all leaves the view as it was; out of sight the player goes.
    manager.runs().setAudioData(QByteArray());
    EXPECT_EQ(playbacks.made.size(), 3u);
    EXPECT_FALSE(playbacks.made.back().isNull());
    view.hide();
    EXPECT_TRUE(playbacks.made.back().isNull());
}

// Each run's speech is heard, the same sound again too: once the first has played to its end, a
// second run loads a new playback of the same bytes and plays it from the start.
TEST_F(AudioPlayer, EveryRunsSpeechPlaysTheSameSoundAgainToo)
{
    activate(test::sequenceOf(QStringLiteral("Speak"), {std::make_shared<test::SpeechAction>(QByteArrayLiteral("sound"))}));
    finishRuns();
    auto* play = test::child<QAbstractButton>(&view, "playPause");
    for (std::size_t run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        manager.runs().runNow();
        finishRuns();
        ASSERT_EQ(playbacks.made.size(), run);
        FakeAudioPlayback* playback = playbacks.made.back();
        EXPECT_EQ(playback->loadedBytes, QByteArrayLiteral("sound"));
        playback->finishLoading(6);
        EXPECT_TRUE(playback->playing);
        EXPECT_EQ(play->toolTip(), QStringLiteral("pause"));
        playback->at = 6;
        playback->playing = false;
        processUntil([&] { return play->toolTip() == QStringLiteral("play"); });
        EXPECT_EQ(label("elapsedTime"), QStringLiteral("00:06"));
    }
}

// The view wakes every tick only while a sound plays and the window is not minimised; the time
// it shows catches up at once when it starts again, and follows a seek while it does not tick.
TEST_F(AudioPlayer, TicksOnlyWhileASoundPlaysInSight)
{
    auto* ticks = test::child<QTimer>(&view, "progressTicks");
    EXPECT_FALSE(ticks->isActive()) << "nothing loaded";
    FakeAudioPlayback* playback = arrive(QByteArrayLiteral("audio"), 65);
    EXPECT_TRUE(ticks->isActive()) << "playing";

    press("playPause");
    EXPECT_FALSE(ticks->isActive()) << "paused";
    playback->at = 7;
    press("skipForward");
    EXPECT_EQ(label("elapsedTime"), QStringLiteral("00:07")) << "a seek while paused";
    press("playPause");
    EXPECT_TRUE(ticks->isActive()) << "playing again";

    view.showMinimized();
    EXPECT_FALSE(ticks->isActive()) << "minimised";
    playback->at = 9;
    view.showNormal();
    EXPECT_TRUE(ticks->isActive()) << "restored";
    EXPECT_EQ(label("elapsedTime"), QStringLiteral("00:09"));

    playback->playing = false;
    processUntil([&] { return !ticks->isActive(); });
    EXPECT_EQ(test::child<QAbstractButton>(&view, "playPause")->toolTip(), QStringLiteral("play")) << "played to the end";
}

// The failure is the run's: a marker that a step gave without a failed request is no failure.
TEST_F(AudioPlayer, AFailedSynthesisShowsItsTextAboveThePlayer)
{
    const struct {
        const char* what;
        TextActionPtr step;
        QString text;
    } cases[] = {
        {"refused", std::make_shared<test::RefusedRequest>(QStringLiteral("No OpenAI API Key")), QStringLiteral("No OpenAI API Key")},
        {"a marker without a failure",
         std::make_shared<test::FunctionAction>([](const QString&) { return kErrorMarker.toString() + QStringLiteral("x"); },
                                                TextActionType::textToSpeech),
         QString()},
        {"spoken", speech, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        activate(test::sequenceOf(QStringLiteral("Speak"), {c.step}));
        manager.runs().runNow();
        finishRuns();
        auto* text = test::child<QLabel>(&view, "audioError");
        EXPECT_EQ(text->isVisible(), !c.text.isEmpty());
        EXPECT_EQ(text->text(), c.text);
        EXPECT_TRUE(test::child<QWidget>(&view, "audioCard")->isVisible());
    }
}

TEST_F(AudioPlayer, WithoutAnAudioOutputItSaysSoAndTheAudioCanStillBeShared)
{
    const QString file = dataFolder.filePath(QStringLiteral("audio.mp3"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly) && written.write("audio") == 5);
    written.close();
    auto* notice = test::child<QLabel>(&view, "noAudioOutput");
    EXPECT_FALSE(notice->isVisible());

    // As without a sound server: the sound never loads.
    playbacks.withOutput = false;
    manager.runs().publishSpeech(QUrl::fromLocalFile(file), QByteArrayLiteral("audio"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), AudioPlayerUIView::kNoAudioOutput);
    auto* share = test::child<QAbstractButton>(&view, "shareAudio");
    ASSERT_TRUE(share->isVisible());
    ASSERT_TRUE(share->isEnabled());
    press("shareAudio");
    auto* menu = view.findChild<ShareMenu*>();
    ASSERT_NE(menu, nullptr);
    const QString copy = dataFolder.filePath(QStringLiteral("copy.mp3"));
    fileAnswers.push_back(copy);
    QAction* save = test::child<QAction>(menu, "save");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(save).center());
    // The menu's close is handled while the user is still choosing the file.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    processUntil([&] { return QFile::exists(copy); });
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArrayLiteral("audio"));

    // The playback's word counts, also once it has failed and gone, and until a newer one has
    // learnt it; an output that comes ends it.
    playbacks.made.back()->failLoading(QStringLiteral("no sink"));
    QApplication::processEvents();
    EXPECT_TRUE(notice->isVisible());
    playbacks.withOutput = std::nullopt;
    FakeAudioPlayback* playback = arrive(QByteArrayLiteral("other audio"), 3);
    EXPECT_TRUE(notice->isVisible()) << "not learnt yet";
    playback->setOutput(true);
    EXPECT_FALSE(notice->isVisible());
    playback->setOutput(false);
    EXPECT_TRUE(notice->isVisible());
}

} // namespace
} // namespace quillery
