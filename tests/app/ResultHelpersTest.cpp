/*
 * Tests the result helpers of AppManager: telling plain results from marked ones, deciding whether
 * the step that gives the result speaks, building QR and linked images, copying results, moving a
 * result into the input, offering the clipboard, and refusing live runs whose calls reach an AI
 * step. Every test runs on the AppTest fixture, so settings live in memory, posted work waits
 * until the test advances the ManualScheduler, and alerts and the pasteboard are recorders.
 * Results are either set directly through runs().setResultString or produced by real runs that
 * finishRuns waits for and applies. Several tests check a helper's answer and then run the same
 * case, so that the helper and the run must agree.
 */
#include "AppTestSupport.h"

#include "actions/workflows/TextActionCallWorkflow.h"
#include "engine/ActionFactory.h"

#include <QBuffer>

using namespace quillery;
using namespace quillery::test;
using namespace std::chrono_literals;

namespace {

using ResultHelpers = AppTest;

// The markers as strings, so cases can glue them in front of or after payload text.
const QString kQR = kQRCodeMarker.toString();
const QString kImageLink = kImageLinkMarker.toString();
const QString kError = kErrorMarker.toString();
// A single high surrogate with no low surrogate after it is not valid UTF-16; the QR cases below
// use it as a payload that cannot be encoded.
const QString kLoneSurrogate = QString(QChar(char16_t(0xD800)));

// Encodes the image as PNG bytes in memory, to stand for the image data a result screen would hold
// for an image link.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 3×2 picture, so its size can never be mistaken for the 500×500 of a QR code in the size
// checks.
QImage smallPicture()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    return image;
}

// The wrap with two empty strings returns its input, so the only thing that sets this sequence
// apart is its last step, which speaks; copy and move are expected to do nothing for it.
TextActionSeqPtr speechLast()
{
    return sequenceOf(QStringLiteral("speech"), {wrapIn(QString(), QString()), makeAction(TextActionType::textToSpeech)});
}

// A call step whose option names the workflow id; cases also pass an empty id and ids that no
// workflow has.
std::shared_ptr<TextActionCallWorkflow> callOf(const QString& id)
{
    auto call = std::make_shared<TextActionCallWorkflow>();
    call->updateOptions([&](TextActionCallWorkflowOptions& options) { options.workflowID = id; });
    return call;
}

// Name and id are both set to id, so calls find the workflow by it, and two workflows built with
// the same id share it (the "twin" cases).
TextActionSeqPtr workflowWithId(const QString& id, ActionList actions)
{
    auto workflow = sequenceOf(id, std::move(actions));
    workflow->setId(id);
    return workflow;
}

} // namespace

// The table pins each kind down: an error marker still counts as plain text, a QR marker in front
// does not, and an image link marker does not even after other text; a lookalike of the QR marker
// that is not equal to it stays plain.
TEST_F(ResultHelpers, ResultKinds)
{
    const std::pair<QString, bool> plain[] = {
        {QStringLiteral("hello"), true},
        {kError + QStringLiteral("x"), true},
        {QStringLiteral("[<_qr-code_>]x"), true}, // markers are exact
        {kQR + QStringLiteral("x"), false},
        {QStringLiteral("a") + kImageLink, false},
    };
    // The result is set directly, with no run, so only the helper's reading of the string is
    // tested.
    for (const auto& [result, expected] : plain) {
        manager.runs().setResultString(result);
        EXPECT_EQ(manager.results().resultIsPlainText(), expected) << result.toStdString();
    }
}

