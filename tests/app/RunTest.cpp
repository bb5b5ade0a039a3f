/*
 * Tests how the run controller starts, orders, publishes and drops runs of the active sequence,
 * and how it reports back from worker threads. Input changes start live runs, long inputs wait for
 * a pause in typing, web actions and disabled updates hold runs back, and the newest request is
 * the only one that publishes. Gates park a worker at a chosen text so that a test can edit the
 * originals, change the workflow list or decide which run ends first. finishRuns waits for the
 * workers and then processes events, which is where finishes and reports are applied on the main
 * thread; scheduler advances fire the delayed work. The last tests check the limit that a run's
 * step gave up at and the notice text built from it.
 */
#include "AppTestSupport.h"

#include "engine/ActionFactory.h"
#include "engine/LiveRunState.h"
#include "engine/RunReporter.h"
#include "actions/characters/TextActionConvertCase.h"
#include "actions/insert/TextActionRepeatText.h"
#include "actions/words/TextActionReplaceString.h"
#include "app/LimitNotice.h"
#include "engine/TextActionWithOptions.h"

#include <QLocale>

#include <atomic>

using namespace quillery;
using namespace quillery::test;
using namespace std::chrono_literals;

namespace {

using Runs = AppTest;

QString repeated(const QString& piece, int times) { return piece.repeated(times); }

} // namespace

