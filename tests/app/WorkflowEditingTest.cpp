/*
 * Tests how workflow editing commands change a saved, active workflow. A table runs each command
 * on actions A B C and checks the resulting order, the runs started at once and after 0.5 s, and
 * whether the list was saved and row 0 announced. Further tests cover option edits with live
 * results off, a description set on a sequence outside the list, and an option stored with another
 * type that is written back until an edit of it is taken. Each test builds fresh workflows on the
 * AppTest fixture, whose manager, settings group, scheduler and alerts the checks read.
 */
#include "AppTestSupport.h"

#include "actions/lines/TextActionDeleteLines.h"

using namespace quillery;
using namespace quillery::test;
using namespace std::chrono_literals;

namespace {

// Scans the actions in order, so the first action with that name wins. When no action has the name
// it returns the text "gone", which the "_gone" cases pass as an id that the table expects to
// change nothing.
QString idOf(const TextActionSeq& sequence, QChar name)
{
    for (const TextActionPtr& action : sequence.actionsArray())
        if (action->name() == name)
            return action->id();
    return QStringLiteral("gone");
}

using Command = std::function<void(WorkflowEditing&, const TextActionSeqPtr&)>;

// One command on the saved and active workflow A B C: the order that results, whether a live run
// starts at once or 0.5 s later, and whether the list is saved (and the workflow's row announced).
struct EditCase {
    const char* name;
    Command command;
    // One letter per action in the order expected after the command, e.g. "BAC" once B moved up.
    const char* order;
    // Run generations expected to advance during the command itself.
    int runsAtOnce;
    // Further generations expected at the 500 ms mark and not at 499 ms.
    int runsLater;
    bool saves;
};

// The command for the action of that name.
Command on(bool (WorkflowEditing::*command)(const TextActionSeqPtr&, const QString&), char name)
{
    // Captures the member pointer and the letter by value, and resolves the id only when the
    // command runs, against the workflow that test built.
    return [=](WorkflowEditing& editing, const TextActionSeqPtr& workflow) {
        (editing.*command)(workflow, idOf(*workflow, QChar(name)));
    };
}

class EditingCommands : public AppTest, public testing::WithParamInterface<EditCase> {
protected:
    // The names of the first saved workflow's actions.
    QString savedOrder() const
    {
        // Only read when the case saves, right after the key was checked to be present. An action
        // without a Name adds nothing to the string.
        const std::optional<Value> saved = group->value(QStringLiteral("SavedWorkFlows"));
        const Dictionary* workflow = saved->asList()->front().asDictionary();
        QString names;
        for (const Value& action : *workflow->find(QStringLiteral("Actions"))->second.asList())
            names += stringValue(*action.asDictionary(), QStringLiteral("Name")).value_or(QString());
        return names;
    }
};

TEST_P(EditingCommands, FollowTheTable)
{
    const EditCase& edit = GetParam();
    auto other = sequenceOf(QStringLiteral("Other"), actionsNamed(QStringLiteral("Z")));
    auto workflow = sequenceOf(QStringLiteral("Flow"), actionsNamed(QStringLiteral("ABC")));
    workflow->setAllowToEdit(true);
    // The edited workflow is row 0, the row the announcement check expects.
    manager.library().setWorkflowsSeqArray({workflow, other});
    activate(workflow);
    // Lets the activation's own run finish and drops the saved list, so the generation count and
    // the key's presence afterwards reflect only the command.
    finishRuns();
    group->removeValue(QStringLiteral("SavedWorkFlows"));
    std::vector<int> announced;
    QObject::connect(&manager.library(), &WorkflowLibrary::workflowChanged, [&](int row) { announced.push_back(row); });
    const quint64 before = manager.runs().runIdentifier().generation();
    // Runs are counted as generations since the baseline, e.g. 1 after one run starts.
    const auto runs = [&] { return int(manager.runs().runIdentifier().generation() - before); };

    edit.command(manager.editing(), workflow);
    EXPECT_EQ(namesOf(workflow->actionsArray()), QString::fromUtf8(edit.order));
    EXPECT_EQ(runs(), edit.runsAtOnce);
    // Advancing 499 ms and then 1 ms pins a delayed run to exactly 500 ms.
    scheduler->advance(499ms);
    EXPECT_EQ(runs(), edit.runsAtOnce);
    scheduler->advance(1ms);
    EXPECT_EQ(runs(), edit.runsAtOnce + edit.runsLater);
    EXPECT_EQ(group->contains(QStringLiteral("SavedWorkFlows")), edit.saves);
    if (edit.saves) {
        EXPECT_EQ(savedOrder(), QString::fromUtf8(edit.order));
    }
    EXPECT_EQ(announced, edit.saves ? std::vector<int>{0} : std::vector<int>{});
}

// Moving the first action to the top or the last to the bottom keeps the order, yet the table
// expects one delayed run and no save. An index of -4 puts C at index 0, giving "CAB".
INSTANTIATE_TEST_SUITE_P(
    ABC, EditingCommands,
    testing::Values(
        EditCase{"disable", [](WorkflowEditing& e, const TextActionSeqPtr& w) { e.setActionEnabled(w, idOf(*w, u'B'), false); },
                 "ABC", 1, 0, true},
        EditCase{"up_first", on(&WorkflowEditing::moveActionUp, 'A'), "ABC", 0, 0, false},
        EditCase{"up", on(&WorkflowEditing::moveActionUp, 'B'), "BAC", 0, 1, true},
        EditCase{"down_last", on(&WorkflowEditing::moveActionDown, 'C'), "ABC", 0, 0, false},
        EditCase{"down", on(&WorkflowEditing::moveActionDown, 'A'), "BAC", 0, 1, true},
        EditCase{"top_first", on(&WorkflowEditing::moveActionToTop, 'A'), "ABC", 0, 1, false},
        EditCase{"top", on(&WorkflowEditing::moveActionToTop, 'C'), "CAB", 0, 1, true},
        EditCase{"bottom_last", on(&WorkflowEditing::moveActionToBottom, 'C'), "ABC", 0, 1, false},
        EditCase{"bottom", on(&WorkflowEditing::moveActionToBottom, 'A'), "BCA", 0, 1, true},
        EditCase{"to_index", [](WorkflowEditing& e, const TextActionSeqPtr& w) { e.moveAction(w, idOf(*w, u'A'), 1); },
                 "BAC", 0, 1, true},
        EditCase{"to_index_clamped", [](WorkflowEditing& e, const TextActionSeqPtr& w) { e.moveAction(w, idOf(*w, u'C'), -4); },
                 "CAB", 0, 1, true},
        EditCase{"move_gone", on(&WorkflowEditing::moveActionToTop, 'Q'), "ABC", 0, 0, false},
        EditCase{"duplicate", on(&WorkflowEditing::duplicateAction, 'A'), "ABCA", 1, 0, true},
        EditCase{"remove", on(&WorkflowEditing::removeAction, 'B'), "AC", 1, 0, true},
        EditCase{"remove_gone", on(&WorkflowEditing::removeAction, 'Q'), "ABC", 0, 0, false},
        EditCase{"add", [](WorkflowEditing& e, const TextActionSeqPtr& w) { e.addActions(w, actionsNamed(QStringLiteral("DE"))); },
                 "ABCDE", 1, 0, true},
        EditCase{"replace", [](WorkflowEditing& e, const TextActionSeqPtr& w) { e.replaceActions(w, actionsNamed(QStringLiteral("XY"))); },
                 "XY", 1, 0, true},
        EditCase{"options", [](WorkflowEditing& e, const TextActionSeqPtr& w) { e.optionsEdited(*w->actionsArray()[1], w->actionsArray()[1]->storedDictionary()); },
                 "ABC", 1, 0, true},
        EditCase{"description", [](WorkflowEditing& e, const TextActionSeqPtr& w) { e.setDescription(w, QStringLiteral("d")); },
                 "ABC", 0, 0, true}),
    [](const testing::TestParamInfo<EditCase>& test) { return std::string(test.param.name); });

using WorkflowEditingTest = AppTest;

TEST_F(WorkflowEditingTest, EditedOptionsAreMarkedAndARunWaitsWhileLiveResultsAreOff)
{
    auto workflow = sequenceOf(QStringLiteral("Flow"), actionsNamed(QStringLiteral("AB")));
    manager.library().setWorkflowsSeqArray({workflow});
    activate(workflow);
    finishRuns();
    // With live results off, the edit below still marks the action and saves, but starts no run.
    manager.preferences().setLiveResults(false);
    const quint64 before = manager.runs().runIdentifier().generation();
    TextAction& b = *workflow->actionsArray()[1];
    EXPECT_FALSE(b.optionsChanged());
    manager.editing().optionsEdited(b, b.storedDictionary());
    EXPECT_TRUE(b.optionsChanged());
    EXPECT_EQ(manager.runs().runIdentifier().generation(), before);
    EXPECT_TRUE(group->contains(QStringLiteral("SavedWorkFlows")));
}

// A sequence outside the list is stored nowhere: its description is written, and the list, which
// did not change, is not saved.
TEST_F(WorkflowEditingTest, ADescriptionOfASequenceOutsideTheListIsWrittenAndNothingSaved)
{
    manager.library().addEmptyWorkflow(QStringLiteral("Saved"));
    // The stamp is taken after a stored list exists, so any later save would move it.
    const quint64 saved = group->changeStamp();
    auto single = sequenceOf(QStringLiteral("Single"), actionsNamed(QStringLiteral("A")));
    int announced = 0;
    QObject::connect(&manager.library(), &WorkflowLibrary::workflowChanged, [&] { ++announced; });
    manager.editing().setDescription(single, QStringLiteral("d"));
    EXPECT_EQ(single->description(), QStringLiteral("d"));
    EXPECT_EQ(group->changeStamp(), saved);
    EXPECT_EQ(announced, 0);
}

// An option this version reads otherwise (a value of another type) is written back until an edit of
// it is taken, then never again, even once the option is back at what was read. An edit refused for
// its size is taken back whole, and what is written stays as it was.
TEST_F(WorkflowEditingTest, AnOptionReadOtherwiseStaysUntilAnEditOfItIsTaken)
{
    const QString key = QStringLiteral("DeleteLinesType");
    const auto workflow = TextActionSeq::fromDictionary(
        {{QStringLiteral("Name"), QStringLiteral("Flow")},
         {QStringLiteral("Actions"), ValueList{Dictionary{{QStringLiteral("Type"), qint64(rawValue(TextActionType::deleteRows))},
                                                          {QStringLiteral("Id"), QStringLiteral("D")},
                                                          {key, true}}}}});
    manager.library().setWorkflowsSeqArray({workflow});
    auto& action = static_cast<TextActionDeleteLines&>(*workflow->actionsArray().front());
    // The stored true has another type than the option, and is read as containingText.
    EXPECT_EQ(action.options().deleteLinesType, DeleteLinesType::containingText);
    const auto edit = [&](DeleteLinesType type) {
        // The snapshot from before the change is what optionsEdited receives. The lambda returns
        // whether the edit was taken.
        const Dictionary before = action.storedDictionary();
        action.updateOptions([&](TextActionDeleteLinesOptions& o) { o.deleteLinesType = type; });
        return manager.editing().optionsEdited(action, before);
    };

    // With no room, the edit is refused. After its alert, the option is back at containingText and
    // the stored value is still the original true.
    group->setStorageRoom(0);
    EXPECT_FALSE(edit(DeleteLinesType::notContainingText));
    alerts->press(QStringLiteral("OK"));
    EXPECT_EQ(action.options().deleteLinesType, DeleteLinesType::containingText);
    EXPECT_EQ(action.storedDictionary().at(key), Value(true));

    group->setStorageRoom(std::nullopt);
    // Room is measured again after the limit is lifted, so the next edits are checked against it.
    manager.library().measureStorage();
    EXPECT_TRUE(edit(DeleteLinesType::notContainingText));
    // Returning to the value that was read still counts as a taken edit. From then on the integer
    // form is stored in place of true.
    EXPECT_TRUE(edit(DeleteLinesType::containingText));
    EXPECT_EQ(action.storedDictionary().at(key), Value(qint64(DeleteLinesType::containingText)));
}

} // namespace