// The result screens show the player when the result comes from a speech step, which is found as
// the run finds it: each case's run agrees. The speech step here gives a marked failure, which
// stays marked only as the result of the run or of a called workflow's run: a later step takes
// the marker off before it runs.
TEST_F(ResultHelpers, TheResultIsSpeechWhereTheStepThatGivesItSpeaks)
{
    // Before any activate the fixture has no active sequence, and the helper answers false.
    EXPECT_FALSE(manager.results().lastActionIsTextToSpeech()); // no active sequence

    // Each call builds a fresh speech step whose output carries the error marker, so after a run
    // startsWith(kError) tells whether this step's output became the result.
    const auto speech = [] {
        return std::make_shared<FunctionAction>([](const QString&) { return kError + QStringLiteral("spoke"); },
                                                TextActionType::textToSpeech);
    };
    // A step after the speech rewraps the text, which drops the marker, so a case ending in it
    // expects no marker.
    const auto plain = [] { return wrapIn(QStringLiteral("("), QStringLiteral(")")); };
    // Disables the action in place and hands it back, so it can be nested inside the list
    // literals.
    const auto disabled = [](TextActionPtr action) {
        action->setEnabled(false);
        return action;
    };
    const auto outer = [](ActionList actions) { return sequenceOf(QStringLiteral("outer"), std::move(actions)); };

    // loop-a calls loop-b, which speaks and then calls loop-a; that inner call is the last step,
    // so the run's result loses the marker and the case expects no speech.
    const TextActionSeqPtr loop = workflowWithId(QStringLiteral("loop-a"), {callOf(QStringLiteral("loop-b"))});
    const SequenceList workflows{
        workflowWithId(QStringLiteral("speak"), {plain(), speech()}),
        workflowWithId(QStringLiteral("speak-then-wrap"), {speech(), plain()}),
        workflowWithId(QStringLiteral("nothing-enabled"), {disabled(plain())}),
        workflowWithId(QStringLiteral("middle"), {plain(), callOf(QStringLiteral("speak"))}),
        // The call back into the workflow that runs already runs nothing.
        loop,
        workflowWithId(QStringLiteral("loop-b"), {speech(), callOf(QStringLiteral("loop-a"))}),
        // A call runs the first workflow with its id.
        workflowWithId(QStringLiteral("twin"), {speech()}),
        workflowWithId(QStringLiteral("twin"), {plain()}),
        workflowWithId(QStringLiteral("plain-twin"), {plain()}),
        workflowWithId(QStringLiteral("plain-twin"), {speech()}),
    };
    // Calls nesting exactly to the limit, and one deeper: the step past the limit runs nothing.
    const auto chainTo = [&](std::size_t depth) {
        // chainTo(d) builds d + 1 workflows: "depth-d-0" calls "depth-d-1" and so on, and
        // "depth-d-d" speaks; with d = 2, depth-2-0 → depth-2-1 → depth-2-2, which speaks. Putting
        // d in the ids keeps the two chains' ids apart in one library.
        SequenceList chain;
        for (std::size_t i = 0; i < depth; ++i) {
            const QString id = QStringLiteral("depth-%1-%2").arg(depth).arg(i);
            chain.push_back(workflowWithId(id, {callOf(QStringLiteral("depth-%1-%2").arg(depth).arg(i + 1))}));
        }
        chain.push_back(workflowWithId(QStringLiteral("depth-%1-%2").arg(depth).arg(depth), {speech()}));
        return chain;
    };
    // The chain with kMaxNestedWorkflows − 1 calls is expected to reach its speech step; the one
    // with one call more is not.
    const SequenceList atLimit = chainTo(RunContext::kMaxNestedWorkflows - 1);
    const SequenceList pastLimit = chainTo(RunContext::kMaxNestedWorkflows);
    SequenceList all = workflows;
    all.insert(all.end(), atLimit.begin(), atLimit.end());
    all.insert(all.end(), pastLimit.begin(), pastLimit.end());
    // All workflows go into the library, since calls are resolved by id against it.
    manager.library().setWorkflowsSeqArray(all);

    const struct {
        const char* what;
        TextActionSeqPtr active;
        bool speaks;
    } cases[] = {
        {"no step", outer({}), false},
        {"speech last", outer({plain(), speech()}), true},
        {"a step after speech", outer({speech(), plain()}), false},
        {"a disabled step after speech", outer({speech(), disabled(plain())}), true},
        {"speech disabled", outer({plain(), disabled(speech())}), false},
        {"a call of a workflow that speaks last", outer({callOf(QStringLiteral("speak"))}), true},
        {"two calls deep", outer({callOf(QStringLiteral("middle"))}), true},
        {"a disabled call after speech", outer({speech(), disabled(callOf(QStringLiteral("speak")))}), true},
        {"a call of a workflow whose speech is not last", outer({callOf(QStringLiteral("speak-then-wrap"))}), false},
        {"a call of no workflow after speech", outer({speech(), callOf(QStringLiteral("missing"))}), false},
        {"a call without an id after speech", outer({speech(), callOf(QString())}), false},
        {"a call of a workflow without enabled steps after speech", outer({speech(), callOf(QStringLiteral("nothing-enabled"))}), false},
        {"a loop of calls", loop, false},
        {"the first of two workflows with the id speaks", outer({callOf(QStringLiteral("twin"))}), true},
        {"the first of two workflows with the id does not", outer({callOf(QStringLiteral("plain-twin"))}), false},
        {"calls nested to the limit", atLimit.front(), true},
        {"calls nested past the limit", pastLimit.front(), false},
    };
    // Each case checks the helper first and then a real run of the same sequence on "in";
    // SCOPED_TRACE labels both checks.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        activate(c.active);
        EXPECT_EQ(manager.results().lastActionIsTextToSpeech(), c.speaks);
        manager.runs().setInputString(QStringLiteral("in"));
        // runNow is needed because the speech step is a web action and live runs refuse web
        // actions.
        manager.runs().runNow();
        finishRuns();
        EXPECT_EQ(manager.runs().resultString().startsWith(kError), c.speaks) << manager.runs().resultString().toStdString();
    }
}

