/*
 * Tests the workflow library's commands: rename, duplicate, new from a built-in action, new empty
 * workflow, delete and remove from favourites. Most commands open an alert, and the fake `alerts`
 * answers it through `press` with a button title and the typed field text. Follow-up steps such as
 * selecting or opening a workflow are deferred, so tests advance the manual `scheduler` by exact
 * milliseconds and check the state between steps. Persistence is seen through the presence of the
 * saved-list key in the settings group. `forgetSave` clears that key, so the next check shows
 * whether the command just run saved.
 */
#include "AppTestSupport.h"

#include "engine/ActionFactory.h"
#include "actions/lines/TextActionTrimLines.h"

using namespace quillery;
using namespace quillery::test;
using namespace std::chrono_literals;

namespace {

class WorkflowCommands : public AppTest {
protected:
    // Workflows named by their ids, in this order; the listed ones are favourites.
    void setList(const QStringList& ids, const QStringList& favourites = {})
    {
        // Each workflow's name equals its id, so a name can be checked against the id it was built
        // with.
        SequenceList list;
        for (const QString& id : ids) {
            auto workflow = sequenceOf(id, {wrapIn(QStringLiteral("<"), QStringLiteral(">"))});
            workflow->setId(id);
            // The workflows are editable, and every one wraps its text in "<" and ">".
            workflow->setAllowToEdit(true);
            workflow->setIsFavorite(favourites.contains(id));
            list.push_back(workflow);
        }
        manager.library().setWorkflowsSeqArray(list);
    }

    QStringList listIds() const
    {
        QStringList result;
        for (const TextActionSeqPtr& workflow : manager.library().workflowsSeqArray())
            result << workflow->id();
        return result;
    }

    // Returns null when no id matches; callers dereference the result, so the id must exist.
    TextActionSeqPtr workflow(const QString& id) const
    {
        for (const TextActionSeqPtr& w : manager.library().workflowsSeqArray()) {
            if (w->id() == id)
                return w;
        }
        return nullptr;
    }

    // True once anything has saved since the last `forgetSave`, since only the key's presence is
    // checked.
    bool saved() const { return group->contains(QStringLiteral("SavedWorkFlows")); }
    void forgetSave() { group->removeValue(QStringLiteral("SavedWorkFlows")); }
};

struct ButtonSpec {
    QString title;
    AlertButtonRole role;
};

// Checks the button count first, then each title and role in order. A count mismatch stops this
// helper before any indexing.
void expectButtons(const Alert& alert, const std::vector<ButtonSpec>& expected)
{
    ASSERT_EQ(alert.buttons.size(), expected.size()) << alert.title.toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(alert.buttons[i].title, expected[i].title);
        EXPECT_EQ(alert.buttons[i].role, expected[i].role) << expected[i].title.toStdString();
    }
}

} // namespace

