/*
 * Drives the result screen and its full-screen sheet through real widgets in a shown window. The
 * tests check that the sheet opens from the foot tool bar, follows the window's size and closes
 * three ways, and that speech, image, markdown and plain results read the same in the screen and
 * the sheet. FullScreenResult builds the window and screen and finds the open sheet. SpeechResult
 * adds a fake AI service reached through a real HTTP session, a temporary cache and fake
 * playbacks, with the real audio player as the speech view. PartsRefused adds replies that refuse
 * any request whose body holds "FAIL". Every test drains events or waits with processUntil before
 * reading widgets, the clipboard or the Share menu.
 */
#include "FakeAudioPlayback.h"
#include "UiTestSupport.h"

#include "tests/support/FakeAIService.h"

#include "actions/ai/TextActionGenerateImage.h"
#include "actions/ai/TextActionTextToSpeech.h"
#include "actions/workflows/TextActionCallWorkflow.h"
#include "ai/network/QtHttpSession.h"
#include "engine/TextActionSeq.h"
#include "ui/components/ShareMenu.h"
#include "ui/main/FootToolBar.h"
#include "ui/main/InputResultView.h"
#include "ui/main/ResultAreaView.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/media/AudioPlayerUIView.h"
#include "ui/media/GeneratedImageUIView.h"
#include "ui/sheets/ResultFullScreenView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quillery {
namespace {

using test::FunctionAction;
using test::sequenceOf;

// The main screen in a window; the full-screen sheet opens from its tool bar.
class FullScreenResult : public test::UiTest {
protected:
    // Showing the window and draining events before any test runs lets the screen lay out and
    // become visible, which the tool-bar clicks and sheet()'s visibility check depend on.
    FullScreenResult()
    {
        window.resize(700, 600);
        window.show();
        QApplication::processEvents();
    }

    // A pass-through action that returns its text unchanged but carries the given kind, so a
    // sequence can pass for a plain, speech or markdown workflow without doing that work.
    static TextActionPtr ofKind(TextActionType kind)
    {
        return std::make_shared<FunctionAction>([](const QString& text) { return text; }, kind);
    }