TEST_F(ResultHelpers, QRImagesFollowTheScreenScaleAndFallBackToThePlaceholder)
{
    // At the default screen scale a QR code is 500×500.
    const QImage qr = manager.results().qrCodeImage(kQR + QStringLiteral("hello"));
    EXPECT_EQ(qr.size(), QSize(500, 500));
    // The unencodable payload and a bare marker both give a null image; resultImage turns the
    // first into the placeholder.
    EXPECT_TRUE(manager.results().qrCodeImage(kQR + kLoneSurrogate).isNull());
    EXPECT_TRUE(manager.results().qrCodeImage(kQR).isNull()) << "a bare marker has nothing to encode";

    // A second manager with screenScale 2 makes the QR code 1000×1000 pixels at device pixel ratio
    // 2, so it keeps the same logical size. Its text has no marker, so qrCodeImage encodes
    // whatever text it is given.
    AppServices retina = services();
    retina.screenScale = 2;
    AppManager sharp(retina);
    const QImage sharpQR = sharp.results().qrCodeImage(QStringLiteral("hello"));
    EXPECT_EQ(sharpQR.size(), QSize(1000, 1000));
    EXPECT_EQ(sharpQR.devicePixelRatio(), 2.0);

    const QImage placeholder(QStringLiteral(":/nilImage.png"));
    // Asserted so that the placeholder case below compares against a real picture and not against
    // two null images.
    ASSERT_FALSE(placeholder.isNull());
    struct Case {
        const char* what;
        QString result;
        std::optional<QByteArray> imageData;
        QImage expected; // null: a QR code
    };
    // A decodable picture is shown as it is; missing or undecodable bytes fall back to a 500×500
    // QR code of the result; a QR result that cannot be encoded shows the placeholder, so
    // resultImage is never null here.
    const Case cases[] = {
        {"image link with its picture", kImageLink + QStringLiteral("https://x"), pngOf(smallPicture()),
         smallPicture()},
        {"image link without bytes falls back to a QR code", kImageLink + QStringLiteral("https://x"), std::nullopt,
         QImage()},
        {"image link with bytes that do not decode", kImageLink + QStringLiteral("https://x"), QByteArray("not png"),
         QImage()},
        {"QR result", kQR + QStringLiteral("hello"), std::nullopt, QImage()},
        {"QR result that cannot be encoded", kQR + kLoneSurrogate, std::nullopt, placeholder},
    };
    for (const Case& c : cases) {
        manager.runs().setResultString(c.result);
        manager.runs().setImageData(c.imageData);
        const QImage image = manager.results().resultImage();
        ASSERT_FALSE(image.isNull()) << c.what;
        // The decoded PNG can come back in another pixel format, so both sides are converted to
        // ARGB32 before comparing.
        if (c.expected.isNull())
            EXPECT_EQ(image.size(), QSize(500, 500)) << c.what;
        else
            EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), c.expected.convertToFormat(QImage::Format_ARGB32))
                << c.what;
    }
}

