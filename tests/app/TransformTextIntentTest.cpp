/*
 * Tests the text-transform intent handler, which checks an intent's text and workflow, runs the
 * matching workflow on the text and answers with a success or failure response. It also tests the
 * workflow options the handler offers, the raw-value conversions of its codes and reasons, and
 * that an intent run in the app's process survives the app's own runs. The `handled` and `offered`
 * helpers turn the handler's callback API into plain return values. Each `handler()` call builds a
 * new handler over the fixture's `source`, so swapping the source affects the calls made after it.
 * The second fixture reads the stored workflow list from a settings group and a shipped JSON file.
 */
#include "AppTestSupport.h"

#include "actions/characters/TextActionConvertCase.h"
#include "app/StoredWorkflowList.h"
#include "app/TransformTextIntent.h"
#include "base/Json.h"
#include "engine/TextActionSeq.h"

#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace quillery;
using namespace quillery::test;

namespace {

// Calls the callback API and returns the single response it delivers. The test fails if the
// completion runs zero times or more than once. When it never runs, a default response with the
// unspecified code is returned.
TransformTextIntentResponse handled(const TransformTextIntentHandler& handler, const TransformTextIntent& intent)
{
    std::optional<TransformTextIntentResponse> answer;
    int calls = 0;
    handler.handleTransformText(intent, [&](TransformTextIntentResponse response) {
        answer = std::move(response);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    return answer.value_or(TransformTextIntentResponse());
}

// Asks with an empty intent, because the options depend only on the source's list. Any error
// passed back fails the test.
std::vector<Workflow> offered(const TransformTextIntentHandler& handler)
{
    std::vector<Workflow> items;
    handler.provideWorkflowOptionsCollectionForTransformText(
        TransformTextIntent(), [&](WorkflowOptionsCollection collection, std::optional<QString> error) {
            EXPECT_FALSE(error.has_value());
            items = std::move(collection.items);
        });
    return items;
}

// Builds the intent's reference to a workflow. Its display string is fixed, so a lookup can only
// succeed through the id.
Workflow workflowWithId(const QString& id)
{
    Workflow workflow(id, QStringLiteral("chosen"));
    // The constructor's identifier alone leaves `workflowID` unset; the `withoutId` case below
    // shows such a reference is refused. That is why the id is assigned here.
    workflow.workflowID = id;
    return workflow;
}

// Overload that builds an engine sequence under a given id, for the list a source serves.
TextActionSeqPtr workflowWithId(const QString& id, const QString& name, ActionList actions)
{
    TextActionSeqPtr workflow = sequenceOf(name, std::move(actions));
    workflow->setId(id);
    return workflow;
}

class TransformTextIntentTest : public AppTest {
protected:
    // Only handlers built after this call see the new list.
    void setList(SequenceList list) { source = std::make_shared<FixedWorkflowListSource>(std::move(list)); }
    TransformTextIntentHandler handler() const { return TransformTextIntentHandler(source); }

    // Starts empty, so a test that sets no list refuses every workflow id.
    std::shared_ptr<const WorkflowListSource> source = std::make_shared<FixedWorkflowListSource>(SequenceList());
};

} // namespace

TEST_F(TransformTextIntentTest, OffersTheAppsWorkflowsInListOrderAndSeesChanges)
{
    // Adds the built-in one-action sequences, so the test can check that only the library's
    // workflows are offered.
    manager.buildActionSequences();
    manager.library().setWorkflowsSeqArray({workflowWithId(QStringLiteral("B"), QStringLiteral("Second"), {}),
                                  workflowWithId(QStringLiteral("A"), QStringLiteral("First"), {})});
    const TransformTextIntentHandler appHandler(std::make_shared<AppManagerWorkflowSource>(manager));

    const std::vector<Workflow> items = offered(appHandler);
    // B comes before A, so options follow list order rather than any sort by id.
    ASSERT_EQ(items.size(), 2u); // the one-action sequences are not offered
    EXPECT_EQ(items[0].identifier(), QStringLiteral("B"));
    EXPECT_EQ(items[0].displayString(), QStringLiteral("Second"));
    EXPECT_EQ(items[0].workflowID, QStringLiteral("B"));
    EXPECT_EQ(items[0].name, QStringLiteral("Second"));
    EXPECT_EQ(items[0].displayImageName(), QStringLiteral("flowchart"));
    EXPECT_EQ(items[1].workflowID, QStringLiteral("A"));

    manager.library().setWorkflowsSeqArray({});
    // The same handler sees the emptied library, so the app source reads the library live on each
    // request.
    EXPECT_TRUE(offered(appHandler).empty());
}

TEST_F(TransformTextIntentTest, ResolvesTheText)
{
    struct Case {
        std::optional<QString> text;
        bool usable;
    };
    // Missing and empty text are refused, while whitespace-only and newline text resolve
    // unchanged, so resolution does no trimming.
    for (const Case& c : {Case{std::nullopt, false}, Case{QString(), false}, Case{QStringLiteral(" "), true},
                          Case{QStringLiteral("\n"), true}}) {
        TransformTextIntent intent;
        intent.text = c.text;
        std::optional<TransformTextTextResolutionResult> answer;
        handler().resolveTextForTransformText(intent, [&](TransformTextTextResolutionResult r) { answer = r; });
        ASSERT_TRUE(answer);
        if (c.usable) {
            EXPECT_EQ(answer->kind(), ResolutionKind::success);
            EXPECT_EQ(answer->resolvedValue(), c.text);
        } else {
            EXPECT_EQ(answer->kind(), ResolutionKind::unsupported);
            EXPECT_EQ(answer->unsupportedReason(), TransformTextTextUnsupportedReason::text);
        }
    }
}

TEST_F(TransformTextIntentTest, AWorkflowDeletedSinceResolvesButIsRefusedWhenHandled)
{
    setList({workflowWithId(QStringLiteral("kept"), QStringLiteral("Kept"), {})});
    TransformTextIntent intent;
    intent.text = QStringLiteral("x");
    // This id is absent from the list. Resolution still succeeds and returns the reference as
    // given; only handling checks it against the list.
    intent.workflow = workflowWithId(QStringLiteral("deleted"));

    std::optional<TransformTextSequenceResolutionResult> resolved;
    handler().resolveWorkflowForTransformText(intent, [&](TransformTextSequenceResolutionResult r) { resolved = r; });
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->kind(), ResolutionKind::success);
    EXPECT_EQ(resolved->workflow(), intent.workflow);

    const TransformTextIntentResponse response = handled(handler(), intent);
    EXPECT_EQ(response.code(), TransformTextIntentResponseCode::failure);
    EXPECT_EQ(response.error, QStringLiteral("The workflow id is invalid"));
    EXPECT_FALSE(response.result);

    // With no workflow at all, resolution reports unsupported.
    intent.workflow.reset();
    handler().resolveWorkflowForTransformText(intent, [&](TransformTextSequenceResolutionResult r) { resolved = r; });
    EXPECT_EQ(resolved->kind(), ResolutionKind::unsupported);
}

TEST_F(TransformTextIntentTest, RunsWithTheSourcesCustomCaseWords)
{
    auto titleCase = std::make_shared<TextActionConvertCase>();
    titleCase->setOptions({ConvertCaseType::titleCase});
    // The second argument gives the source's custom case words. Title case then keeps "MICE" as
    // written while capitalising the rest: "a mice tale" becomes "A MICE Tale".
    source = std::make_shared<FixedWorkflowListSource>(
        SequenceList{workflowWithId(QStringLiteral("t"), QStringLiteral("Title"), {titleCase})}, QStringLiteral("MICE"));
    TransformTextIntent intent;
    intent.text = QStringLiteral("a mice tale");
    intent.workflow = workflowWithId(QStringLiteral("t"));
    std::optional<QString> result;
    handler().handleTransformText(intent, [&](const TransformTextIntentResponse& response) { result = response.result; });
    EXPECT_EQ(result, QStringLiteral("A MICE Tale"));
}

TEST_F(TransformTextIntentTest, HandlingAnswersTheOutputOrOneOfTwoFailures)
{
    // Two entries share the id "dup". The expected "1<...>" outputs show the first in list order
    // is the one run.
    setList({
        workflowWithId(QStringLiteral("dup"), QStringLiteral("First"), {wrapIn(QStringLiteral("1<"), QStringLiteral(">"))}),
        workflowWithId(QStringLiteral("dup"), QStringLiteral("Second"), {wrapIn(QStringLiteral("2<"), QStringLiteral(">"))}),
        workflowWithId(QStringLiteral("empty"), QStringLiteral("Empty"),
                       {std::make_shared<FunctionAction>([](const QString&) { return QString(); })}),
        workflowWithId(QStringLiteral("qr"), QStringLiteral("QR"),
                       {std::make_shared<FunctionAction>([](const QString& t) { return kQRCodeMarker.toString() + t; })}),
    });
    const QString textInvalid = QStringLiteral("The entered text was invalid");
    const QString idInvalid = QStringLiteral("The workflow id is invalid");

    struct Case {
        std::optional<QString> text;
        std::optional<Workflow> workflow;
        std::optional<QString> result; // success with this, else failure with error
        std::optional<QString> error;
    };
    Workflow withoutId(QStringLiteral("dup"), QStringLiteral("First"));
    // Empty text that is present is accepted here, although resolution refuses it. An empty output
    // still counts as success, and a QR-marked output passes through as is. With both text and
    // workflow missing, the text error wins, so text is checked first.
    const Case cases[] = {
        {QStringLiteral(" "), workflowWithId(QStringLiteral("dup")), QStringLiteral("1< >"), {}},
        {QString(), workflowWithId(QStringLiteral("dup")), QStringLiteral("1<>"), {}},
        {QStringLiteral("x"), workflowWithId(QStringLiteral("empty")), QString(), {}},
        {QStringLiteral("x"), workflowWithId(QStringLiteral("qr")), kQRCodeMarker.toString() + u'x', {}},
        {std::nullopt, workflowWithId(QStringLiteral("dup")), {}, textInvalid},
        {std::nullopt, std::nullopt, {}, textInvalid},
        {QStringLiteral("x"), std::nullopt, {}, idInvalid},
        {QStringLiteral("x"), withoutId, {}, idInvalid},
        // Only the id is matched, never the name, and exactly.
        {QStringLiteral("x"), workflowWithId(QStringLiteral("First")), {}, idInvalid},
        {QStringLiteral("x"), workflowWithId(QStringLiteral("DUP")), {}, idInvalid},
    };
    for (const Case& c : cases) {
        const TransformTextIntentResponse response = handled(handler(), {c.text, c.workflow});
        // Labels a failing case by its workflow id, or "-" when the case has none.
        SCOPED_TRACE(c.workflow && c.workflow->workflowID ? c.workflow->workflowID->toStdString() : "-");
        if (c.result) {
            EXPECT_EQ(response.code(), TransformTextIntentResponseCode::success);
            EXPECT_EQ(response.result, c.result);
            EXPECT_FALSE(response.error);
        } else {
            EXPECT_EQ(response.code(), TransformTextIntentResponseCode::failure);
            EXPECT_EQ(response.error, c.error);
            EXPECT_FALSE(response.result);
        }
    }
}

// Success maps to 4, failure to 5 and 6 to the app-launch failure; 7 and -1 convert to nothing.
// The unsupported reasons accept only 1, so 0 and 2 are rejected.
TEST_F(TransformTextIntentTest, ResponseCodesAndReasonsConvertOnlyFromTheirRawValues)
{
    EXPECT_EQ(TransformTextIntentResponse().code(), TransformTextIntentResponseCode::unspecified);
    EXPECT_EQ(int(TransformTextIntentResponse::successIntentResponseWithResult(QString()).code()), 4);
    EXPECT_EQ(int(TransformTextIntentResponse::failureIntentResponseWithError(QString()).code()), 5);
    EXPECT_EQ(transformTextIntentResponseCodeFromRaw(6), TransformTextIntentResponseCode::failureRequiringAppLaunch);
    EXPECT_FALSE(transformTextIntentResponseCodeFromRaw(7));
    EXPECT_FALSE(transformTextIntentResponseCodeFromRaw(-1));
    EXPECT_EQ(transformTextTextUnsupportedReasonFromRaw(1), TransformTextTextUnsupportedReason::text);
    EXPECT_FALSE(transformTextTextUnsupportedReasonFromRaw(0));
    EXPECT_EQ(transformTextSequenceUnsupportedReasonFromRaw(1), TransformTextSequenceUnsupportedReason::sequence);
    EXPECT_FALSE(transformTextSequenceUnsupportedReasonFromRaw(2));
}

// The app's runs supersede one another through its run identifier; an intent run in the same
// process must not be cancelled by them.
TEST_F(TransformTextIntentTest, TheAppsRunsDoNotCancelAnIntentRun)
{
    // The workflow's first action waits at this gate, which holds the intent run in mid-flight
    // while the app starts runs of its own.
    Gates gates;
    gates.close(QStringLiteral("in"));
    const TextActionSeqPtr workflow = workflowWithId(QStringLiteral("W"), QStringLiteral("Gated"),
                                                     {gatedBy(gates), wrapIn(QStringLiteral("<"), QStringLiteral(">"))});
    manager.library().setWorkflowsSeqArray({workflow});
    const TransformTextIntentHandler appHandler(std::make_shared<AppManagerWorkflowSource>(manager));

    std::optional<TransformTextIntentResponse> response;
    // Runs on its own thread because `handled` blocks until the response arrives.
    std::thread intentRun([&] { response = handled(appHandler, {QStringLiteral("in"), workflowWithId(QStringLiteral("W"))}); });
    // Waiting for the gate ensures the intent run has begun before the app's runs start.
    gates.waitUntilReached(QStringLiteral("in"));
    const QString appRunBefore = manager.runs().runIdentifier().current();
    activate(workflow);
    manager.runs().setInputString(QStringLiteral("typed")); // the app starts runs of its own
    // Proves the app really superseded its earlier run while the intent run was paused.
    EXPECT_NE(manager.runs().runIdentifier().current(), appRunBefore);
    gates.open(QStringLiteral("in"));
    intentRun.join();

    ASSERT_TRUE(response);
    // The intent run finished its whole sequence despite the app's new runs.
    EXPECT_EQ(response->result, QStringLiteral("<in>"));
    finishRuns();
}

namespace {

// Each test gets a temporary directory holding a shipped `workflows.json` (ids s1 and the
// favourite s2) and an in-memory settings group.
class StoredWorkflows : public testing::Test {
protected:
    StoredWorkflows()
    {
        // Shipped: "s1", then the favourite "s2".
        json::Json workflows = json::Json::array();
        workflows.push_back({{"Id", "s1"}, {"Name", "Shipped one"}});
        workflows.push_back({{"Id", "s2"}, {"Name", "Shipped two"}, {"isFavorite", true}});
        QFile file(shippedPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*json::write(json::Json{{"workflows", workflows}}));
    }