    // The open sheet, or null.
    ResultFullScreenView* sheet() const
    {
        // Returns the first visible ResultFullScreenView under the screen. A closed sheet can stay
        // as a hidden child, so visibility, not existence, tells whether one is open.
        for (auto* dialog : screen->findChildren<ResultFullScreenView*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // Clicks the first button of the screen's tool bar and drains events so the sheet can show.
    // Returns null when no sheet opened, which callers check with ASSERT_NE.
    ResultFullScreenView* openFromToolBar()
    {
        auto* bar = screen->findChild<FootToolBar*>();
        // The tool bar's first button is the full-screen one.
        QTest::mouseClick(bar->findChildren<QToolButton*>().value(0), Qt::LeftButton);
        QApplication::processEvents();
        return sheet();
    }

    // Declared before screen, so it is built first and its address is valid when screen's
    // initializer makes it the parent. The screen is then owned by the window through Qt parenting
    // and deleted with it.
    QWidget window;
    InputResultView* screen = new InputResultView(manager.screenContext(), &window);
};

TEST_F(FullScreenResult, TheToolBarOpensItOverTheWholeWindowAndItsOwnFirstButtonClosesIt)
{
    // A trim-lines pass-through gives a plain result. finishRuns lets the run carry the input
    // "result" through to the result that the sheet's editor must show.
    activate(sequenceOf(QStringLiteral("Plain"), {ofKind(TextActionType::trimLines)}));
    manager.runs().setInputString(QStringLiteral("result"));
    finishRuns();
    ResultFullScreenView* opened = openFromToolBar();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(manager.viewState().vewFullResultsScreen());
    EXPECT_TRUE(opened->isVisible());
    // The sheet covers the whole window at 700x600 and still matches it after the resize to
    // 800x640.
    EXPECT_EQ(opened->size(), window.size());
    window.resize(800, 640);
    QApplication::processEvents();
    EXPECT_EQ(opened->size(), window.size());
    auto* area = test::child<ResultAreaView>(opened, "resultArea");
    EXPECT_EQ(area->textEditor()->text(), QStringLiteral("result"));

    // The sheet has its own tool bar. Clicking its first button must clear the view-state flag and
    // leave no visible sheet.
    auto* ownBar = test::child<FootToolBar>(opened, "toolBar");
    QTest::mouseClick(ownBar->findChildren<QToolButton*>().value(0), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(manager.viewState().vewFullResultsScreen());
    EXPECT_EQ(sheet(), nullptr);

    // "Close" and Esc close it as well, each clearing the flag.
    openFromToolBar();
    // sheet() is asked again here because the earlier sheet is hidden, so only the newly opened
    // one can match.
    QTest::mouseClick(test::child<QPushButton>(sheet(), "closeButton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(manager.viewState().vewFullResultsScreen());
    openFromToolBar();
    QTest::keyClick(sheet(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(manager.viewState().vewFullResultsScreen());
}

// A speech result shows what the player shows of it, never its marker nor a blank page.
TEST_F(FullScreenResult, ASpeechResultShowsItsFailureOrWhereThePlayerIsAndCopyCopiesNothing)
{
    // A trim step followed by a refused request carrying that error text. The area is still
    // expected to pick the speech view and put the text in its speech line rather than in an
    // editor.
    activate(sequenceOf(QStringLiteral("Speak"), {ofKind(TextActionType::trimLines),
                                                  std::make_shared<test::RefusedRequest>(QStringLiteral("Error: Could not retrieve audio data"))}));
    manager.runs().runNow();
    finishRuns();
    ResultFullScreenView* opened = openFromToolBar();
    ASSERT_NE(opened, nullptr);
    auto* area = test::child<ResultAreaView>(opened, "resultArea");
    auto* line = test::child<QLabel>(area, "speechLine");
    EXPECT_EQ(area->currentKind(), ResultViewKind::speech);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Error: Could not retrieve audio data"));
    // Copy on a speech result must leave the clipboard with no text at all (nullopt), even though
    // the run's result holds the error text.
    QTest::mouseClick(test::child<QPushButton>(opened, "copyButton"), Qt::LeftButton);
    EXPECT_EQ(pasteboard->text(), std::nullopt);

    // After a success the result is empty and the audio is in the player.
    activate(sequenceOf(QStringLiteral("Speak"), {ofKind(TextActionType::trimLines), ofKind(TextActionType::textToSpeech)}));
    manager.runs().runNow();
    finishRuns();
    // The same label found earlier is checked again, so the area and its speech line persist
    // across runs and only the text changes, to kSpeechInPlayer.
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), ResultAreaView::kSpeechInPlayer);

    // A plain result is copied exactly.
    activate(sequenceOf(QStringLiteral("Plain"), {ofKind(TextActionType::trimLines)}));
    // setResultString sets the result without a run, so Copy must copy exactly that string.
    manager.runs().setResultString(QStringLiteral("copied"));
    QTest::mouseClick(test::child<QPushButton>(opened, "copyButton"), Qt::LeftButton);
    EXPECT_EQ(pasteboard->text(), QStringLiteral("copied"));

    // Without a sequence the area goes and the tool bar stays.
    activate(nullptr);
    // After the sequence is cleared, the result area hides while the sheet's own tool bar stays
    // visible.
    QApplication::processEvents();
    EXPECT_FALSE(area->isVisible());
    EXPECT_TRUE(test::child<FootToolBar>(opened, "toolBar")->isVisible());
}

// Text to Speech against a fake service on this machine, through the real HTTP session, with the
// real player on fake playbacks.
class SpeechResult : public FullScreenResult {
protected:
    // The environment points AI requests at the fake service and the cache at the temporary
    // directory, which the Share check later tests with startsWith. The session is installed
    // before any run so requests go through it. The registered factory makes each speech view a
    // real AudioPlayerUIView fed by the fake playbacks. The API key is set in preferences before
    // any run.
    SpeechResult()
    {
        qputenv("QUILLERY_AI_BASE_URL", service.baseURL().toUtf8());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        ai::installSharedHttpSession(session);
        ResultAreaView::registerMediaView(ResultViewKind::speech, [this](const ScreenContext& context, QWidget* parent) {
            return new AudioPlayerUIView(context.runs, context.services, playbacks.factory(), parent);
        });
        manager.preferences().setApiKey(QStringLiteral("sk-test"));
    }

    // Teardown runs in reverse. It waits for run workers and drains events before removing the
    // media factories and the session, uninstalls the session before shutting it down, and unsets
    // the variables so later tests do not inherit them.
    ~SpeechResult() override
    {
        manager.runs().waitForRunWorkers();
        QApplication::processEvents();
        ResultAreaView::unregisterMediaViews();
        ai::installSharedHttpSession(nullptr);
        session->shutDown();
        qunsetenv("QUILLERY_AI_BASE_URL");
        qunsetenv("XDG_CACHE_HOME");
    }

    // Also sets the sequence's id, since callOf looks workflows up in the library by that id.
    static TextActionSeqPtr workflow(const QString& id, ActionList actions)
    {
        auto sequence = sequenceOf(id, std::move(actions));
        sequence->setId(id);
        return sequence;
    }

    // A Call Workflow action whose options name the workflow to run by id.
    static TextActionPtr callOf(const QString& id)
    {
        auto call = std::make_shared<TextActionCallWorkflow>();
        call->updateOptions([&](TextActionCallWorkflowOptions& options) { options.workflowID = id; });
        return call;
    }

    // Ctrl+Return, to the window that has the keyboard, until the run has ended.
    void runFromTheKeyboard(std::size_t request)
    {
        // Activating the window both through the widget and through QApplication, then draining
        // events, gives QGuiApplication a focus window to receive the key. The ASSERT ends the
        // helper if there is none.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        QWindow* focused = QGuiApplication::focusWindow();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Return, Qt::ControlModifier);
        // waitForRequests takes the running total of requests the fake service has seen, not the
        // count for this run, so callers pass a cumulative number, for example 1 through 6 in the
        // first speech test.
        ASSERT_TRUE(service.waitForRequests(request));
        processUntil([&] { return !manager.runs().loadingResults(); });
    }

    // What Share offers from the screen's commands; an empty item when it offers nothing.
    ShareItem shared()
    {
        // Triggering the screen's share action may open the commands share menu, found by object
        // name. A missing or hidden menu yields an empty item. A shown menu is read, then closed
        // and drained so it does not stay open for the next call.
        test::child<QAction>(screen, "share")->trigger();
        ShareMenu* menu = screen->findChild<ShareMenu*>(QStringLiteral("commandsShareMenu"));
        if (!menu || !menu->isVisible())
            return {};
        const ShareItem item = menu->item();
        menu->close();
        QApplication::processEvents();
        return item;
    }

    // The texts the widget shows: labels and editors in sight.
    static QStringList shownTexts(const QWidget* widget)
    {
        // Gathers the text of every visible label and plain-text editor under the widget, at any
        // depth. The tests use it to check that no shown text contains the marker string "[<_".
        QStringList texts;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisible())
                texts << label->text();
        for (const QPlainTextEdit* editor : widget->findChildren<QPlainTextEdit*>())
            if (editor->isVisible())
                texts << editor->toPlainText();
        return texts;
    }

    // Members are destroyed after the destructor body runs, so shutDown there still reaches a live
    // session and the cache directory still exists while workers finish.
    test::FakeAIService service;
    QTemporaryDir cache;
    const std::shared_ptr<ai::QtHttpSession> session = std::make_shared<ai::QtHttpSession>();
    test::FakeAudioPlaybacks playbacks;
};

// A workflow whose result comes from a speech step shows what a speech workflow shows, however deep
// the step sits in the workflows it calls last: the failure in words above the player, or the
// player with the new speech, in the screen and in the full-screen result alike; Copy copies
// nothing, and Share offers the audio file once there is one.
TEST_F(SpeechResult, AResultSpokenThroughCallsShowsAsTheSpeakingWorkflowsOwn)
{
    // Deep calls Caller, which calls W-1, whose only step speaks. All three go into the library so
    // every call resolves by id.
    const TextActionSeqPtr speak = workflow(QStringLiteral("W-1"), {std::make_shared<TextActionTextToSpeech>()});
    const TextActionSeqPtr caller = workflow(QStringLiteral("Caller"), {callOf(QStringLiteral("W-1"))});
    const TextActionSeqPtr deep = workflow(QStringLiteral("Deep"), {callOf(QStringLiteral("Caller"))});
    manager.library().setWorkflowsSeqArray({speak, caller, deep});
    manager.runs().setInputString(QStringLiteral("Hello"));

    // The text the window must show is the message field of the 500 JSON body, not the raw body.
    const QString failure = QStringLiteral("The server had an error while processing your request. Sorry about that!");
    const auto failed = test::FakeAIService::Reply::json(
        R"({"error":{"message":"The server had an error while processing your request. Sorry about that!","type":"server_error","param":null,"code":null}})",
        500);
    // 4096 bytes served as audio/mpeg and compared byte for byte with what the new playback
    // loaded.
    const QByteArray sound(4096, 's');
    test::FakeAIService::Reply spoken;
    spoken.headers = {{"Content-Type", "audio/mpeg"}};
    spoken.body = sound;

    // Failures first: until a speech arrives there is no audio file to share.
    const struct {
        const char* what;
        TextActionSeqPtr workflow;
        bool good;
    } rows[] = {
        {"speech step last, failed", speak, false},
        {"Call Workflow then speech, failed", caller, false},
        {"two calls deep, failed", deep, false},
        {"speech step last, spoken", speak, true},
        {"Call Workflow then speech, spoken", caller, true},
        {"two calls deep, spoken", deep, true},
    };
    // Each row sends exactly one speech request, so the running total passed to runFromTheKeyboard
    // goes 1, 2, ... 6.
    std::size_t requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The reply for the speech path is swapped before each run, so the row's good flag alone
        // decides success or failure.
        service.setReply("/v1/audio/speech", row.good ? spoken : failed);
        activate(row.workflow);
        // Counting playbacks first lets a success require exactly one new playback and a failure
        // require none.
        const std::size_t playbacksBefore = playbacks.made.size();
        runFromTheKeyboard(++requests);

        auto* area = test::child<ResultAreaView>(screen, "resultArea");
        EXPECT_EQ(area->currentKind(), ResultViewKind::speech);
        // Each row goes on past a missing view, so that every difference shows.
        auto* player = qobject_cast<AudioPlayerUIView*>(area->mediaView());
        EXPECT_NE(player, nullptr) << "the player";
        if (player) {
            EXPECT_TRUE(player->isVisible());
            auto* error = test::child<QLabel>(player, "audioError");
            if (row.good) {
                EXPECT_FALSE(error->isVisible());
                EXPECT_EQ(playbacks.made.size(), playbacksBefore + 1) << "the new speech loads";
                EXPECT_EQ(playbacks.made.back()->loadedBytes, sound);
            } else {
                EXPECT_TRUE(error->isVisible());
                EXPECT_EQ(error->text(), failure);
                EXPECT_EQ(playbacks.made.size(), playbacksBefore) << "no audio came";
            }
        }

        ResultFullScreenView* opened = openFromToolBar();
        ASSERT_NE(opened, nullptr);
        const auto* line = test::child<ResultAreaView>(opened, "resultArea")->findChild<QLabel*>(QStringLiteral("speechLine"));
        EXPECT_TRUE(line && line->isVisible()) << "the full-screen speech line";
        // The sheet's speech line reads kSpeechInPlayer after a success and the server's message
        // after a failure. An empty string stands in when the line is missing, so the comparison
        // still reports.
        EXPECT_EQ(line ? line->text() : QString(), row.good ? ResultAreaView::kSpeechInPlayer : failure);
        // Both the main window and the sheet are scanned, so a leaked marker string fails the row
        // wherever it shows.
        for (const QWidget* view : {static_cast<const QWidget*>(&window), static_cast<const QWidget*>(opened)})
            for (const QString& text : shownTexts(view))
                EXPECT_FALSE(text.contains(QStringLiteral("[<_"))) << text.toStdString();

        // Seeding "kept" means an unchanged clipboard proves Copy wrote nothing. The sheet's Copy
        // is clicked first; then the sheet is closed through the view-state flag and the main tool
        // bar's Copy is found by its tooltip and clicked too.
        pasteboard->setText(QStringLiteral("kept"));
        QTest::mouseClick(test::child<QPushButton>(opened, "copyButton"), Qt::LeftButton);
        manager.viewState().setVewFullResultsScreen(false);
        QApplication::processEvents();
        const QList<QToolButton*> buttons = test::child<FootToolBar>(screen, "toolBar")->findChildren<QToolButton*>();
        const auto copy = std::find_if(buttons.begin(), buttons.end(),
                                       [](const QToolButton* button) { return button->toolTip() == QStringLiteral("Copy results"); });
        ASSERT_NE(copy, buttons.end());
        QTest::mouseClick(*copy, Qt::LeftButton);
        EXPECT_EQ(pasteboard->text(), QStringLiteral("kept"));

        // Success rows must share the run's temporary audio file, which lies inside the test's
        // cache directory. Failure rows must offer nothing.
        const ShareItem item = shared();
        if (row.good) {
            EXPECT_EQ(item.kind, ShareItem::Kind::File);
            EXPECT_EQ(item.filePath, manager.runs().tmpAudioFile().toLocalFile());
            EXPECT_TRUE(item.filePath.startsWith(cache.path()));
        } else {
            EXPECT_TRUE(item.isEmpty());
        }
    }
}

// What the window tells of a speech result, in the screen's player and the full-screen line.
struct ToldSpeech {
    // speechView is true when the area picked the speech kind; playerLine is the player's visible
    // error text; fullScreenLine is the sheet's visible speech line. Each line is empty when
    // hidden or absent.
    bool speechView = false;
    QString playerLine;
    QString fullScreenLine;
};

class PartsRefused : public SpeechResult {
protected:
    // The earlier and current speech bodies differ only in their filler byte, so a loaded playback
    // shows which run's audio it holds. The body rule uses the failed member, which is already
    // built because members are initialized before this body runs.
    PartsRefused()
    {
        spokenEarlier.headers = spokenNow.headers = {{"Content-Type", "audio/mpeg"}};
        spokenEarlier.body = QByteArray(4096, 'e');
        spokenNow.body = QByteArray(4096, 's');
        // A part that asks to fail is refused whatever the path's own reply.
        service.setReplyWhenBodyHolds(kSpeechPath, "FAIL", failed);
    }

    // Opens the sheet, reads it and closes it again through the view-state flag, so every call
    // leaves the sheet closed. If no sheet opens, fullScreenLine stays empty.
    ToldSpeech told()
    {
        ToldSpeech seen;
        auto* area = test::child<ResultAreaView>(screen, "resultArea");
        seen.speechView = area->currentKind() == ResultViewKind::speech;
        if (auto* player = qobject_cast<AudioPlayerUIView*>(area->mediaView())) {
            auto* error = test::child<QLabel>(player, "audioError");
            seen.playerLine = error->isVisible() ? error->text() : QString();
        }
        ResultFullScreenView* opened = openFromToolBar();
        if (opened) {
            const auto* line = test::child<ResultAreaView>(opened, "resultArea")->findChild<QLabel*>(QStringLiteral("speechLine"));
            seen.fullScreenLine = line && line->isVisible() ? line->text() : QString();
            for (const QWidget* view : {static_cast<const QWidget*>(&window), static_cast<const QWidget*>(opened)})
                for (const QString& text : shownTexts(view))
                    EXPECT_FALSE(text.contains(QStringLiteral("[<_"))) << text.toStdString();
            manager.viewState().setVewFullResultsScreen(false);
            QApplication::processEvents();
        }
        return seen;
    }

    // What Copy results puts on the clipboard; "kept" when nothing.
    QString copied()
    {
        // Returns an empty string when no Copy button exists, which differs from "kept". An empty
        // clipboard also reads as an empty string through value_or.
        pasteboard->setText(QStringLiteral("kept"));
        const QList<QToolButton*> buttons = test::child<FootToolBar>(screen, "toolBar")->findChildren<QToolButton*>();
        const auto copy = std::find_if(buttons.begin(), buttons.end(),
                                       [](const QToolButton* button) { return button->toolTip() == QStringLiteral("Copy results"); });
        if (copy == buttons.end())
            return QString();
        QTest::mouseClick(*copy, Qt::LeftButton);
        return pasteboard->text().value_or(QString());
    }

    static inline const QByteArray kSpeechPath = "/v1/audio/speech";
    const QString failure = QStringLiteral("The server had an error while processing your request. Sorry about that!");
    const test::FakeAIService::Reply failed = test::FakeAIService::Reply::json(
        R"({"error":{"message":"The server had an error while processing your request. Sorry about that!","type":"server_error","param":null,"code":null}})",
        500);
    test::FakeAIService::Reply spokenEarlier;
    test::FakeAIService::Reply spokenNow;
};

// A speech step run on chosen lines or matches, directly or in a workflow called last, of which
// every part or one part of three is refused: the window tells the failure in words, in the
// player and the full-screen line, shows no marker, offers no speech of an earlier run, and plays
// the speech of this run's parts that came. Each row first speaks every part, so that an earlier
// speech is at hand.
TEST_F(PartsRefused, APartRefusedOnChosenLinesOrMatchesIsToldAndNoEarlierSpeechOffered)
{
    // Builds a one-step speech workflow that runs on the parts of the input picked by mode and
    // filter.
    const auto onParts = [](const QString& id, RunToLinesType mode, const QString& filter) {
        const TextActionSeqPtr sequence = workflow(id, {std::make_shared<TextActionTextToSpeech>()});
        sequence->setRunToLinesType(mode);
        sequence->setFilterText(filter);
        return sequence;
    };
    const TextActionSeqPtr lastLine = onParts(QStringLiteral("Last"), RunToLinesType::lastLine, QString());
    const TextActionSeqPtr lines = onParts(QStringLiteral("Lines"), RunToLinesType::startingWithText, QStringLiteral("X "));
    const TextActionSeqPtr matches = onParts(QStringLiteral("Matches"), RunToLinesType::regex, QStringLiteral("X [^\\n]*"));
    const TextActionSeqPtr caller = workflow(QStringLiteral("Caller"), {callOf(QStringLiteral("Lines"))});
    manager.library().setWorkflowsSeqArray({lastLine, lines, matches, caller});

    // Both inputs have three lines starting "X ", and "kept line" matches neither filter. Only the
    // second "X" line of oneRefused holds FAIL, so with spokenNow exactly one of three parts is
    // refused.
    const QString clean = QStringLiteral("X first part\nkept line\nX second part\nX third part");
    const QString oneRefused = QStringLiteral("X first part\nkept line\nX FAIL second part\nX third part");
    const struct {
        const char* what;
        TextActionSeqPtr workflow;
        std::size_t parts;
        bool everyPartFails;
        QString result;
    } rows[] = {
        // The last line is the run's one part.
        {"last line, its part refused", lastLine, 1, true, QStringLiteral("X first part\nkept line\nX FAIL second part\n") + failure},
        {"lines starting with a text, every part refused", lines, 3, true, failure + QStringLiteral("\nkept line\n") + failure + u'\n' + failure},
        {"lines starting with a text, one of three refused", lines, 3, false, QStringLiteral("\nkept line\n") + failure + u'\n'},
        {"matches, every part refused", matches, 3, true, failure + QStringLiteral("\nkept line\n") + failure + u'\n' + failure},
        {"matches, one of three refused", matches, 3, false, QStringLiteral("\nkept line\n") + failure + u'\n'},
        {"a call of a line workflow, every part refused", caller, 3, true, failure + QStringLiteral("\nkept line\n") + failure + u'\n' + failure},
        {"a call of a line workflow, one of three refused", caller, 3, false, QStringLiteral("\nkept line\n") + failure + u'\n'},
    };
    // Each row runs twice and each run sends one request per part, so the total goes 1, 2 for the
    // last-line row, then 5, 8 for the next row, and so on. Rows list refused parts as the failure
    // text and spoken parts as empty, for example "\nkept line\n" + failure + "\n".
    std::size_t requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        activate(row.workflow);
        service.setReply(kSpeechPath, spokenEarlier);
        manager.runs().setInputString(clean);
        runFromTheKeyboard(requests += row.parts);
        ASSERT_FALSE(playbacks.made.empty());
        // A QPointer to the first run's playback, which turns null once that playback is
        // destroyed. The every-part-fails rows expect exactly that.
        const QPointer<test::FakeAudioPlayback> earlier = playbacks.made.back();
        ASSERT_TRUE(earlier && earlier->loadedBytes == spokenEarlier.body) << "the earlier speech is at hand";
        earlier->finishLoading(5);

        // The second run either has every part refused or gets spokenNow for the two clean parts,
        // while the FAIL part is refused by the body rule set in the constructor.
        service.setReply(kSpeechPath, row.everyPartFails ? failed : spokenNow);
        manager.runs().setInputString(oneRefused);
        runFromTheKeyboard(requests += row.parts);

        EXPECT_EQ(manager.runs().resultString(), row.result);
        const ToldSpeech seen = told();
        EXPECT_TRUE(seen.speechView);
        EXPECT_EQ(seen.playerLine, failure);
        EXPECT_EQ(seen.fullScreenLine, failure);
        EXPECT_EQ(copied(), QStringLiteral("kept")) << "Copy copies nothing of a speech result";
        const ShareItem item = shared();
        // When every part failed, neither the earlier playback nor any newest one may remain, and
        // there is no audio data or file to share. Otherwise the newest playback must hold this
        // run's bytes, and Share offers a file.
        if (row.everyPartFails) {
            EXPECT_TRUE(earlier.isNull()) << "the earlier speech is no longer in the player";
            EXPECT_EQ(playbacks.made.back(), nullptr);
            EXPECT_TRUE(manager.runs().audioData().isEmpty());
            EXPECT_TRUE(item.isEmpty()) << "no audio file to share";
        } else {
            ASSERT_NE(playbacks.made.back(), nullptr);
            EXPECT_EQ(playbacks.made.back()->loadedBytes, spokenNow.body) << "the speech of the parts that came";
            EXPECT_EQ(item.kind, ShareItem::Kind::File);
        }
    }
}

// An image step run on chosen lines, one part of three refused: the picture that came shows, and
// under it the failure, in the screen and in the full-screen result; no marker shows.
TEST_F(PartsRefused, AnImagePartRefusedIsToldUnderThePicture)
{
    // Registers the real image view for this test only. The SpeechResult destructor's
    // unregisterMediaViews removes it along with the speech view.
    ResultAreaView::registerMediaView(ResultViewKind::image, [](const ScreenContext& context, QWidget* parent) {
        return new GeneratedImageUIView(context.runs, parent);
    });
    const QByteArray imagesPath = "/v1/images/generations";
    const QString address = service.baseURL() + QStringLiteral("/files/picture.png");
    // The image request answers with a URL on the fake service itself, so downloading the picture
    // is also served locally. Bodies holding FAIL get the 500 reply instead.
    service.setReply(imagesPath, test::FakeAIService::Reply::json(R"({"created":1,"data":[{"url":")" + address.toUtf8() + R"("}]})"));
    service.setReplyWhenBodyHolds(imagesPath, "FAIL", failed);
    // An 8x4 red PNG served at that path. Later the view's decoded image is compared with it by
    // size.
    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&png, "PNG"));
    test::FakeAIService::Reply picture;
    picture.headers = {{"Content-Type", "image/png"}};
    picture.body = png.data();
    service.setReply("/files/picture.png", picture);

