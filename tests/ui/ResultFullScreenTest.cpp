#include "FakeAudioPlayback.h"
#include "UiTestSupport.h"

#include "tests/support/FakeAIService.h"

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
#include "ui/sheets/ResultFullScreenView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillery {
namespace {

using test::FunctionAction;
using test::sequenceOf;

// The main screen in a window; the full-screen sheet opens from its tool bar.
class FullScreenResult : public test::UiTest {
protected:
    FullScreenResult()
    {
        window.resize(700, 600);
        window.show();
        QApplication::processEvents();
    }

    static TextActionPtr ofKind(TextActionType kind)
    {
        return std::make_shared<FunctionAction>([](const QString& text) { return text; }, kind);
    }

    // The open sheet, or null.
    ResultFullScreenView* sheet() const
    {
        for (auto* dialog : screen->findChildren<ResultFullScreenView*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }

    ResultFullScreenView* openFromToolBar()
    {
        auto* bar = screen->findChild<FootToolBar*>();
        // The tool bar's first button is the full-screen one.
        QTest::mouseClick(bar->findChildren<QToolButton*>().value(0), Qt::LeftButton);
        QApplication::processEvents();
        return sheet();
    }

    QWidget window;
    InputResultView* screen = new InputResultView(manager.screenContext(), &window);
};

TEST_F(FullScreenResult, TheToolBarOpensItOverTheWholeWindowAndItsOwnFirstButtonClosesIt)
{
    activate(sequenceOf(QStringLiteral("Plain"), {ofKind(TextActionType::trimLines)}));
    manager.runs().setInputString(QStringLiteral("result"));
    finishRuns();
    ResultFullScreenView* opened = openFromToolBar();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(manager.viewState().vewFullResultsScreen());
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->size(), window.size());
    window.resize(800, 640);
    QApplication::processEvents();
    EXPECT_EQ(opened->size(), window.size());
    auto* area = test::child<ResultAreaView>(opened, "resultArea");
    EXPECT_EQ(area->textEditor()->text(), QStringLiteral("result"));

    auto* ownBar = test::child<FootToolBar>(opened, "toolBar");
    QTest::mouseClick(ownBar->findChildren<QToolButton*>().value(0), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(manager.viewState().vewFullResultsScreen());
    EXPECT_EQ(sheet(), nullptr);

    // "Close" and Esc close it as well, each clearing the flag.
    openFromToolBar();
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
    activate(sequenceOf(QStringLiteral("Speak"), {ofKind(TextActionType::trimLines), ofKind(TextActionType::textToSpeech)}));
    manager.runs().setResultString(kErrorMarker.toString() + QStringLiteral("Error: Could not retrieve audio data"));
    ResultFullScreenView* opened = openFromToolBar();
    ASSERT_NE(opened, nullptr);
    auto* area = test::child<ResultAreaView>(opened, "resultArea");
    auto* line = test::child<QLabel>(area, "speechLine");
    EXPECT_EQ(area->currentKind(), ResultViewKind::speech);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Error: Could not retrieve audio data"));
    QTest::mouseClick(test::child<QPushButton>(opened, "copyButton"), Qt::LeftButton);
    EXPECT_EQ(pasteboard->text(), std::nullopt);

    // After a success the result is empty and the audio is in the player.
    manager.runs().setResultString(QString());
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), ResultAreaView::kSpeechInPlayer);

    // A plain result is copied exactly.
    activate(sequenceOf(QStringLiteral("Plain"), {ofKind(TextActionType::trimLines)}));
    manager.runs().setResultString(QStringLiteral("copied"));
    QTest::mouseClick(test::child<QPushButton>(opened, "copyButton"), Qt::LeftButton);
    EXPECT_EQ(pasteboard->text(), QStringLiteral("copied"));

    // Without a sequence the area goes and the tool bar stays.
    activate(nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(area->isVisible());
    EXPECT_TRUE(test::child<FootToolBar>(opened, "toolBar")->isVisible());
}

// Text to Speech against a fake service on this machine, through the real HTTP session, with the
// real player on fake playbacks.
class SpeechResult : public FullScreenResult {
protected:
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

    static TextActionSeqPtr workflow(const QString& id, ActionList actions)
    {
        auto sequence = sequenceOf(id, std::move(actions));
        sequence->setId(id);
        return sequence;
    }

    static TextActionPtr callOf(const QString& id)
    {
        auto call = std::make_shared<TextActionCallWorkflow>();
        call->updateOptions([&](TextActionCallWorkflowOptions& options) { options.workflowID = id; });
        return call;
    }

    // Ctrl+Return, to the window that has the keyboard, until the run has ended.
    void runFromTheKeyboard(std::size_t request)
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        QWindow* focused = QGuiApplication::focusWindow();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(service.waitForRequests(request));
        processUntil([&] { return !manager.runs().loadingResults(); });
    }

    // What Share offers from the screen's commands; an empty item when it offers nothing.
    ShareItem shared()
    {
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
        QStringList texts;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (label->isVisible())
                texts << label->text();
        for (const QPlainTextEdit* editor : widget->findChildren<QPlainTextEdit*>())
            if (editor->isVisible())
                texts << editor->toPlainText();
        return texts;
    }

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
    const TextActionSeqPtr speak = workflow(QStringLiteral("W-1"), {std::make_shared<TextActionTextToSpeech>()});
    const TextActionSeqPtr caller = workflow(QStringLiteral("Caller"), {callOf(QStringLiteral("W-1"))});
    const TextActionSeqPtr deep = workflow(QStringLiteral("Deep"), {callOf(QStringLiteral("Caller"))});
    manager.library().setWorkflowsSeqArray({speak, caller, deep});
    manager.runs().setInputString(QStringLiteral("Hello"));

    const QString failure = QStringLiteral("The server had an error while processing your request. Sorry about that!");
    const auto failed = test::FakeAIService::Reply::json(
        R"({"error":{"message":"The server had an error while processing your request. Sorry about that!","type":"server_error","param":null,"code":null}})",
        500);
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
    std::size_t requests = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        service.setReply("/v1/audio/speech", row.good ? spoken : failed);
        activate(row.workflow);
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
        EXPECT_EQ(line ? line->text() : QString(), row.good ? ResultAreaView::kSpeechInPlayer : failure);
        for (const QWidget* view : {static_cast<const QWidget*>(&window), static_cast<const QWidget*>(opened)})
            for (const QString& text : shownTexts(view))
                EXPECT_FALSE(text.contains(QStringLiteral("[<_"))) << text.toStdString();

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

TEST_F(FullScreenResult, EachOpeningStartsAtHtml)
{
    activate(sequenceOf(QStringLiteral("Docs"), {ofKind(TextActionType::markdownToHtml)}));
    manager.runs().setResultString(QStringLiteral("# Title"));
    ResultFullScreenView* first = openFromToolBar();
    auto* area = test::child<ResultAreaView>(first, "resultArea");
    EXPECT_EQ(area->currentKind(), ResultViewKind::markdown);
    EXPECT_EQ(area->mdViewerSelection(), ResultAreaView::kHtmlSegment);
    area->setMdViewerSelection(ResultAreaView::kPreviewSegment);
    manager.viewState().setVewFullResultsScreen(false);
    QApplication::processEvents();

    ResultFullScreenView* second = openFromToolBar();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(test::child<ResultAreaView>(second, "resultArea")->mdViewerSelection(), ResultAreaView::kHtmlSegment);
}

} // namespace
} // namespace quillery