TEST_F(Runs, InputChangePublishesTheResultOfTheActiveSequence)
{
    // Activating can itself start a run; finishRuns lets it end before the input under test is
    // set.
    activate(sequenceOf(QStringLiteral("w"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    finishRuns();
    manager.runs().setInputString(QStringLiteral("abc"));
    // Loading is on as soon as the input changes, before the worker ends, and a short input is
    // saved at once.
    EXPECT_TRUE(manager.runs().loadingResults());
    EXPECT_EQ(standard->stringValue(QStringLiteral("SavedInputString")), QStringLiteral("abc"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("<abc>"));
    EXPECT_FALSE(manager.runs().loadingResults());
    // Nothing is left pending once the finish is applied.
    EXPECT_EQ(manager.runs().pendingUpdateTasks(), 0);
}

TEST_F(Runs, LongInputsWaitForAPauseInTyping)
{
    struct Case {
        const char* what;
        QString input;
        bool debounced;
    };
    // Two UTF-16 units that make one character, so the cases show that the threshold counts
    // characters.
    const QString eAcute = QStringLiteral("e\u0301"); // two UTF-16 units, one character
    // Up to 3000 characters run at once, whatever their number of units; 3001 wait for the pause.
    const Case cases[] = {
        {"3000 characters", repeated(QStringLiteral("a"), 3000), false},
        {"3001 characters", repeated(QStringLiteral("a"), 3001), true},
        {"2000 characters in 4000 units", repeated(eAcute, 2000), false},
        {"3001 characters in 6002 units", repeated(eAcute, 3001), true},
    };
    activate(sequenceOf(QStringLiteral("w"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    for (const Case& c : cases) {
        // Each case starts with no run under way, an empty result and no saved input, so what
        // follows belongs to this case only.
        finishRuns();
        manager.runs().setResultString(QString());
        standard->removeValue(QStringLiteral("SavedInputString"));

        manager.runs().setInputString(c.input);
        finishRuns();
        if (!c.debounced) {
            EXPECT_EQ(manager.runs().resultString(), u'<' + c.input + u'>') << c.what;
            EXPECT_EQ(standard->stringValue(QStringLiteral("SavedInputString")), c.input) << c.what;
            continue;
        }
        // A waiting input neither runs nor is saved.
        EXPECT_TRUE(manager.runs().resultString().isEmpty()) << c.what;
        EXPECT_FALSE(standard->contains(QStringLiteral("SavedInputString"))) << c.what;

        // Another keystroke before the pause ends starts the wait again.
        scheduler->advance(400ms);
        const QString typedOn = c.input + u'x';
        manager.runs().setInputString(typedOn);
        scheduler->advance(400ms);
        finishRuns();
        EXPECT_TRUE(manager.runs().resultString().isEmpty()) << c.what;

        // 100 ms more makes 500 ms since the last keystroke; now the run happens and the input is
        // saved.
        scheduler->advance(100ms);
        finishRuns();
        EXPECT_EQ(manager.runs().resultString(), u'<' + typedOn + u'>') << c.what;
        EXPECT_EQ(standard->stringValue(QStringLiteral("SavedInputString")), typedOn) << c.what;
    }
}

TEST_F(Runs, LiveRunsAreRefusedForWebActionsEvenDisabledOnes)
{
    // Each of the three web kinds, disabled, still makes the sequence refuse live runs.
    for (TextActionType webKind : {TextActionType::chatGPT, TextActionType::generateImage, TextActionType::textToSpeech}) {
        TextActionPtr webAction = makeAction(webKind);
        webAction->setEnabled(false);
        activate(sequenceOf(QStringLiteral("ai"), {webAction, wrapIn(QStringLiteral("["), QStringLiteral("]"))}));
        // Clears the result left by the previous kind, so the emptiness checked below belongs to
        // this kind.
        manager.runs().setResultString(QString());

        manager.runs().setInputString(QStringLiteral("text"));
        // Refused at once: loading never turns on.
        EXPECT_FALSE(manager.runs().loadingResults()) << rawValue(webKind);
        finishRuns();
        EXPECT_TRUE(manager.runs().resultString().isEmpty()) << rawValue(webKind);

        // The explicit run runs it; the disabled action is skipped.
        manager.runs().runNow();
        finishRuns();
        EXPECT_EQ(manager.runs().resultString(), QStringLiteral("[text]")) << rawValue(webKind);
    }
}

TEST_F(Runs, LiveResultsOffAndSuppressedRunsDropRequests)
{
    // With live results off, an input change runs nothing, but runNow still runs.
    manager.preferences().setLiveResults(false);
    activate(sequenceOf(QStringLiteral("w"), {wrapIn(QStringLiteral("["), QStringLiteral("]"))}));
    manager.runs().setInputString(QStringLiteral("a"));
    finishRuns();
    EXPECT_TRUE(manager.runs().resultString().isEmpty());
    manager.runs().runNow();
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("[a]"));

    // With updates disabled even runNow is dropped, with nothing loading and nothing pending.
    manager.runs().setDisableUpdateResults(true);
    manager.runs().runNow();
    EXPECT_FALSE(manager.runs().loadingResults());
    EXPECT_EQ(manager.runs().pendingUpdateTasks(), 0);
}

TEST_F(Runs, EditorPauseHoldsRunsBackForHalfASecond)
{
    // Updates are disabled while activating, so activation starts no run of its own.
    manager.runs().setDisableUpdateResults(true);
    activate(sequenceOf(QStringLiteral("w"), {wrapIn(QStringLiteral("["), QStringLiteral("]"))}));
    manager.runs().setDisableUpdateResults(false);
    manager.runs().pauseResultUpdates();
    // The pause holds this request back: at 499 ms nothing is loading, and at 500 ms the pause
    // ends by itself and the held run goes ahead on the empty input, giving "[]".
    manager.runs().updateResults(true);
    finishRuns();
    EXPECT_TRUE(manager.runs().resultString().isEmpty());
    scheduler->advance(499ms);
    EXPECT_FALSE(manager.runs().loadingResults());
    scheduler->advance(1ms);
    EXPECT_FALSE(manager.runs().disableUpdateResults());
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("[]"));
}

TEST_F(Runs, TheCancelMarkerIsNeverShown)
{
    manager.runs().setResultString(QStringLiteral("before"));
    // A run whose result is the cancel marker leaves the earlier result in place and still ends
    // loading.
    activate(sequenceOf(QStringLiteral("w"), {std::make_shared<FunctionAction>([](const QString&) {
                            return kCancelMarker.toString();
                        })}));
    manager.runs().setInputString(QStringLiteral("x"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("before"));
    EXPECT_FALSE(manager.runs().loadingResults());
}

// Two runs, A requested before B, held at gates so that the test decides which ends first.
TEST_F(Runs, OnlyTheNewestRunPublishes)
{
    // Two runs on one sequence: A on inputA and B on "xb"; gateA is the piece of A that blocks,
    // since a gate only stops the texts that were closed.
    struct Case {
        const char* what;
        RunToLinesType mode;
        QString filter;
        QString inputA;
        QString gateA; // the text A's first action waits on
        bool bFinishesFirst;
    };
    // In whole-text mode A's only action is under way when B begins: A ends with a real, stale
    // result.
    const Case cases[] = {
        {"whole text, B first", RunToLinesType::allLines, {}, QStringLiteral("a"), QStringLiteral("a"), true},
        {"whole text, A first", RunToLinesType::allLines, {}, QStringLiteral("a"), QStringLiteral("a"), false},
        // A is cancelled in its first match or line only, so its result mixes the marker with real
        // output.
        {"regex matches", RunToLinesType::regex, QStringLiteral("\\w+"), QStringLiteral("a1 a2"), QStringLiteral("a1"), true},
        {"lines", RunToLinesType::startingWithText, QStringLiteral("x"), QStringLiteral("x1\nx2"), QStringLiteral("x1"), true},
    };
    // Fresh gates for each case, so no gate opened in an earlier case lets a run through.
    for (const Case& c : cases) {
        Gates gates;
        // The gate step comes first, so each run blocks before the wrap.
        auto sequence = sequenceOf(QStringLiteral("w"), {gatedBy(gates), wrapIn(QStringLiteral("["), QStringLiteral("]"))});
        sequence->setRunToLinesType(c.mode);
        sequence->setFilterText(c.filter);
        gates.close(c.gateA);
        gates.close(QStringLiteral("xb"));
        // Updates are disabled around the switch, so activation starts no third run that would
        // blur which run is newest.
        manager.runs().setDisableUpdateResults(true);
        activate(sequence);
        manager.runs().setResultString(QString());
        manager.runs().setDisableUpdateResults(false);

        // A blocks at its gate and B at "xb"; only then does the case choose the order in which
        // they end.
        manager.runs().setInputString(c.inputA);
        gates.waitUntilReached(c.gateA);
        manager.runs().setInputString(QStringLiteral("xb"));
        gates.waitUntilReached(QStringLiteral("xb"));

        // B ends first and shows "[xb]"; A ends afterwards with a stale result, which must not
        // replace it.
        if (c.bFinishesFirst) {
            gates.open(QStringLiteral("xb"));
            processUntil([&] { return !manager.runs().resultString().isEmpty(); });
            EXPECT_EQ(manager.runs().resultString(), QStringLiteral("[xb]")) << c.what;
            gates.open(c.gateA);
            finishRuns();
        } else {
            // A ends first: one task is left (B), and A's finish neither shows anything nor ends
            // loading.
            gates.open(c.gateA);
            processUntil([&] { return manager.runs().pendingUpdateTasks() == 1; });
            // B has not ended: nothing shown, and still loading.
            EXPECT_TRUE(manager.runs().resultString().isEmpty()) << c.what;
            EXPECT_TRUE(manager.runs().loadingResults()) << c.what;
            gates.open(QStringLiteral("xb"));
            finishRuns();
        }
        // Whichever order, only B's result stays, and nothing is left loading or pending.
        EXPECT_EQ(manager.runs().resultString(), QStringLiteral("[xb]")) << c.what;
        EXPECT_FALSE(manager.runs().loadingResults()) << c.what;
        EXPECT_EQ(manager.runs().pendingUpdateTasks(), 0) << c.what;
    }
}

TEST_F(Runs, ARunOfAFormerSequenceIsNotShown)
{
    Gates gates;
    gates.close(QStringLiteral("x"));
    activate(sequenceOf(QStringLiteral("old"), {gatedBy(gates)}));
    manager.runs().setInputString(QStringLiteral("x"));
    gates.waitUntilReached(QStringLiteral("x"));

    // Updates disabled, so the new sequence starts no run and only the old run's end is tested.
    manager.runs().setDisableUpdateResults(true); // switch without a run of the new sequence
    manager.setActiveActionsSeq(sequenceOf(QStringLiteral("new"), {}));
    // The old sequence's run ends after the switch and neither publishes nor leaves loading on.
    gates.open(QStringLiteral("x"));
    finishRuns();
    EXPECT_TRUE(manager.runs().resultString().isEmpty());
    EXPECT_FALSE(manager.runs().loadingResults());
}

namespace {

// Options with one text field, "!" by default; the test clears it so the step adds nothing.
struct SuffixOptions {
    QString suffix = QStringLiteral("!");

    // The field table pairs the name "Suffix" with the suffix member.
    static constexpr std::tuple fields{OptionField{u"Suffix", &SuffixOptions::suffix}};
};

// An action with options that reports back like the real ones: its "new" badge, and a flag of its
// own that the views read.
class SuffixAction : public TextActionWithOptions<SuffixOptions> {
public:
    // Has the addSuffix type and that type's display name.
    SuffixAction() : TextActionWithOptions(TextActionType::addSuffix, displayName(TextActionType::addSuffix)) {}

    // Runs on the worker and reads its options once. Its reports to the reporter are handed a
    // lambda for the shown action, which the test below sees applied on the main thread only once
    // events are processed.
    QString transform(const QString& text, const RunContext& context) override
    {
        const SuffixOptions options = this->options();
        const bool emptySuffix = options.suffix.isEmpty();
        context.reporter().updateShownAction(
            *this, [emptySuffix](SuffixAction& shown) { shown.sawEmptySuffix = emptySuffix; });
        // Asks to clear the badge only while the action it runs as reports itself new; the key
        // names the flag in the settings.
        if (isNew())
            context.reporter().clearNewBadge(*this, QStringLiteral("isSuffixTestNew"));
        return text + options.suffix;
    }

    // Carries options, name and enabled state into a new action; the test below shows that a run
    // keeps working on what it started with after the original is edited.
    std::shared_ptr<TextAction> copy() const override
    {
        auto duplicate = std::make_shared<SuffixAction>();
        duplicate->setOptions(options());
        duplicate->setName(name());
        duplicate->setEnabled(enabled());
        return duplicate;
    }

    // Main thread.
    bool sawEmptySuffix = false;
};

} // namespace

TEST_F(Runs, ARunWorksOnItsSnapshotAndReportsBackToTheOriginals)
{
    Gates gates;
    gates.close(QStringLiteral("in"));
    auto suffix = std::make_shared<SuffixAction>();
    suffix->setIsNew(true);
    // An empty suffix, so a run that used its snapshot returns "in" unchanged.
    suffix->updateOptions([](SuffixOptions& o) { o.suffix.clear(); });
    auto sequence = sequenceOf(QStringLiteral("w"), {gatedBy(gates), suffix});
    manager.runs().setDisableUpdateResults(true);
    activate(sequence);
    manager.runs().setDisableUpdateResults(false);

    manager.runs().setInputString(QStringLiteral("in"));
    gates.waitUntilReached(QStringLiteral("in"));
    // Edits during the run reach neither its options nor its list of actions.
    suffix->updateOptions([](SuffixOptions& o) { o.suffix = QStringLiteral("?"); });
    sequence->setActionsArray({suffix});
    gates.open(QStringLiteral("in"));
    // Only waits for the worker; the finish and the reports stay queued until events are
    // processed, so the originals are still untouched.
    manager.runs().waitForRunWorkers();
    // Nothing of the run reaches the views before its finish.
    EXPECT_FALSE(suffix->sawEmptySuffix);
    EXPECT_TRUE(suffix->isNew());
    EXPECT_FALSE(standard->contains(QStringLiteral("isSuffixTestNew")));
    // Applies the finish and the queued reports on the main thread.
    QCoreApplication::processEvents();

    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("in"));
    EXPECT_TRUE(suffix->sawEmptySuffix);
    EXPECT_FALSE(suffix->isNew());
    // The badge flag lives in the standard settings.
    EXPECT_EQ(standard->value(QStringLiteral("isSuffixTestNew")), Value(false));
}

namespace {

// An action that shows a web request's busy state and a downloaded image while it runs.
class LiveStateProbe : public TextAction {
public:
    // Keeps a reference to the gates; the test's local gates must outlive every run of this action
    // and of its copies, which the test ensures by finishing the runs first.
    explicit LiveStateProbe(Gates& gates)
        : TextAction(TextActionType::generateImage, displayName(TextActionType::generateImage)), gates_(gates)
    {
    }

    // Sets the busy flag and the image data, then parks at the gate, so the test can look at the
    // live state while the run is still under way.
    QString transform(const QString& text, const RunContext& context) override
    {
        context.liveState().setLoadingWebResults(true);
        context.liveState().setImageData(QByteArrayLiteral("image"));
        gates_.pass(text);
        context.liveState().setLoadingWebResults(false);
        return text;
    }

    // The copy shares the same gates, so the worker's copy blocks on the test's gate.
    std::shared_ptr<TextAction> copy() const override { return std::make_shared<LiveStateProbe>(gates_); }

private:
    Gates& gates_;
};

} // namespace

TEST_F(Runs, WhatARunShowsAtOnceReachesTheStateWhileItGoesOn)
{
    Gates gates;
    gates.close(QStringLiteral("x"));
    activate(sequenceOf(QStringLiteral("image"), {std::make_shared<LiveStateProbe>(gates)}));
    manager.runs().setInputString(QStringLiteral("x"));
    // generateImage is a web action, so the live run is refused and only the explicit run starts.
    manager.runs().runNow();
    gates.waitUntilReached(QStringLiteral("x"));
    // The live state reaches the state through main-thread events, so the test processes them
    // until the busy flag shows.
    processUntil([&] { return manager.runs().loadingWebResults(); });
    EXPECT_EQ(manager.runs().imageData().value_or(QByteArray()), QByteArrayLiteral("image"));
    // The run has not ended while the test sees its live state.
    EXPECT_EQ(manager.runs().pendingUpdateTasks(), 1);

    gates.open(QStringLiteral("x"));
    finishRuns();
    EXPECT_FALSE(manager.runs().loadingWebResults());
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("x"));
}

TEST_F(Runs, AnInvalidPatternReachesTheOriginalReplaceAction)
{
    auto replace = std::make_shared<TextActionReplaceString>();
    replace->updateOptions([](TextActionReplaceStringOptions& o) {
        o.isRegEx = true;
        // "(" is not a valid pattern; the result is the notice text, and the flag is set on the
        // original action even though the run worked on a copy.
        o.replaceString = QStringLiteral("(");
    });
    activate(sequenceOf(QStringLiteral("w"), {replace}));
    manager.runs().setInputString(QStringLiteral("abc"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral(" -- Not valid RegEx -- "));
    EXPECT_TRUE(replace->notValidRegEx());

    // A valid pattern clears the flag on the next run, and "b" is taken out of "abc".
    replace->updateOptions([](TextActionReplaceStringOptions& o) { o.replaceString = QStringLiteral("b"); });
    manager.runs().setInputString(QStringLiteral("abc"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("ac"));
    EXPECT_FALSE(replace->notValidRegEx());
}

namespace {

// Notes the ids of the workflows a run offers to called workflows.
class WorkflowListProbe : public TextAction {
public:
    // The list is shared, so the copy that the run uses records into the test's list.
    explicit WorkflowListProbe(std::shared_ptr<QStringList> seen)
        : TextAction(TextActionType::useWorkflow, displayName(TextActionType::useWorkflow)), seen_(std::move(seen))
    {
    }

    QString transform(const QString& text, const RunContext& context) override
    {
        for (const auto& workflow : context.workflows())
            *seen_ << workflow->id();
        return text;
    }

    std::shared_ptr<TextAction> copy() const override { return std::make_shared<WorkflowListProbe>(seen_); }

private:
    std::shared_ptr<QStringList> seen_;
};

} // namespace

TEST_F(Runs, CalledWorkflowsComeFromTheListAsItWasAtTheRequest)
{
    Gates gates;
    gates.close(QStringLiteral("in"));
    auto seen = std::make_shared<QStringList>();
    auto first = sequenceOf(QStringLiteral("first"), {});
    auto second = sequenceOf(QStringLiteral("second"), {});
    // The library holds both workflows when the run is requested.
    manager.library().setWorkflowsSeqArray({first, second});
    // Updates are disabled around activation, so the only run is the one requested with "in".
    manager.runs().setDisableUpdateResults(true);
    activate(sequenceOf(QStringLiteral("w"), {gatedBy(gates), std::make_shared<WorkflowListProbe>(seen)}));
    manager.runs().setDisableUpdateResults(false);

    manager.runs().setInputString(QStringLiteral("in"));
    gates.waitUntilReached(QStringLiteral("in"));
    // The list shrinks after the run is under way; the probe still sees both ids, in the old
    // order.
    manager.library().setWorkflowsSeqArray({second});
    gates.open(QStringLiteral("in"));
    finishRuns();
    EXPECT_EQ(*seen, QStringList({first->id(), second->id()}));
}

TEST_F(Runs, ChangingTheActiveSequence)
{
    // A disabled CSV-to-Markdown step is still enough to switch the editor to the monospaced font.
    auto csv = makeAction(TextActionType::csvToMarkdown);
    csv->setEnabled(false);
    auto table = sequenceOf(QStringLiteral("table"), {csv});
    auto plain = sequenceOf(QStringLiteral("plain"), {wrapIn(QStringLiteral("("), QStringLiteral(")"))});
    // Audio data to show that a switch drops it.
    manager.runs().setAudioData(QByteArray("audio"));
    manager.runs().setResultString(QStringLiteral("fine"));

    manager.runs().setDisableUpdateResults(true);
    // One switch cancels running web tasks once, drops the audio, keeps an ordinary result and
    // saves the new sequence's id.
    manager.setActiveActionsSeq(table);
    EXPECT_EQ(webTasks->cancels, 1);
    EXPECT_TRUE(manager.viewState().useMonospacedFont());
    EXPECT_TRUE(manager.runs().audioData().isNull());
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("fine")); // a normal result stays
    EXPECT_EQ(standard->stringValue(QStringLiteral("ActiveActionsSeq")), table->id());

    // A result whose request failed goes with its sequence.
    manager.runs().setDisableUpdateResults(false);
    // This step's run yields "No key" and marks the result as a failed request.
    manager.setActiveActionsSeq(sequenceOf(QStringLiteral("refused"), {std::make_shared<RefusedRequest>(QStringLiteral("No key"))}));
    manager.runs().runNow();
    finishRuns();
    ASSERT_EQ(manager.runs().resultString(), QStringLiteral("No key"));
    ASSERT_TRUE(manager.runs().resultRequestFailed());
    manager.runs().setDisableUpdateResults(true);
    // A failed request's result is cleared on the next switch, with its flag, and the font goes
    // back.
    manager.setActiveActionsSeq(plain);
    EXPECT_FALSE(manager.viewState().useMonospacedFont());
    EXPECT_TRUE(manager.runs().resultString().isEmpty());
    EXPECT_FALSE(manager.runs().resultRequestFailed());

    // Markers in a result that no failed run gave are text.
    manager.runs().setResultString(QStringLiteral("[<_Error_>]other case"));
    manager.setActiveActionsSeq(nullptr);
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("[<_Error_>]other case"));
    EXPECT_EQ(standard->stringValue(QStringLiteral("ActiveActionsSeq")), plain->id());
    EXPECT_FALSE(manager.viewState().useMonospacedFont());
}

TEST_F(Runs, TitleCaseReadsTheWordListOfTheStateWhenTheRunWasRequested)
{
    auto titleCase = std::make_shared<TextActionConvertCase>();
    titleCase->setOptions({ConvertCaseType::titleCase});
    // The word list is set before the run is requested, and the title case then keeps "MICE" as
    // written: "a mice tale" becomes "A MICE Tale".
    manager.preferences().setCustomCaseWordsList(QStringLiteral("MICE"));
    activate(sequenceOf(QStringLiteral("w"), {titleCase}));
    finishRuns();
    manager.runs().setInputString(QStringLiteral("a mice tale"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("A MICE Tale"));
}

TEST_F(Runs, SelectingMakesTheSequenceActiveAndRunsIt)
{
    auto sequence = sequenceOf(QStringLiteral("w"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))});
    manager.runs().setInputString(QStringLiteral("x"));
    // Selecting both activates and runs on the input already there.
    manager.setSelectedActionsSeq(sequence);
    EXPECT_EQ(manager.activeActionsSeq(), sequence);
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("<x>"));
}

TEST_F(Runs, RestoringTheRememberedSequence)
{
    // Builds the built-in sequences, so actionsSeqArray has a front and a back to compare with.
    manager.buildActionSequences();
    auto first = sequenceOf(QStringLiteral("first"), {wrapIn(QStringLiteral("1"), QString())});
    auto second = sequenceOf(QStringLiteral("second"), {wrapIn(QStringLiteral("2"), QString())});
    manager.library().setWorkflowsSeqArray({first, second});
    manager.runs().setInputString(QStringLiteral("x"));

    // A workflow: the built-in selection is reset quietly, the workflow runs.
    standard->setValue(QStringLiteral("ActiveActionsSeq"), second->id());
    manager.restoreActiveSequence();
    EXPECT_EQ(manager.selectedActionsSeq(), manager.library().actionsSeqArray().front());
    EXPECT_EQ(manager.selectedworkflowSeq(), second);
    EXPECT_EQ(manager.activeActionsSeq(), second);
    EXPECT_EQ(manager.activeSeqType(), SeqType::workFlow);
    EXPECT_TRUE(manager.viewState().pushActive());
    EXPECT_EQ(standard->stringValue(QStringLiteral("ActiveActionsSeq")), second->id());
    EXPECT_EQ(manager.runs().pendingUpdateTasks(), 1);
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("2x"));

    // A built-in sequence.
    const TextActionSeqPtr builtIn = manager.library().actionsSeqArray().back();
    standard->setValue(QStringLiteral("ActiveActionsSeq"), builtIn->id());
    manager.viewState().setPushActive(false);
    manager.restoreActiveSequence();
    EXPECT_EQ(manager.selectedworkflowSeq(), first);
    EXPECT_EQ(manager.activeActionsSeq(), builtIn);
    EXPECT_EQ(manager.activeSeqType(), SeqType::action);
    EXPECT_TRUE(manager.viewState().pushActive());
    finishRuns();

    // An id that no longer exists, or none at all, changes nothing.
    for (const std::optional<Value>& remembered : {std::optional<Value>(QStringLiteral("gone")), std::optional<Value>()}) {
        if (remembered)
            standard->setValue(QStringLiteral("ActiveActionsSeq"), *remembered);
        else
            standard->removeValue(QStringLiteral("ActiveActionsSeq"));
        manager.viewState().setPushActive(false);
        const int cancels = webTasks->cancels;
        manager.restoreActiveSequence();
        EXPECT_EQ(manager.activeActionsSeq(), builtIn);
        EXPECT_EQ(manager.selectedworkflowSeq(), first);
        EXPECT_FALSE(manager.viewState().pushActive());
        EXPECT_EQ(webTasks->cancels, cancels);
        EXPECT_EQ(manager.runs().pendingUpdateTasks(), 0);
    }
}

// Under ThreadSanitizer: the run writes plain data, read once the workers are waited for, as the
// state's end does before its members go.
TEST_F(Runs, WhatARunDidIsSeenOnceItsWorkersAreWaitedFor)
{
    QString seen;
    // Writes from the worker into a local that the main thread reads.
    auto record = std::make_shared<FunctionAction>([&seen](const QString& text) {
        seen = text;
        return text;
    });
    activate(sequenceOf(QStringLiteral("w"), {record}));
    finishRuns();
    for (const QString& text : {QStringLiteral("abc"), QStringLiteral("defg")}) {
        manager.runs().setInputString(text);
        // Waiting for the workers without processing events is enough for the write to be seen
        // here.
        manager.runs().waitForRunWorkers();
        EXPECT_EQ(seen, text);
    }
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("defg"));
}