TEST_F(ResultHelpers, CopyResults)
{
    struct Case {
        const char* what;
        TextActionSeqPtr sequence;
        QString result;
        std::optional<QByteArray> imageData;
        std::optional<QString> text;
        QSize imageSize; // empty: no image
    };
    // The PNG bytes of the 3×2 picture; the "image link" case expects exactly that size copied.
    const QByteArray picture = pngOf(smallPicture());
    // An identity wrap, so these cases differ only in their results and never in a speech step.
    const auto plainSequence = sequenceOf(QStringLiteral("w"), {wrapIn(QString(), QString())});
    // Text results are copied unchanged, error marker included; a speech step last copies nothing;
    // an image link copies its picture only when the bytes decode; a QR result copies the 500×500
    // code, and an unencodable one copies nothing rather than the placeholder.
    const Case cases[] = {
        {"plain text", plainSequence, QStringLiteral("hello"), std::nullopt, QStringLiteral("hello"), QSize()},
        {"error text unchanged", plainSequence, kError + QStringLiteral("bad"), std::nullopt,
         kError + QStringLiteral("bad"), QSize()},
        {"speech last", speechLast(), QStringLiteral("hello"), std::nullopt, std::nullopt, QSize()},
        {"image link", plainSequence, kImageLink + QStringLiteral("u"), picture, std::nullopt, QSize(3, 2)},
        {"image link without bytes", plainSequence, kImageLink + QStringLiteral("u"), std::nullopt, std::nullopt,
         QSize()},
        {"image link with bytes that do not decode", plainSequence, kImageLink + QStringLiteral("u"),
         QByteArray("x"), std::nullopt, QSize()},
        {"QR code", plainSequence, kQR + QStringLiteral("hello"), std::nullopt, std::nullopt, QSize(500, 500)},
        {"QR code that cannot be made copies nothing", plainSequence, kQR + kLoneSurrogate, std::nullopt,
         std::nullopt, QSize()},
    };
    for (const Case& c : cases) {
        // Cleared each time, so a copy left by an earlier case cannot pass for this one.
        pasteboard->clear();
        manager.setActiveActionsSeq(c.sequence);
        manager.runs().setResultString(c.result);
        manager.runs().setImageData(c.imageData);
        manager.results().copyResults();
        EXPECT_EQ(pasteboard->text(), c.text) << c.what;
        const QImage copied = pasteboard->image();
        EXPECT_EQ(copied.isNull() ? QSize() : copied.size(), c.imageSize) << c.what;
    }
}

TEST_F(ResultHelpers, MoveResultIntoInput)
{
    struct Case {
        const char* what;
        TextActionSeqPtr sequence;
        QString result;
        QString input;
    };
    // With no sequence both markers are stripped before the text becomes input; with speech last
    // the move does nothing, and the input keeps "before".
    const Case cases[] = {
        {"markers stripped", nullptr, kError + QStringLiteral("bad"), QStringLiteral("bad")},
        {"QR marker stripped", nullptr, kQR + QStringLiteral("abc"), QStringLiteral("abc")},
        {"speech last does nothing", speechLast(), QStringLiteral("spoken"), QStringLiteral("before")},
    };
    // Live results off, so the new input does not start a run that would replace the result under
    // test.
    manager.preferences().setLiveResults(false);
    for (const Case& c : cases) {
        manager.runs().setInputString(QStringLiteral("before"));
        manager.setActiveActionsSeq(c.sequence);
        manager.runs().setResultString(c.result);
        manager.results().replaceInputWithResults();
        // The move is posted: the input only changes once the scheduler runs its queue.
        EXPECT_EQ(manager.runs().inputString(), QStringLiteral("before")) << c.what << ": posted, not at once";
        scheduler->advance(0ms);
        EXPECT_EQ(manager.runs().inputString(), c.input) << c.what;
        // After the clear delay the result is empty only where the move happened, which is the
        // cases without a sequence.
        scheduler->advance(ResultCommands::kResultClearDelay);
        EXPECT_EQ(manager.runs().resultString().isEmpty(), c.sequence == nullptr) << c.what;
    }
}

