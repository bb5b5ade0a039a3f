// The whole window while an AI action waits for a fake service on this machine, through the real
// HTTP session: the keyboard goes on working as a user's keys reach it, through the window that has
// the keyboard.

#include "UiTestSupport.h"

#include "tests/support/FakeAIService.h"

#include "actions/ai/TextActionChatGPT.h"
#include "ai/client/AIError.h"
#include "ai/network/QtHttpSession.h"
#include "app/SessionTaskCanceller.h"
#include "ui/main/BaseView.h"
#include "ui/main/InputView.h"
#include "ui/main/ProcessingDialog.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace quillery {
namespace {

// Runs the main window against a fake chat service through the real Qt HTTP session, with the
// service holding its reply until `release()`, so each test acts while a run is waiting on the
// network. The fixture points `QUILLERY_AI_BASE_URL` at the service and installs the session
// before the manager and window use them. Its destructor releases the held reply before waiting
// for run workers, then closes the window and only afterwards uninstalls and shuts down the
// session. `press` sends keys to the focus window, as a keyboard does, so shortcuts are tried
// before the focused editor.
const QByteArray kChatPath = "/v1/chat/completions";

// `content` goes into the JSON string unescaped, so it must hold no quote or backslash;
// `chatAnswer("answer")` makes the reply whose text the first test expects as the result.
QByteArray chatAnswer(const QByteArray& content)
{
    return R"({"id":"c1","object":"chat.completion","created":1,"model":"gpt-4o-2024",
               "choices":[{"index":0,"message":{"role":"assistant","content":")" + content + R"("},
               "finish_reason":"stop"}]})";
}

AppServices cancellingThrough(AppServices services, std::shared_ptr<ai::HttpSession> session)
{
    // Cancelling web tasks goes through the same session the requests use, so a cancel closes the
    // connection the fake service sees.
    services.webTasks = std::make_shared<SessionTaskCanceller>(std::move(session));
    return services;
}

class WebRequestKeys : public testing::Test, protected test::MemoryServices {
protected:
    WebRequestKeys()
    {
        qputenv("QUILLERY_AI_BASE_URL", service.baseURL().toUtf8());
        ai::installSharedHttpSession(session);
        setHtmlViewFactory([](QWidget* parent) { return new test::RecordingHtmlView(parent); });
        auto held = test::FakeAIService::Reply::json(chatAnswer("answer"));
        // With `hold` set, the fake service keeps the request open until `release()`, which leaves
        // each run waiting.
        held.hold = true;
        service.setReply(kChatPath, held);

        manager.preferences().setApiKey(QStringLiteral("sk-test"));
        manager.setSelectedworkflowSeq(test::sequenceOf(QStringLiteral("Ask"), {std::make_shared<TextActionChatGPT>()}));
        manager.runs().setInputString(QStringLiteral("text"));
        window.setRoot(new BaseView(manager.screenContext()));
        window.resize(1000, 700);
        // `bringBack` runs last because it needs the window's root view to find the input.
        bringBack();
    }

    ~WebRequestKeys() override
    {
        service.release();
        manager.runs().waitForRunWorkers();
        window.close();
        QApplication::processEvents();
        setHtmlViewFactory({});
        ai::installSharedHttpSession(nullptr);
        session->shutDown();
        qunsetenv("QUILLERY_AI_BASE_URL");
    }

    // The window shown and active, the input with the keyboard.
    void bringBack()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        input()->setFocus();
        QApplication::processEvents();
    }

    QPlainTextEdit* input() const { return test::child<InputView>(&window, "input")->editor()->editor(); }
    ProcessingDialog* notice() const { return test::child<ProcessingDialog>(&window, "processingDialog"); }

    // A key as the keyboard sends it: to the window that has the keyboard, shortcuts first.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* focused = QGuiApplication::focusWindow();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key, modifiers);
    }

    // The run started from the keyboard, waiting for the service's answer.
    void startRun(std::size_t request)
    {
        // Ctrl+Return starts the selected workflow. `request` is the running total of requests the
        // service must have seen, not a count for this run.
        press(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(service.waitForRequests(request));
        processUntil([&] { return manager.runs().loadingWebResults(); });
        ASSERT_TRUE(notice()->isVisible());
    }

    void processUntil(const std::function<bool()>& condition)
    {
        // Polls every 5 ms for up to 20 s, then asserts. A failed `ASSERT` here returns only from
        // this helper.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            QTest::qWait(5);
        ASSERT_TRUE(condition());
    }

    void processUntilRunsEnd()
    {
        processUntil([&] { return !manager.runs().loadingResults() && !manager.runs().loadingWebResults(); });
    }

    test::FakeAIService service;
    const std::shared_ptr<ai::QtHttpSession> session = std::make_shared<ai::QtHttpSession>();
    // This member is built after `session` because it is declared after it, and the canceller
    // needs that session.
    AppManager manager{cancellingThrough(services(), session)};
    MainWindow window;
};

TEST_F(WebRequestKeys, TypingGoesToTheInputAndASpaceCancelsNothing)
{
    // With the cursor at the end, the typed keys append, so "text" becomes "textab c".
    input()->moveCursor(QTextCursor::End);
    startRun(1);
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_Space, Qt::Key_C})
        press(key);
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("textab c"));
    EXPECT_EQ(QApplication::focusWidget(), input());
    EXPECT_TRUE(notice()->isVisible());

    service.release();
    processUntilRunsEnd();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("answer"));
    // No abandoned connection means the space did not cancel the request, which was answered
    // normally.
    EXPECT_EQ(service.abandonedConnections(), 0);
    EXPECT_FALSE(notice()->isVisible());
}

TEST_F(WebRequestKeys, EscCtrlQAndCtrlWCancelTheRequestAndTheLastTwoLeave)
{
    const QString cancelled = ai::localizedDescription(ai::AIError(ai::TransportError::cancelled()));
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* command;
    } cases[] = {
        {"Esc", Qt::Key_Escape, Qt::NoModifier, nullptr},
        {"Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, "quit"},
        {"Ctrl+W", Qt::Key_W, Qt::ControlModifier, "closeWindow"},
    };
    // Requests and abandoned connections add up across cases, so case n waits for n of each.
    int request = 0;
    for (const auto& c : cases) {
        bringBack();
        // Clearing the result means the cancellation text checked below can only come from this
        // case.
        manager.runs().setResultString(QString());
        startRun(std::size_t(++request));
        std::optional<QSignalSpy> leaving;
        // Esc has no action to watch. Ctrl+Q and Ctrl+W must trigger their named actions exactly
        // once, besides cancelling.
        if (c.command)
            leaving.emplace(test::child<QAction>(&window, c.command), &QAction::triggered);
        press(c.key, c.modifiers);
        EXPECT_TRUE(service.waitForAbandonedConnections(request)) << c.name;
        processUntilRunsEnd();
        EXPECT_EQ(manager.runs().resultString(), cancelled) << c.name;
        EXPECT_FALSE(notice()->isVisible()) << c.name;
        if (leaving) {
            EXPECT_EQ(leaving->count(), 1) << c.name;
        }
    }
    // `bringBack` reshows the window at the start of every case, so only the last case, Ctrl+W,
    // leaves it hidden.
    EXPECT_FALSE(window.isVisible()) << "closed by Ctrl+W";
}

} // namespace
} // namespace quillery
