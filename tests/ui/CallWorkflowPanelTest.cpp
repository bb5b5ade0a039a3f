/*
 * Checks the panel that picks which workflow a call step runs. Its combo box lists the library's
 * workflows except the active sequence, ordered by lower-cased name, and each entry's data holds a
 * workflow id; the library's own order stays as it was. A pick writes the id into the step's
 * options before the save and the run that follow. Renames and moves relabel the entries and keep
 * the choice. A stored id with no entry shows nothing and is never overwritten.
 */
#include "PanelTestSupport.h"

#include "actions/workflows/TextActionCallWorkflow.h"
#include "ui/panels/workflows/CallWorkflowActionPanelView.h"

#include <QComboBox>

namespace quillery {
namespace {

using CallWorkflowPanel = test::PanelTest;

// Display texts in combo order, so a whole listing compares in one expectation.
QStringList entriesOf(const QComboBox* picker)
{
    QStringList names;
    for (int index = 0; index < picker->count(); ++index)
        names << picker->itemText(index);
    return names;
}

QStringList namesOf(const SequenceList& workflows)
{
    QStringList names;
    for (const TextActionSeqPtr& workflow : workflows)
        names << workflow->name();
    return names;
}

TextActionSeqPtr named(const QString& name) { return test::sequenceOf(name, {}); }

TEST_F(CallWorkflowPanel, ListsTheOtherWorkflowsByLowerCasedNameAndLeavesTheListAlone)
{
    struct Case {
        QStringList listed;
        QStringList shown;
    };
    // The expected lists show the order is by lower-cased text with ties kept in listed order:
    // Notes stays before notes, and Ärger comes after zebra.
    for (const Case& c : {
             Case{{"beta", "Alpha", "gamma"}, {"Alpha", "beta", "gamma"}},
             Case{{"Notes", "beta", "notes"}, {"beta", "Notes", "notes"}},
             Case{{"notes", "Notes", "Ärger", "zebra"}, {"notes", "Notes", "zebra", "Ärger"}},
         }) {
        const auto action = addAction<TextActionCallWorkflow>();
        SequenceList workflows;
        for (const QString& name : c.listed)
            workflows.push_back(named(name));
        // Placed second, so leaving out the active sequence is checked away from either end of the
        // list.
        workflows.insert(workflows.begin() + 1, workflow); // the active one, amid the others
        manager.library().setWorkflowsSeqArray(workflows);
        const QStringList listedBefore = namesOf(manager.library().workflowsSeqArray());

        auto* picker = test::child<QComboBox>(show(*action), "WorkflowID");
        EXPECT_EQ(entriesOf(picker), c.shown) << c.listed.join(',').toStdString();
        EXPECT_EQ(picker->currentIndex(), -1);
        EXPECT_EQ(namesOf(manager.library().workflowsSeqArray()), listedBefore);
        // Each entry's data must resolve back to the workflow whose name it shows.
        for (int index = 0; index < picker->count(); ++index)
            EXPECT_EQ(manager.library().workflowWithId(picker->itemData(index).toString())->name(), picker->itemText(index));

        // With no active sequence every workflow is offered.
        activate(nullptr);
        // The listed workflows plus the active one, now offered too: for the first case, 3 + 1 = 4
        // entries.
        EXPECT_EQ(picker->count(), c.listed.size() + 1);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(runs(), 0);
    }
}

TEST_F(CallWorkflowPanel, APickWritesTheIdBeforeTheRunThatCallsIt)
{
    manager.runs().setInputString(QStringLiteral("abc"));
    const auto action = addAction<TextActionCallWorkflow>();
    auto upper = std::make_shared<test::FunctionAction>([](const QString& text) { return text.toUpper(); });
    const TextActionSeqPtr target = test::sequenceOf(QStringLiteral("Upper"), {upper});
    manager.library().setWorkflowsSeqArray({workflow, named(QStringLiteral("Lower")), target});
    auto* panel = show<CallWorkflowActionPanelView>(*action);
    auto* picker = test::child<QComboBox>(panel, "WorkflowID");
    QStringList atSave;
    // Records the id at each save, so the test can tell whether the id was written before saving.
    onSave = [&] { atSave << action->options().workflowID; };

    const int index = picker->findText(QStringLiteral("Upper"));
    picker->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, the signal a user's choice raises, so it is
    // emitted here to act as a pick.
    emit picker->activated(index);
    EXPECT_EQ(action->options().workflowID, target->id());
    EXPECT_EQ(atSave, QStringList{target->id()});
    EXPECT_EQ(runs(), 1);
    finishRuns();
    // The input runs through the picked Upper workflow: abc becomes ABC.
    EXPECT_EQ(manager.runs().resultString(), QStringLiteral("ABC"));
    EXPECT_EQ(panel->selectedWorkflowID(), target->id());

    // A new name elsewhere shows at once and keeps the choice; so do moves and new workflows.
    manager.library().editWorkflow(target, [](TextActionSeq& seq) { seq.setName(QStringLiteral("Shout")); });
    EXPECT_EQ(picker->currentText(), QStringLiteral("Shout"));
    manager.library().setWorkflowsSeqArray({named(QStringLiteral("Aardvark")), target, workflow});
    EXPECT_EQ(picker->currentText(), QStringLiteral("Shout"));
    // The active sequence is still left out, so two of the three workflows show.
    EXPECT_EQ(entriesOf(picker), QStringList({"Aardvark", "Shout"}));
    EXPECT_EQ(action->options().workflowID, target->id());
}

// A stored id naming no entry shows no name, and showing, list changes and folding write nothing.
TEST_F(CallWorkflowPanel, ATargetWithoutAnEntryShowsNoNameAndKeepsItsId)
{
    const auto action = addAction<TextActionCallWorkflow>();
    const TextActionSeqPtr other = named(QStringLiteral("Other"));
    const TextActionSeqPtr deleted = named(QStringLiteral("Deleted"));
    manager.library().setWorkflowsSeqArray({workflow, other});
    // Neither id has an entry: one names a workflow that is not in the library, the other the
    // active sequence that the picker leaves out.
    for (const QString& id : {deleted->id(), workflow->id()}) {
        action->updateOptions([&](auto& options) { options.workflowID = id; });
        resetCounts();
        {
            auto* panel = show<CallWorkflowActionPanelView>(*action);
            auto* picker = test::child<QComboBox>(panel, "WorkflowID");
            EXPECT_EQ(picker->currentIndex(), -1);
            EXPECT_TRUE(picker->currentText().isEmpty());
            EXPECT_EQ(entriesOf(picker), QStringList{"Other"});
            // Destroys the panel inside the loop, so the checks that follow also cover its
            // closing.
            host.reset();
        }
        EXPECT_EQ(action->options().workflowID, id);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(runs(), 0);
    }

    // The chosen workflow deleted while the panel is open: no name, the id kept.
    action->updateOptions([&](auto& options) { options.workflowID = other->id(); });
    auto* picker = test::child<QComboBox>(show(*action), "WorkflowID");
    EXPECT_EQ(picker->currentText(), QStringLiteral("Other"));
    manager.library().setWorkflowsSeqArray({workflow});
    EXPECT_EQ(picker->currentIndex(), -1);
    // Only the active sequence remains, and it is never listed.
    EXPECT_EQ(picker->count(), 0);
    EXPECT_EQ(action->options().workflowID, other->id());
}

} // namespace
} // namespace quillery