TEST_F(ResultHelpers, TheMovedResultIsClearedOnlyWhenNoRunPublishedSince)
{
    // No live run: cleared after the delay, not before.
    manager.runs().setResultString(QStringLiteral("old"));
    manager.results().replaceInputWithResults();
    scheduler->advance(0ms);
    // One millisecond short of the delay the result is still there, and on the delay itself it is
    // cleared.
    scheduler->advance(ResultCommands::kResultClearDelay - 1ms);
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("old"));
    scheduler->advance(1ms);
    EXPECT_EQ(manager.runs().resultString(), QString());

    // A fast live run publishes first and keeps its result, also one equal to the moved text.
    for (const auto& [sequence, expected] :
         {std::pair{sequenceOf(QStringLiteral("wrap"), {wrapIn(QStringLiteral("<"), QStringLiteral(">"))}),
                    QStringLiteral("<<a>>")},
          std::pair{sequenceOf(QStringLiteral("same"), {wrapIn(QString(), QString())}), QStringLiteral("a")}}) {
        activate(sequence);
        manager.runs().setInputString(QStringLiteral("a"));
        finishRuns();
        const QString moved = manager.runs().resultString();
        manager.results().replaceInputWithResults();
        scheduler->advance(0ms);
        EXPECT_EQ(manager.runs().inputString(), moved);
        finishRuns();
        scheduler->advance(ResultCommands::kResultClearDelay);
        EXPECT_EQ(manager.runs().resultString(), expected);
    }
}

TEST_F(ResultHelpers, ClipboardOffers)
{
    // Offers are only made with automatic loading on; the end of the test turns it off.
    manager.preferences().setAutoLoadClipboard(true);
    // A letter and a combining accent: one character in two UTF-16 units, so the preview limit is
    // shown to count characters, not units.
    const QString character = QStringLiteral("e\u0301"); // one character in two units

    struct Case {
        const char* what;
        QString clipboard;
        std::optional<QString> preview; // none: no offer
    };
    // The cases run in order: "hello" again is not offered, because cancelling the first offer
    // still records that clipboard; "typed" is not offered, because it equals the input; 600
    // characters are shown whole and 601 are cut to 600 plus "...".
    const Case cases[] = {
        {"new text", QStringLiteral("hello"), QStringLiteral("hello")},
        {"the same text again", QStringLiteral("hello"), std::nullopt},
        {"the input", QStringLiteral("typed"), std::nullopt},
        {"600 characters whole", character.repeated(600), character.repeated(600)},
        {"601 characters cut", character.repeated(601), character.repeated(600) + QStringLiteral("...")},
    };
    manager.runs().setInputString(QStringLiteral("typed"));
    for (const Case& c : cases) {
        pasteboard->setText(c.clipboard);
        manager.results().checkClipboard();
        if (!c.preview) {
            EXPECT_TRUE(alerts->open.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(alerts->open.size(), 1u) << c.what;
        const Alert& alert = alerts->open.back();
        EXPECT_EQ(alert.title, QStringLiteral("New clipboard detected"));
        EXPECT_EQ(alert.message, QStringLiteral("Load Clipboard?:\n\"") + *c.preview + u'"') << c.what;
        ASSERT_EQ(alert.buttons.size(), 2u);
        EXPECT_EQ(alert.buttons[0].title, QStringLiteral("Load"));
        EXPECT_EQ(alert.buttons[0].role, AlertButtonRole::Default);
        EXPECT_EQ(alert.buttons[1].title, QStringLiteral("Cancel"));
        EXPECT_EQ(alert.buttons[1].role, AlertButtonRole::Cancel);
        // Cancel leaves the input as it is, but runs().clipboard() takes the offered text, which
        // is what keeps the same text from being offered again.
        alerts->press(QStringLiteral("Cancel"));
        EXPECT_EQ(manager.runs().clipboard(), c.clipboard) << c.what;
    }
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("typed"));

    // "Load" takes the clipboard as it is when pressed.
    pasteboard->setText(QStringLiteral("offered"));
    manager.results().checkClipboard();
    // The pasteboard changes while the alert is open; Load reads it when pressed, so "changed
    // since" is what arrives, and only once the posted change is applied by advancing the
    // scheduler.
    pasteboard->setText(QStringLiteral("changed since"));
    alerts->press(QStringLiteral("Load"));
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("typed"));
    scheduler->advance(0ms);
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("changed since"));

    // No text on the clipboard, or automatic loading off: nothing.
    pasteboard->setImage(smallPicture());
    manager.results().checkClipboard();
    manager.results().pasteClipboard();
    manager.preferences().setAutoLoadClipboard(false);
    pasteboard->setText(QStringLiteral("not offered"));
    manager.results().checkClipboard();
    EXPECT_TRUE(alerts->open.empty());
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("changed since"));
}

