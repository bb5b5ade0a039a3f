/*
 * Exercises the options panels of the three AI text actions through the shared panel fixture: the
 * prompt examples overlay, the notice shown while no key is stored, the new-badge clearing that
 * waits for the event loop, and the text-to-speech speed stepper. Each test builds an action,
 * shows its panel in the fixture's host widget and drives the real widgets found by object name.
 * It then checks the action's options together with the fixture's save and run counters. One test
 * also points AI requests at a fake service and checks that editing sends it nothing and leaves
 * the stored key untouched.
 */
#include "PanelTestSupport.h"

#include "actions/ai/AIActionRequest.h"
#include "actions/ai/TextActionChatGPT.h"
#include "actions/ai/TextActionGenerateImage.h"
#include "actions/ai/TextActionTextToSpeech.h"
#include "actions/workflows/TextActionCallWorkflow.h"
#include "engine/FlagStore.h"
#include "tests/support/FakeAIService.h"
#include "ui/components/MyTextEditor.h"
#include "ui/components/Stepper.h"
#include "ui/panels/ai/PromptEditor.h"
#include "ui/panels/ai/TextToSpeechActionPanelView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

namespace quillery {
namespace {

// Adds a way to show a panel that leaves queued events unprocessed, so a test can look at the
// panel before its deferred steps run.
class AIPanels : public test::PanelTest {
protected:
    // The panel shown, with nothing queued processed yet.
    void showWithoutTurningTheLoop(TextAction& action)
    {
        // Replacing host deletes any earlier panel first; the new panel is parented to host, so
        // resetting host later deletes it the way folding a row does.
        host = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(host.get());
        column->addWidget(createOptionsPanel(action, manager.screenContext(), host.get()));
        host->show();
    }
};

// The three kinds that share the key notice and new-badge behaviour; the loops below run once per
// kind.
const TextActionType kAIKinds[] = {TextActionType::chatGPT, TextActionType::generateImage, TextActionType::textToSpeech};

// The kind's "new" flag as a test sets it, put back afterwards.
class NewFlagScope {
public:
    // Reads the flag before overwriting it, defaulting to true when unset, so the destructor
    // restores what was there and later tests see the flag they started with.
    NewFlagScope(const QString& key, bool value) : key_(key), before_(FlagStore::current()->flag(key, true))
    {
        FlagStore::current()->setFlag(key_, value);
    }
    ~NewFlagScope() { FlagStore::current()->setFlag(key_, before_); }

private:
    QString key_;
    bool before_;
};

// Maps each AI kind to its badge key; any other kind falls through to the text-to-speech key, so
// it only fits the kinds in kAIKinds.
QString newFlagKey(TextActionType kind)
{
    switch (kind) {
    case TextActionType::chatGPT:
        return TextActionChatGPT::kNewBadge.key();
    case TextActionType::generateImage:
        return TextActionGenerateImage::kNewBadge.key();
    default:
        return TextActionTextToSpeech::kNewBadge.key();
    }
}

TEST_F(AIPanels, PromptExamplesShowWhileThePromptIsEmptyAndUnfocused)
{
    // Each case pairs the expected placeholder with its length, a second check that catches
    // spacing or line-break changes that are easy to miss in the literal.
    struct Case {
        TextActionType kind;
        QString examples;
        qsizetype length;
    };
    for (const Case& c : {
             Case{TextActionType::chatGPT,
                  "Examples: \nTranslate input text to Spanish\nWrite a summary of text\nFix any grammar and spelling errors", 102},
             Case{TextActionType::generateImage,
                  "Example: \nGenerate a black and white image \n\nNote: \nIf empty will use only input text", 85},
         }) {
        const auto action = makeAction(c.kind);
        // As narrow as the editor's column gets, where the examples wrap the most.
        QWidget* panel = show(*action, 280);
        auto* editor = test::child<MyTextEditor>(panel, "Prompt");
        auto* examples = test::child<QLabel>(panel, "PromptPlaceholder");
        // A second focusable widget in the same window, so focus can leave the editor; activating
        // the window lets setFocus take effect.
        auto* other = new QLineEdit(host.get());
        other->show();
        QApplication::setActiveWindow(host.get());
        other->setFocus();
        EXPECT_EQ(examples->text(), c.examples);
        EXPECT_EQ(examples->text().size(), c.length);
        EXPECT_TRUE(examples->isVisible()) << rawValue(c.kind);
        EXPECT_TRUE(examples->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The label covers its parent with a one-pixel inset on each side, and mouse events pass
        // through it.
        EXPECT_EQ(examples->geometry(), examples->parentWidget()->rect().adjusted(1, 1, -1, -1));
        // At the narrowest width the wrapped text must still fit: the height the label needs for
        // its width is at most its actual height.
        EXPECT_LE(examples->heightForWidth(examples->width()), examples->height()) << "cut " << rawValue(c.kind);

        editor->setFocus();
        ASSERT_TRUE(editor->hasFocus());
        // Focus alone hides the examples, even while the prompt is still empty.
        EXPECT_FALSE(examples->isVisible()) << "focused " << rawValue(c.kind);
        // Typing a and deleting it empties the prompt through real edits rather than a direct text
        // change.
        QTest::keyClicks(editor, QStringLiteral("a"));
        QTest::keyClick(editor, Qt::Key_Backspace);
        EXPECT_FALSE(examples->isVisible()) << "emptied while focused " << rawValue(c.kind);
        other->setFocus();
        // The examples come back only once the editor is both empty and unfocused.
        EXPECT_TRUE(examples->isVisible()) << "emptied and left " << rawValue(c.kind);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("b"));
        other->setFocus();
        EXPECT_FALSE(examples->isVisible()) << "filled and left " << rawValue(c.kind);
    }
}

TEST_F(AIPanels, TheMissingKeyNoticeFollowsTheStoredKey)
{
    for (const TextActionType kind : kAIKinds) {
        // The key is cleared before each kind so every panel starts with the notice shown.
        manager.preferences().setApiKey(QString());
        const auto action = makeAction(kind);
        QWidget* panel = show(*action);
        auto* notice = test::child<QLabel>(panel, "MissingKeyNotice");
        EXPECT_EQ(notice->text(), QStringLiteral("No OpenAI API Key\nPlease go to app settings to set your API key."));
        EXPECT_EQ(notice->font().pointSize(), 12);
        EXPECT_TRUE(notice->isVisible()) << rawValue(kind);
        // Entered elsewhere (the settings screen): no edit in the panel is needed.
        manager.preferences().setApiKey(QStringLiteral("   "));
        // A key of three spaces already hides the notice, so any non-empty stored string counts as
        // a key here.
        EXPECT_FALSE(notice->isVisible()) << rawValue(kind);
        manager.preferences().setApiKey(QString());
        EXPECT_TRUE(notice->isVisible()) << rawValue(kind);
    }
    // Toggling the key changes no action, so nothing is saved.
    EXPECT_EQ(saves, 0);
}

TEST_F(AIPanels, TheNewMarksGoOnlyAfterTheEventLoopTurns)
{
    for (const TextActionType kind : kAIKinds) {
        const NewFlagScope flag(newFlagKey(kind), true);
        const auto action = makeAction(kind);
        action->setIsNew(true);
        // stateChanged is counted from here, and resetCounts zeroes saves and runs so only this
        // kind's show is measured.
        QSignalSpy redraws(&manager, &AppManager::stateChanged);
        resetCounts();

        showWithoutTurningTheLoop(*action);
        // Both marks are still set before the loop turns: clearing is queued, not done while the
        // panel is built.
        EXPECT_TRUE(action->isNew()) << rawValue(kind);
        EXPECT_TRUE(FlagStore::current()->flag(newFlagKey(kind), false)) << rawValue(kind);
        QApplication::processEvents();
        EXPECT_FALSE(action->isNew()) << rawValue(kind);
        EXPECT_FALSE(FlagStore::current()->flag(newFlagKey(kind), true)) << rawValue(kind);
        // Only the chat kind asks for one redraw when its mark clears; the other two clear without
        // it.
        EXPECT_EQ(redraws.size(), kind == TextActionType::chatGPT ? 1 : 0) << rawValue(kind);

        // Once the flag is off, showing a panel does nothing.
        action->setIsNew(true);
        // With the badge flag already off, the action's own mark, set again, is left alone, and
        // the redraw count does not grow.
        show(*action);
        EXPECT_TRUE(action->isNew()) << rawValue(kind);
        EXPECT_EQ(redraws.size(), kind == TextActionType::chatGPT ? 1 : 0) << rawValue(kind);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(runs(), 0);
    }
}

// The row folded (the panel deleted) before the queued step runs; then the action gone too.
TEST_F(AIPanels, AFoldRightAfterShowingIsSafe)
{
    const NewFlagScope flag(TextActionChatGPT::kNewBadge.key(), true);
    auto action = makeAction(TextActionType::chatGPT);
    showWithoutTurningTheLoop(*action);
    // Deleting the panel before the queued step runs still clears the flag, so that step does not
    // depend on the panel.
    host.reset();
    QApplication::processEvents();
    EXPECT_FALSE(FlagStore::current()->flag(TextActionChatGPT::kNewBadge.key(), true));

    FlagStore::current()->setFlag(TextActionChatGPT::kNewBadge.key(), true);
    showWithoutTurningTheLoop(*action);
    host.reset();
    // With the action deleted as well, the queued step does nothing and the flag stays on.
    action.reset();
    QApplication::processEvents();
    EXPECT_TRUE(FlagStore::current()->flag(TextActionChatGPT::kNewBadge.key(), false)) << "dropped with the action";
}

TEST_F(AIPanels, EditsSendNoRequestAndStoreNoKey)
{
    test::FakeAIService service;
    // Points AI requests at the fake service; Unset removes the variable when the test ends, even
    // if an assertion returns early.
    qputenv("QUILLERY_AI_BASE_URL", service.baseURL().toUtf8());
    struct Unset {
        ~Unset() { qunsetenv("QUILLERY_AI_BASE_URL"); }
    } unset;
    manager.preferences().setApiKey(QStringLiteral("sk-test"));
    // Key changes are counted from here, so setting the key just above is not counted.
    QSignalSpy keyChanges(&manager.preferences(), &Preferences::apiKeyChanged);
    manager.runs().setInputString(QStringLiteral("Some text to rewrite."));

    const auto chat = addAction<TextActionChatGPT>();
    QTest::keyClicks(test::child<MyTextEditor>(show(*chat), "Prompt"), QStringLiteral("abc"));
    EXPECT_EQ(chat->options().prompt, QStringLiteral("abc"));
    // One save per keystroke, three for abc, and no run.
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(runs(), 0);

    // Calling a workflow that holds an AI action is no way around it.
    const TextActionSeqPtr aiWorkflow = workflow;
    const auto call = addAction<TextActionCallWorkflow>();
    manager.library().setWorkflowsSeqArray({workflow, aiWorkflow});
    auto* picker = test::child<QComboBox>(show(*call), "WorkflowID");
    emit picker->activated(picker->findData(aiWorkflow->id()));
    EXPECT_EQ(call->options().workflowID, aiWorkflow->id());
    // Choosing the workflow writes its id with one save.
    EXPECT_EQ(saves, 1);

    // Anything queued is finished first, so the checks see no run, no request at the fake service,
    // no key change and the stored secret as it was.
    finishRuns();
    EXPECT_EQ(runs(), 0);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(keyChanges.size(), 0);
    EXPECT_EQ(secrets->secret(Preferences::kApiKeyKey.toString()), QStringLiteral("sk-test"));
}

TEST_F(AIPanels, SpeedStepsInTenthsAndStopsAtItsBounds)
{
    const auto action = addAction<TextActionTextToSpeech>();
    QWidget* panel = show(*action);
    EXPECT_EQ(test::child<QComboBox>(panel, "SpeechModel")->currentText(), QStringLiteral("tts-1-hd"));
    EXPECT_EQ(test::child<QComboBox>(panel, "Voice")->currentText(), QStringLiteral("Alloy"));
    auto* value = test::child<QLabel>(panel, "SpeedValue");
    auto* speed = test::child<Stepper>(panel, "Speed");
    EXPECT_EQ(value->text(), QStringLiteral("1.0"));

    // Nine steps of a tenth take the default 1.0 down to 0.1, one save each.
    for (int step = 0; step < 9; ++step)
        speed->stepDown();
    EXPECT_EQ(action->options().speed, 0.1f);
    EXPECT_EQ(value->text(), QStringLiteral("0.1"));
    EXPECT_EQ(saves, 9);
    // A tenth step down at the bottom bound changes nothing and saves nothing.
    speed->stepDown();
    EXPECT_EQ(saves, 9);
    speed->stepUp();
    EXPECT_EQ(action->options().speed, 0.2f);

    // A stored speed outside the range shows as stored; a step towards the range lands on its bound.
    action->updateOptions([](auto& options) { options.speed = 2.5f; });
    EXPECT_EQ(value->text(), QStringLiteral("2.5"));
    // Stepping up from 2.5 moves further out of range, so the value is kept; stepping down clamps
    // to the top bound, 1.0.
    speed->stepUp();
    EXPECT_EQ(action->options().speed, 2.5f);
    speed->stepDown();
    EXPECT_EQ(action->options().speed, 1.0f);

    constexpr float inf = std::numeric_limits<float>::infinity();
    // speedTenths rounds to whole tenths: 0.25 gives 3, so half a tenth rounds up; -1.0 keeps its
    // sign as -10, NaN reads as the 1.0 default, and infinity stops at 10^18 instead of
    // overflowing qint64.
    for (const auto& [stored, tenths] : std::vector<std::pair<float, qint64>>{
             {1.0f, 10}, {0.1f, 1}, {0.3f, 3}, {0.25f, 3}, {2.5f, 25}, {-1.0f, -10}, {std::nanf(""), 10}, {inf, 1'000'000'000'000'000}})
        EXPECT_EQ(TextToSpeechActionPanelView::speedTenths(stored), tenths) << stored;
}

} // namespace
} // namespace quillery