TEST_F(WorkflowCommands, AlertsAskInTheirOwnWordsAndCancelChangesNothing)
{
    setList({QStringLiteral("A"), QStringLiteral("B")});
    manager.buildActionSequences();
    // The built-in id is only found after `buildActionSequences` has run above.
    const QString trimId = builtInID(TextActionType::trimLines);
    struct Case {
        const char* what;
        std::function<void()> show;
        QString title;
        QString message;
        std::optional<QString> field; // nothing: the alert has no field
        QString confirm;
        AlertButtonRole confirmRole = AlertButtonRole::Default;
    };
    // Rename fills the field with the current name and duplicate fills it with "<name> copy". Both
    // new-workflow alerts start with an empty field. Delete has no field, quotes the name in curly
    // quotes on a second line, and uses a destructive button.
    const Case cases[] = {
        {"rename", [&] { manager.library().showRenameWorkflowAlert(QStringLiteral("B")); }, QStringLiteral("Rename Workflow"),
         QStringLiteral("Please give new name"), QStringLiteral("B"), QStringLiteral("OK")},
        {"duplicate", [&] { manager.library().showDuplicateWorkflowAlert(QStringLiteral("B")); },
         QStringLiteral("Duplicate Workflow"), QStringLiteral("Please give a name"), QStringLiteral("B copy"),
         QStringLiteral("OK")},
        {"new from an action", [&] { manager.library().showNewWorkflowFromActionAlert(trimId); }, QStringLiteral("New Workflow"),
         QStringLiteral("Please give a name"), QString(), QStringLiteral("OK")},
        {"new empty", [&] { manager.library().showNewWorkflowAlert(); }, QStringLiteral("New Workflow"),
         QStringLiteral("Please give a name"), QString(), QStringLiteral("OK")},
        {"delete", [&] { manager.library().showDeleteWorkflowAlert(QStringLiteral("B")); }, QStringLiteral("Delete Workflow"),
         QStringLiteral("Are you sure you want to delete workflow?\n\u201CB\u201D"), std::nullopt, QStringLiteral("Delete"),
         AlertButtonRole::Destructive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.show();
        ASSERT_EQ(alerts->open.size(), 1u);
        const Alert& alert = alerts->open.back();
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.message, c.message);
        ASSERT_EQ(alert.textField.has_value(), c.field.has_value());
        if (c.field) {
            EXPECT_EQ(alert.textField->text, *c.field);
            EXPECT_EQ(alert.textField->placeholder, QStringLiteral("Workflow name"));
            EXPECT_TRUE(alert.textField->capitalizeSentences);
        }
        // Every alert has exactly two buttons, the confirm button first and Cancel second.
        expectButtons(alert, {{c.confirm, c.confirmRole}, {QStringLiteral("Cancel"), AlertButtonRole::Cancel}});

        // Cancel comes with typed text; the text must still be ignored.
        alerts->press(QStringLiteral("Cancel"), QStringLiteral("typed"));
        // A full second lets any deferred follow-up run, so the checks below cover late effects as
        // well.
        scheduler->advance(1s);
        EXPECT_EQ(listIds(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(workflow(QStringLiteral("B"))->name(), QStringLiteral("B"));
        EXPECT_FALSE(saved());
        // Cancelling selects nothing, even for the commands that end by selecting a workflow.
        EXPECT_FALSE(manager.selectedworkflowSeq());
    }
}

TEST_F(WorkflowCommands, RenameTakesTheTypedNameOrTheDefault)
{
    setList({QStringLiteral("A")});
    // An empty typed name falls back to the default "New Workflow".
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Tidy"), QStringLiteral("Tidy")},
        {QString(), QStringLiteral("New Workflow")},
    };
    for (const auto& [typed, expected] : cases) {
        forgetSave();
        manager.library().showRenameWorkflowAlert(QStringLiteral("A"));
        alerts->press(QStringLiteral("OK"), typed);
        EXPECT_EQ(workflow(QStringLiteral("A"))->name(), expected);
        EXPECT_TRUE(saved());
    }

    // A field that cannot be read cancels; an unknown id shows nothing.
    forgetSave();
    manager.library().showRenameWorkflowAlert(QStringLiteral("A"));
    // A field that cannot be read cancels. The name stays as the previous loop left it, and
    // nothing is saved.
    alerts->press(QStringLiteral("OK"), std::nullopt);
    EXPECT_EQ(workflow(QStringLiteral("A"))->name(), QStringLiteral("New Workflow"));
    manager.library().showRenameWorkflowAlert(QStringLiteral("nobody"));
    manager.library().showDuplicateWorkflowAlert(QStringLiteral("nobody"));
    // Unknown ids open no alert for rename or duplicate.
    EXPECT_TRUE(alerts->open.empty());
    EXPECT_FALSE(saved());
}

TEST_F(WorkflowCommands, DuplicateAppendsAnIndependentCopyThatIsNoFavourite)
{
    setList({QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("A")});

    // An empty name creates nothing.
    manager.library().showDuplicateWorkflowAlert(QStringLiteral("A"));
    // Unlike rename, duplicate gives an empty name no default and creates nothing.
    alerts->press(QStringLiteral("OK"), QString());
    EXPECT_EQ(manager.library().workflowsSeqArray().size(), 2u);
    EXPECT_FALSE(saved());

    manager.library().showDuplicateWorkflowAlert(QStringLiteral("A"));
    alerts->press(QStringLiteral("OK"), QStringLiteral("A copy"));
    ASSERT_EQ(manager.library().workflowsSeqArray().size(), 3u);
    const TextActionSeqPtr original = manager.library().workflowsSeqArray().front();
    const TextActionSeqPtr duplicate = manager.library().workflowsSeqArray().back();
    EXPECT_EQ(duplicate->name(), QStringLiteral("A copy"));
    EXPECT_NE(duplicate->id(), QStringLiteral("A"));
    EXPECT_FALSE(duplicate->isFavorite());
    EXPECT_TRUE(original->isFavorite());
    ASSERT_EQ(duplicate->actionsArray().size(), 1u);
    // The action objects differ, so the copy shares no action with the original.
    EXPECT_NE(duplicate->actionsArray().front(), original->actionsArray().front());
    EXPECT_TRUE(saved());
    EXPECT_FALSE(manager.selectedworkflowSeq());
}

TEST_F(WorkflowCommands, RemovingAFavouritePlacesItBehindTheRemainingOnes)
{
    struct Case {
        QString removed;
        QStringList expected;
    };
    // A, B and C are favourites; D is not. Removing A moves it behind the remaining favourites B
    // and C but still before D. C is already last among them, so its removal keeps the order.
    const Case cases[] = {
        {QStringLiteral("A"), {QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("D")}},
        {QStringLiteral("C"), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed.toStdString());
        setList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")},
                {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
        forgetSave();
        manager.library().removeFromFavorites(c.removed);
        EXPECT_EQ(listIds(), c.expected);
        EXPECT_FALSE(workflow(c.removed)->isFavorite());
        EXPECT_TRUE(saved());
    }
    forgetSave();
    manager.library().removeFromFavorites(QStringLiteral("nobody"));
    EXPECT_FALSE(saved());
}

TEST_F(WorkflowCommands, NewWorkflowFromAnActionCopiesTheActionAndSelectsItInSteps)
{
    setList({QStringLiteral("A")});
    manager.buildActionSequences();
    const QString trimId = builtInID(TextActionType::trimLines);
    TextActionSeqPtr builtIn;
    for (const TextActionSeqPtr& s : manager.library().actionsSeqArray()) {
        if (s->id() == trimId)
            builtIn = s;
    }
    ASSERT_TRUE(builtIn);
    auto builtInAction = std::dynamic_pointer_cast<TextActionTrimLines>(builtIn->actionsArray().front());
    // Changes the built-in options first, so the test can check the copy takes the options current
    // at creation.
    builtInAction->updateOptions([](TextActionTrimLinesOptions& o) { o.leftSide = false; });

    manager.library().showNewWorkflowFromActionAlert(trimId);
    // The empty name gives the default name, as rename does.
    alerts->press(QStringLiteral("OK"), QString());

    ASSERT_EQ(manager.library().workflowsSeqArray().size(), 2u);
    const TextActionSeqPtr created = manager.library().workflowsSeqArray().back();
    EXPECT_EQ(created->name(), QStringLiteral("New Workflow"));
    EXPECT_NE(created->id(), trimId);
    EXPECT_EQ(created->icon(), builtIn->icon());
    EXPECT_TRUE(created->allowToEdit());
    EXPECT_TRUE(saved());
    // The options the built-in action had at that moment, in an action of its own.
    auto copiedAction = std::dynamic_pointer_cast<TextActionTrimLines>(created->actionsArray().front());
    ASSERT_TRUE(copiedAction);
    EXPECT_NE(copiedAction, builtInAction);
    EXPECT_FALSE(copiedAction->options().leftSide);
    // A later change to the built-in action does not reach the copy.
    builtInAction->updateOptions([](TextActionTrimLinesOptions& o) { o.rightSide = false; });
    EXPECT_TRUE(copiedAction->options().rightSide);

    // The list screen sees the built-in list first, then the workflows, then the selection again.
    EXPECT_EQ(manager.activeSeqType(), SeqType::action);
    EXPECT_FALSE(manager.selectedworkflowSeq());
    // At 0 ms the new workflow is selected and active, but the list type is still the built-in
    // list.
    scheduler->advance(0ms);
    EXPECT_EQ(manager.selectedworkflowSeq(), created);
    EXPECT_EQ(manager.activeActionsSeq(), created);
    scheduler->advance(199ms);
    EXPECT_EQ(manager.activeSeqType(), SeqType::action);
    // The type switches to workflows only at 200 ms.
    scheduler->advance(1ms);
    EXPECT_EQ(manager.activeSeqType(), SeqType::workFlow);
    int selections = 0;
    // Connected only now, so it counts just the selection that happens after this point.
    QObject::connect(&manager, &AppManager::selectedworkflowSeqChanged, [&] { ++selections; });
    scheduler->advance(200ms);
    // At 400 ms the same workflow is selected once more, and unlike the new empty workflow nothing
    // is pushed open.
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(manager.selectedworkflowSeq(), created);
    EXPECT_FALSE(manager.viewState().pushActive());
    finishRuns();

    // An unknown built-in id: the alert, but nothing created or saved.
    forgetSave();
    // With an unknown built-in id the alert is still shown, but confirming it creates and saves
    // nothing.
    manager.library().showNewWorkflowFromActionAlert(QStringLiteral("nobody"));
    alerts->press(QStringLiteral("OK"), QStringLiteral("X"));
    EXPECT_EQ(manager.library().workflowsSeqArray().size(), 2u);
    EXPECT_FALSE(saved());
}

TEST_F(WorkflowCommands, NewEmptyWorkflowEndsOpened)
{
    // The list starts empty here, so the new workflow is the only entry.
    manager.library().showNewWorkflowAlert();
    alerts->press(QStringLiteral("OK"), QStringLiteral("Mine"));
    ASSERT_EQ(manager.library().workflowsSeqArray().size(), 1u);
    const TextActionSeqPtr created = manager.library().workflowsSeqArray().front();
    EXPECT_EQ(created->name(), QStringLiteral("Mine"));
    EXPECT_EQ(created->icon(), QStringLiteral("flowchart"));
    EXPECT_TRUE(created->actionsArray().empty());
    EXPECT_TRUE(created->allowToEdit());
    EXPECT_TRUE(saved());
    // Created and saved at once, but the type stays on the built-in list until the deferred steps
    // run.
    EXPECT_EQ(manager.activeSeqType(), SeqType::action);

    // At 200 ms the workflow is active and the workflow list is shown; the push opens only after a
    // further 200 ms.
    scheduler->advance(200ms);
    EXPECT_EQ(manager.activeActionsSeq(), created);
    EXPECT_EQ(manager.activeSeqType(), SeqType::workFlow);
    EXPECT_FALSE(manager.viewState().pushActive());
    scheduler->advance(200ms);
    EXPECT_TRUE(manager.viewState().pushActive());
    finishRuns();
}

TEST_F(WorkflowCommands, DeletingTheSelectedWorkflowSelectsTheFirstRemainingOneLater)
{
    setList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Selects B and shows the workflow list, so the delete below has a selection to replace.
    manager.setSelectedworkflowSeq(workflow(QStringLiteral("B")));
    manager.setActiveSeqType(SeqType::workFlow);

    // The workflow is removed and saved at once, and the type switches to the built-in list. The
    // selection still points at the removed B until 200 ms later, when the first remaining
    // workflow replaces it.
    manager.library().removeWorkflow(QStringLiteral("B"));
    EXPECT_EQ(listIds(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(manager.activeSeqType(), SeqType::action);
    EXPECT_TRUE(saved());
    scheduler->advance(199ms);
    EXPECT_EQ(manager.selectedworkflowSeq()->id(), QStringLiteral("B"));
    scheduler->advance(1ms);
    EXPECT_EQ(manager.selectedworkflowSeq(), workflow(QStringLiteral("A")));
    EXPECT_EQ(manager.activeActionsSeq(), workflow(QStringLiteral("A")));
    EXPECT_EQ(manager.activeSeqType(), SeqType::workFlow);

    // Deleting another workflow leaves the selection alone.
    manager.library().removeWorkflow(QStringLiteral("C"));
    scheduler->advance(1s);
    EXPECT_EQ(manager.selectedworkflowSeq(), workflow(QStringLiteral("A")));

    // The last one: nothing selected, nothing active, the workflow list shown.
    manager.library().removeWorkflow(QStringLiteral("A"));
    scheduler->advance(200ms);
    EXPECT_TRUE(manager.library().workflowsSeqArray().empty());
    EXPECT_FALSE(manager.selectedworkflowSeq());
    EXPECT_FALSE(manager.activeActionsSeq());
    EXPECT_EQ(manager.activeSeqType(), SeqType::workFlow);
    finishRuns();
}

// With sync off too: the deletion goes out once sync is on.
TEST_F(WorkflowCommands, DeleteAsksOnTheNextTurnAndHidesStoreCopiesWithSyncOnOrOff)
{
    setList({QStringLiteral("A"), QStringLiteral("B")});
    QStringList hidden;
    // Collects each id the library asks to hide; the flag is ignored here.
    QObject::connect(&manager.library(), &WorkflowLibrary::workflowHideRequested, [&](const QString& id, bool) { hidden << id; });

    // Requesting a delete opens no alert until the scheduler's next turn.
    manager.library().requestDeleteWorkflow(QStringLiteral("A"));
    EXPECT_TRUE(alerts->open.empty());
    scheduler->advance(0ms);
    // With sync off, confirming removes the workflow at once and still requests the hide.
    alerts->press(QStringLiteral("Delete"));
    EXPECT_EQ(listIds(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(hidden, QStringList{QStringLiteral("A")});

    manager.preferences().setICloudSyncEnabled(true);
    // With sync on, a direct delete keeps the workflow until the next turn; after that it is
    // removed and its hide requested.
    manager.library().deleteWorkflow(QStringLiteral("B"));
    EXPECT_EQ(listIds(), QStringList{QStringLiteral("B")});
    scheduler->advance(0ms);
    EXPECT_TRUE(manager.library().workflowsSeqArray().empty());
    EXPECT_EQ(hidden, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    // An unknown id removes nothing and saves nothing.
    forgetSave();
    // An unknown id removes nothing and saves nothing.
    manager.library().removeWorkflow(QStringLiteral("nobody"));
    EXPECT_FALSE(saved());
}