TEST_F(ResultHelpers, LiveRunsRefuseWorkflowsThatReachAnAIStepThroughCalls)
{
    const auto ai = workflowWithId(QStringLiteral("ai"), {makeAction(TextActionType::chatGPT)});
    const auto middle = workflowWithId(QStringLiteral("middle"), {callOf(QStringLiteral("ai"))});
    const auto loopA = workflowWithId(QStringLiteral("A"), {wrapIn(QStringLiteral("a"), QString()), callOf(QStringLiteral("B"))});
    const auto loopB = workflowWithId(QStringLiteral("B"), {wrapIn(QStringLiteral("b"), QString()), callOf(QStringLiteral("A"))});
    // The AI step lies two calls away from the active sequence, and A and B call each other, so
    // the check has to follow calls and also end on a loop.
    manager.library().setWorkflowsSeqArray({ai, middle, loopA, loopB});

    // Two calls away from the AI step: no live run.
    activate(sequenceOf(QStringLiteral("outer"), {callOf(QStringLiteral("middle"))}));
    // Lets the run started by activation end before the input changes.
    finishRuns();
    manager.runs().setInputString(QStringLiteral("x"));
    finishRuns();
    // A refused live run publishes nothing and never counts as loading.
    EXPECT_EQ(manager.runs().resultString(), QString());
    EXPECT_FALSE(manager.runs().loadingResults());

    // A loop without one runs live, each workflow once.
    activate(loopA);
    manager.runs().setInputString(QStringLiteral("x"));
    finishRuns();
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("bax"));
}

TEST_F(ResultHelpers, LiveRunsLookIntoTheWorkflowARunWouldCall)
{
    // Two workflows share the id "twin": one only wraps, the other holds an AI step. The case's
    // order in the list decides which one the call finds.
    const auto plainTwin = workflowWithId(QStringLiteral("twin"), {wrapIn(QStringLiteral("p"), QString())});
    const auto aiTwin = workflowWithId(QStringLiteral("twin"), {makeAction(TextActionType::chatGPT)});
    // Deeper than a run nests: the run stops before the AI step, the check still refuses.
    SequenceList deepChain;
    for (int i = 0; i < 40; ++i)
        deepChain.push_back(workflowWithId(QStringLiteral("deep-%1").arg(i),
                                           {i == 39 ? TextActionPtr(makeAction(TextActionType::chatGPT))
                                                    : TextActionPtr(callOf(QStringLiteral("deep-%1").arg(i + 1)))}));
    struct Case {
        const char* name;
        SequenceList workflows;
        QString calledId;
        QString liveResult; // empty: refused
    };
    // The first twin decides: a plain one runs live ("px") and an AI one is refused even though a
    // plain twin follows it. An unknown id runs nothing and leaves "x".
    const Case cases[] = {
        {"the first of two workflows with the id runs, without AI", {plainTwin, aiTwin}, QStringLiteral("twin"), QStringLiteral("px")},
        {"the first of two workflows with the id holds AI", {aiTwin, plainTwin}, QStringLiteral("twin"), QString()},
        {"an id no workflow has", {plainTwin}, QStringLiteral("missing"), QStringLiteral("x")},
        {"AI past the nesting limit", deepChain, QStringLiteral("deep-0"), QString()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        manager.library().setWorkflowsSeqArray(test.workflows);
        activate(sequenceOf(QStringLiteral("outer"), {callOf(test.calledId)}));
        // The run started by activation is let finish and its result is cleared, so an empty
        // result afterwards can only mean the live run was refused.
        finishRuns();
        manager.runs().setResultString(QString());
        manager.runs().setInputString(QStringLiteral("x"));
        finishRuns();
        EXPECT_EQ(manager.runs().resultString(), test.liveResult);
        EXPECT_FALSE(manager.runs().loadingResults());
    }
}