    static QStringList ids(const StoredWorkflowList& list)
    {
        QStringList result;
        for (const TextActionSeqPtr& workflow : list.workflows)
            result << workflow->id();
        return result;
    }

    // Builds a saved settings value with one dictionary per id. A trailing plain string, which is
    // not a workflow, is appended; the expected ids show it is skipped.
    static Value savedList(std::initializer_list<const char*> ids)
    {
        ValueList list;
        for (const char* id : ids)
            list.emplace_back(Dictionary{{QStringLiteral("Id"), QString::fromUtf8(id)}, {QStringLiteral("Name"), QStringLiteral("n")}});
        list.emplace_back(QStringLiteral("not a workflow"));
        return list;
    }

    QTemporaryDir directory;
    // Declared after `directory`, so the directory already exists when this path is built.
    QString shippedPath = directory.filePath(QStringLiteral("workflows.json"));
    MemorySettingsSuite group;
};

} // namespace

TEST_F(StoredWorkflows, ReadsTheListAsTheAppWouldShowItWithoutWriting)
{
    // Nothing saved: the shipped workflows, the favourite on top.
    group.setStorageState(SettingsStorageState::Fresh);
    // With fresh storage, the shipped list is returned with the favourite first. Nothing is
    // written back to the group.
    EXPECT_EQ(ids(readStoredWorkflowList(group, shippedPath)), (QStringList{"s2", "s1"}));
    EXPECT_TRUE(group.values().empty());

    // A saved list predating the version entry gets the shipped ones, as at the app's next start.
    group.setStorageState(SettingsStorageState::Loaded);
    group.setValue(QStringLiteral("SavedWorkFlows"), savedList({"a", "b"}));
    // A saved list with no version entry gets the shipped workflows merged in: the favourite s2
    // first, then the saved ones, then the other shipped one.
    EXPECT_EQ(ids(readStoredWorkflowList(group, shippedPath)), (QStringList{"s2", "a", "b", "s1"}));

    // Once a version is stored, the saved list is taken as it is, with no shipped workflows and no
    // problem reported.
    group.setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
    const StoredWorkflowList stored = readStoredWorkflowList(group, shippedPath);
    EXPECT_EQ(ids(stored), (QStringList{"a", "b"}));
    EXPECT_TRUE(stored.problem.isEmpty());
}

TEST_F(StoredWorkflows, AnUnreadableListGivesNoWorkflowsAndAProblem)
{
    // A saved value that is a string rather than a list is unreadable.
    group.setValue(QStringLiteral("SavedWorkFlows"), QStringLiteral("damaged"));
    StoredWorkflowList stored = readStoredWorkflowList(group, shippedPath);
    EXPECT_TRUE(stored.workflows.empty());
    EXPECT_FALSE(stored.problem.isEmpty());

    MemorySettingsSuite unreadable;
    // Corrupt storage gives a problem, not the first-start seeding with shipped workflows.
    unreadable.setStorageState(SettingsStorageState::Corrupt);
    stored = readStoredWorkflowList(unreadable, shippedPath);
    EXPECT_TRUE(stored.workflows.empty()); // not seeded as on a first start
    EXPECT_FALSE(stored.problem.isEmpty());
}