// Run under ThreadSanitizer (scripts/test --tsan): runs on workers while the main thread edits the
// same action, its sequence and the workflow list.
TEST_F(Runs, RunsAndEditsDoNotRace)
{
    auto suffix = std::make_shared<SuffixAction>();
    auto called = sequenceOf(QStringLiteral("called"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))});
    // A suffix step and a call step, run per regex match, with the sequence itself in the library,
    // so runs read the action, its sequence and the list while the loop edits all three.
    auto sequence = sequenceOf(QStringLiteral("w"), {suffix, makeAction(TextActionType::useWorkflow)});
    sequence->setRunToLinesType(RunToLinesType::regex);
    manager.library().setWorkflowsSeqArray({called, sequence});
    activate(sequence);

    for (int i = 0; i < 200; ++i) {
        manager.runs().setInputString(QStringLiteral("line %1\nnext").arg(i));
        suffix->updateOptions([i](SuffixOptions& o) { o.suffix = QString::number(i); });
        suffix->setName(QStringLiteral("step %1").arg(i));
        // Every third round disables the suffix.
        suffix->setEnabled(i % 3 != 0);
        // Odd rounds match every word and even rounds match lines starting with "n".
        sequence->setFilterText(i % 2 ? QStringLiteral("\\w+") : QStringLiteral("^n.*"));
        manager.library().setWorkflowsSeqArray({sequence, called});
        // Processes events every tenth round, so some finishes are applied while edits go on.
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    // Lets every queued run end before the final checks.
    finishRuns();
    suffix->setEnabled(true);
    // After the last edits (suffix "199", filter "\\w+") the step is re-enabled; "end" is one
    // match and becomes "end199", showing that the last run used the last edits.
    manager.runs().setInputString(QStringLiteral("end"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("end199"));
}

// A published result whose run had a step give up at a limit carries that step, until a run that
// reaches none publishes; the notice follows it.
TEST_F(Runs, AResultCarriesTheStepThatGaveUpUntilARunReachesNoLimit)
{
    auto repeat = std::make_shared<TextActionRepeatText>();
    // 2^27 (134,217,728) repeats of "abc" would be far past the output limit, so the step gives up
    // and the result stays "abc".
    repeat->setOptions({qint64(1) << 27, QStringLiteral("\\n")});
    activate(sequenceOf(QStringLiteral("w"), {repeat}));
    finishRuns();
    int changes = 0;
    // Counts change signals, to show that the limit is announced once when set and once when
    // cleared.
    QObject::connect(&manager.runs(), &RunController::resultLimitReachedChanged, [&changes] { ++changes; });

    manager.runs().setInputString(QStringLiteral("abc"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("abc"));
    const std::optional<LimitReached>& reached = manager.runs().resultLimitReached();
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->limit, StepLimit::output);
    // The place names the sequence, the 1-based step number and the step's display name.
    EXPECT_EQ(reached->places, (std::vector<LimitReached::Place>{{QStringLiteral("w"), 1, QStringLiteral("Repeat Text")}}));
    EXPECT_EQ(changes, 1);

    // A run that reaches no limit publishes "abcd-abcd" and clears the limit, with one more
    // signal.
    repeat->setOptions({2, QStringLiteral("-")});
    manager.runs().setInputString(QStringLiteral("abcd"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("abcd-abcd"));
    EXPECT_FALSE(manager.runs().resultLimitReached());
    EXPECT_EQ(changes, 2);
}

TEST(LimitNotice, NamesTheStepAndTheLimit)
{
    using Place = LimitReached::Place;
    // The places along a path of calls: workflow name, step number and step name.
    const Place tidy{QStringLiteral("Tidy"), 3, QStringLiteral("Repeat Text")};
    const Place call{QStringLiteral("Outer"), 2, QStringLiteral("Call Workflow")};
    const Place beautify{QStringLiteral("Tidy"), 1, QStringLiteral("Beautify XML")};
    // A place with step 0 stands for the run over matches (flag true) or over chosen lines (flag
    // false). The number after the places is the limit shown for output, grouped by the current
    // locale; the fourth number is the count given for nested entity expansions.
    const struct {
        LimitReached reached;
        QString notice;
    } cases[] = {
        {{StepLimit::output, {tidy}, 1000},
         QStringLiteral("Step 3 “Repeat Text” gave up: its result would be longer than %1 characters.").arg(QLocale().toString(1000))},
        {{StepLimit::matchingWork, {call, {QStringLiteral("Middle"), 1, QStringLiteral("Call Workflow")}, {QStringLiteral("Inner"), 4, QStringLiteral("Replace Text")}}, 1000},
         QStringLiteral("Step 2 “Call Workflow” did not finish: in “Middle” › “Inner”, step 4 “Replace Text” gave up: "
                        "matching its pattern took too long.")},
        {{StepLimit::output, {{QStringLiteral("Lines"), 0, QString(), true}}, 1000},
         QStringLiteral("The run over the matches gave up: its result would be longer than %1 characters.").arg(QLocale().toString(1000))},
        {{StepLimit::checkingWork, {call, {QStringLiteral("Inner"), 0, QString(), false}}, 1000},
         QStringLiteral("Step 2 “Call Workflow” did not finish: in “Inner”, the run over the chosen lines gave up: the "
                        "document is too large to check.")},
        // The XML reader's bounds on entity references, the count with the number the document had.
        {{StepLimit::entityExpansion, {beautify}, 1000},
         QStringLiteral("Step 1 “Beautify XML” gave up: the document's entity references would expand it to more than "
                        "16 times its size and 16 MB.")},
        {{StepLimit::entityAmplification, {beautify}, 1000},
         QStringLiteral("Step 1 “Beautify XML” gave up: the references inside the document's entities would expand past "
                        "the XML reader's amplification limit.")},
        {{StepLimit::nestedEntityExpansions, {beautify}, 1000, 524'288},
         QStringLiteral("Step 1 “Beautify XML” gave up: the references inside the document's entities would be expanded "
                        "more than %1 times.")
             .arg(QLocale().toString(524'288))},
        {{StepLimit::calledWorkflowText, {}, 1000},
         QStringLiteral("A step gave up: the run had already handed the workflows it called as much text as it may.")},
    };
    // The first place names the step that did not finish, later ones the path with "›", and no
    // place at all gives the generic sentence.
    for (const auto& c : cases)
        EXPECT_EQ(limitNotice(c.reached), c.notice);
}