    const TextActionSeqPtr pictures = workflow(QStringLiteral("Pictures"), {std::make_shared<TextActionGenerateImage>()});
    pictures->setRunToLinesType(RunToLinesType::startingWithText);
    pictures->setFilterText(QStringLiteral("X "));
    activate(pictures);
    manager.runs().setInputString(QStringLiteral("X first part\nkept line\nX FAIL second part\nX third part"));
    // Three requests for pictures, and the downloads of the two that came.
    runFromTheKeyboard(5);
    // Each picture that came becomes the image link marker followed by its address, the refused
    // part becomes the failure text, and "kept line" passes through unchanged.
    const QString link = kImageLinkMarker.toString() + address;
    EXPECT_EQ(manager.runs().resultString(), link + QStringLiteral("\nkept line\n") + failure + u'\n' + link);

    // Waits until the view has decoded an image, then checks its 8x4 size and that the request
    // failure holds the server's message. It returns early when the view is missing so the check
    // still reports.
    const auto shows = [&](const QWidget* within) {
        auto* view = qobject_cast<GeneratedImageUIView*>(test::child<ResultAreaView>(within, "resultArea")->mediaView());
        EXPECT_NE(view, nullptr) << "the image view";
        if (!view)
            return;
        processUntil([&] { return !view->image().isNull(); });
        EXPECT_EQ(view->image().size(), red.size());
        EXPECT_EQ(view->requestFailure(), failure);
        for (const QString& text : shownTexts(within))
            EXPECT_FALSE(text.contains(QStringLiteral("[<_"))) << text.toStdString();
    };
    shows(screen);
    ResultFullScreenView* opened = openFromToolBar();
    ASSERT_NE(opened, nullptr);
    shows(opened);
}

// The screen describes the result it shows: after a failed run, disabling the speech step or
// deleting the workflow called for it leaves the failure told as speech, until a new run's result
// replaces it.
TEST_F(PartsRefused, TheResultShowsAsTheRunThatGaveItMadeIt)
{
    const auto speech = std::make_shared<TextActionTextToSpeech>();
    const TextActionSeqPtr speak = workflow(QStringLiteral("W-1"), {speech});
    const TextActionSeqPtr caller = workflow(QStringLiteral("Caller"), {callOf(QStringLiteral("W-1"))});
    const TextActionSeqPtr other = workflow(QStringLiteral("Other"), {});
    // Every speech request fails, so each row's first run leaves the failure as the result.
    service.setReply(kSpeechPath, failed);
    manager.runs().setInputString(QStringLiteral("Hello"));

    const struct {
        const char* what;
        TextActionSeqPtr active;
        std::function<void()> change;
        std::function<void()> undo;
    } rows[] = {
        {"the speech step disabled", speak,
         [&] { ASSERT_TRUE(manager.editing().setActionEnabled(speak, speech->id(), false)); },
         [&] { ASSERT_TRUE(manager.editing().setActionEnabled(speak, speech->id(), true)); }},
        {"the called workflow deleted", caller, [&] { manager.library().setWorkflowsSeqArray({caller, other}); },
         [&] { manager.library().setWorkflowsSeqArray({speak, caller, other}); }},
    };
    std::size_t requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The library is reset at the start of each row, so W-1 exists for the run whatever the
        // previous row changed.
        manager.library().setWorkflowsSeqArray({speak, caller, other});
        activate(row.active);
        runFromTheKeyboard(++requests);
        ASSERT_EQ(told().playerLine, failure);

        // The change happens after the run. The window must keep telling the failure as speech,
        // Copy must copy nothing and Share must offer nothing.
        row.change();
        QApplication::processEvents();
        const ToldSpeech seen = told();
        EXPECT_TRUE(seen.speechView);
        EXPECT_EQ(seen.playerLine, failure);
        EXPECT_EQ(seen.fullScreenLine, failure);
        EXPECT_EQ(copied(), QStringLiteral("kept"));
        EXPECT_TRUE(shared().isEmpty());

        // A new run gives the input back, which shows as text, and stays so once the step is back.
        manager.runs().runNow();
        processUntil([&] { return !manager.runs().loadingResults(); });
        EXPECT_EQ(manager.runs().resultString(), QStringLiteral("Hello"));
        EXPECT_FALSE(told().speechView);
        EXPECT_EQ(copied(), QStringLiteral("Hello"));
        row.undo();
        QApplication::processEvents();
        EXPECT_FALSE(told().speechView);
        EXPECT_EQ(copied(), QStringLiteral("Hello"));
    }
}

TEST_F(FullScreenResult, EachOpeningStartsAtHtml)
{
    // A pass-through with the markdown-to-HTML kind makes the area pick the markdown view for "#
    // Title".
    activate(sequenceOf(QStringLiteral("Docs"), {ofKind(TextActionType::markdownToHtml)}));
    manager.runs().setResultString(QStringLiteral("# Title"));
    ResultFullScreenView* first = openFromToolBar();
    auto* area = test::child<ResultAreaView>(first, "resultArea");
    EXPECT_EQ(area->currentKind(), ResultViewKind::markdown);
    EXPECT_EQ(area->mdViewerSelection(), ResultAreaView::kHtmlSegment);
    // Switching the sheet to Preview and closing it must not carry over: the next opening starts
    // at the HTML segment again.
    area->setMdViewerSelection(ResultAreaView::kPreviewSegment);
    manager.viewState().setVewFullResultsScreen(false);
    QApplication::processEvents();

    ResultFullScreenView* second = openFromToolBar();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(test::child<ResultAreaView>(second, "resultArea")->mdViewerSelection(), ResultAreaView::kHtmlSegment);
}

} // namespace
} // namespace quillery
