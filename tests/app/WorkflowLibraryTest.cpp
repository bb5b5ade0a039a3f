/*
 * Tests the workflow library and the list model built on it, through the library's signals and the
 * model's signals. The fixture seeds three editable workflows, A, B and C, with A a favourite, and
 * builds a WorkflowListModel over the manager's library. Helpers read ids from the list or the
 * model, and "id=name*" entries from the library or from the group suite's stored "SavedWorkFlows"
 * list. Each test runs a library command, then compares signal counts and checks that the list,
 * the model rows and the stored copy agree.
 */
#include "AppTestSupport.h"

#include "app/WorkflowExchange.h"
#include "app/WorkflowListModel.h"


using namespace quillery;
using namespace quillery::test;

namespace {

// Every test starts from the same three rows A, B and C, with only row 0 a favourite.
class WorkflowLibraryTest : public AppTest {
protected:
    WorkflowLibraryTest()
    {
        SequenceList list;
        for (const char16_t* id : {u"A", u"B", u"C"}) {
            auto workflow = sequenceOf(QString::fromUtf16(id), {});
            // Each id is set to its one-letter name, so that workflowWithId and removeWorkflow can
            // find the workflow by that letter.
            workflow->setId(QString::fromUtf16(id));
            workflow->setAllowToEdit(true);
            list.push_back(workflow);
        }
        // A is marked before setWorkflowsSeqArray, so the library receives the favourite already
        // in place at row 0.
        list.front()->setIsFavorite(true);
        library.setWorkflowsSeqArray(list);
    }

    // Turns a list into its ids in order, for comparison with modelIds().
    static QStringList idsOf(const SequenceList& list)
    {
        QStringList ids;
        for (const TextActionSeqPtr& workflow : list)
            ids << workflow->id();
        return ids;
    }

    QStringList modelIds() const
    {
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids << model.workflowAt(row)->id();
        return ids;
    }

    // The trailing "*" makes the favourite flag part of the comparison: A gives "A=A*" and B gives
    // "B=B". Two entry lists are equal only when ids, names and flags all match.
    static QString entryOf(const TextActionSeq& workflow)
    {
        return workflow.id() + QLatin1Char('=') + workflow.name()
            + (workflow.isFavorite() ? QStringLiteral("*") : QString());
    }

    // The list as the group suite holds it: id and name of each entry.
    QStringList storedEntries() const
    {
        QStringList entries;
        const std::optional<Value> stored = group->value(QStringLiteral("SavedWorkFlows"));
        // A missing key or a value that is not a list gives an empty result. After removeValue it
        // therefore differs from any non-empty library.
        if (!stored || !stored->isList())
            return entries;
        for (const Value& entry : *stored->asList()) {
            const Dictionary* dictionary = entry.asDictionary();
            const TextActionSeqPtr workflow = TextActionSeq::fromDictionary(*dictionary);
            entries << entryOf(*workflow);
        }
        return entries;
    }

    QStringList libraryEntries() const
    {
        QStringList entries;
        for (const TextActionSeqPtr& workflow : library.workflowsSeqArray())
            entries << entryOf(*workflow);
        return entries;
    }

    // Both members use the manager from the AppTest base, which is constructed before these
    // members.
    WorkflowLibrary& library = manager.library();
    WorkflowListModel model{manager.library()};
};

} // namespace

// Renaming B, at row 1, must reach listeners as a single row update, not as a replaced list or a
// model reset.
TEST_F(WorkflowLibraryTest, RenamingOneWorkflowIsOneRowChange)
{
    std::vector<int> rowChanges;
    int listChanges = 0;
    std::vector<std::pair<QModelIndex, QModelIndex>> modelChanges;
    int modelResets = 0;
    QObject::connect(&library, &WorkflowLibrary::workflowChanged, [&](int row) { rowChanges.push_back(row); });
    QObject::connect(&library, &WorkflowLibrary::workflowsSeqArrayChanged, [&] { ++listChanges; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& first, const QModelIndex& last) { modelChanges.emplace_back(first, last); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++modelResets; });

    manager.library().showRenameWorkflowAlert(QStringLiteral("B"));
    // Presses the rename alert's OK button with "Renamed" as the entered text.
    alerts->press(QStringLiteral("OK"), QStringLiteral("Renamed"));

    EXPECT_EQ(rowChanges, std::vector<int>{1});
    EXPECT_EQ(listChanges, 0);
    EXPECT_EQ(modelResets, 0);
    ASSERT_EQ(modelChanges.size(), 1u);
    const QModelIndex changed = modelChanges.front().first;
    EXPECT_EQ(changed.row(), 1);
    // first equals last: the change covers exactly one row.
    EXPECT_EQ(modelChanges.front().second, changed);
    EXPECT_EQ(model.data(changed, WorkflowListModel::NameRole).toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(model.data(changed, Qt::DisplayRole).toString(), QStringLiteral("Renamed"));
}

TEST_F(WorkflowLibraryTest, ModelRolesShowTheWorkflowsFields)
{
    // The id set inside the edit is expected not to stick. The model must still show C under id
    // "C".
    library.editWorkflow(library.workflowWithId(QStringLiteral("C")), [](TextActionSeq& workflow) {
        workflow.setIcon(QStringLiteral("star"));
        workflow.setColor(QStringLiteral("#FF0000"));
        workflow.setDescription(QStringLiteral("Stars"));
        workflow.setId(QStringLiteral("ignored"));
    });
    const QModelIndex c = model.index(2);
    EXPECT_EQ(model.data(c, WorkflowListModel::IconRole).toString(), QStringLiteral("star"));
    EXPECT_EQ(model.data(c, WorkflowListModel::ColorRole).toString(), QStringLiteral("#FF0000"));
    EXPECT_EQ(model.data(c, WorkflowListModel::DescriptionRole).toString(), QStringLiteral("Stars"));
    EXPECT_FALSE(model.data(c, WorkflowListModel::FavoriteRole).toBool());
    EXPECT_TRUE(model.data(model.index(0), WorkflowListModel::FavoriteRole).toBool());
    // An edit keeps the id the workflow is known by.
    EXPECT_EQ(model.workflowAt(2)->id(), QStringLiteral("C"));
    // Row 3 lies past the three rows, so the model returns an invalid QVariant.
    EXPECT_FALSE(model.data(model.index(3), WorkflowListModel::NameRole).isValid());
    EXPECT_EQ(model.roleNames().value(WorkflowListModel::FavoriteRole), QByteArray("isFavorite"));
}

// Every command changes the list through the library, which announces it row by row and saves it:
// the model, rebuilt from those announcements alone, and the saved copy both match the list.
TEST_F(WorkflowLibraryTest, EveryCommandIsAnnouncedAndSaved)
{
    // Fills actionsSeqArray so that the "add from action" case can take its first entry.
    manager.buildActionSequences();
    // A favourite whose id is already in the list, a new favourite and a workflow that is none.
    ValueList importedWorkflows;
    // C clashes with an id already in the list, N is a new favourite, and P is not a favourite.
    for (const auto& [id, favourite] : {std::pair{"C", true}, std::pair{"N", true}, std::pair{"P", false}}) {
        const TextActionSeqPtr imported = sequenceOf(QStringLiteral("Imported ") + QLatin1String(id), {});
        imported->setId(QLatin1String(id));
        imported->setIsFavorite(favourite);
        importedWorkflows.emplace_back(imported->toDictionary(true));
    }
    const QString file = QString::fromUtf8(writeWorkflowFile(importedWorkflows).value());
    struct Case {
        const char* what;
        std::function<void()> command;
    };
    // The cases run in order on one library, so each one starts from the state the earlier ones
    // left.
    const Case cases[] = {
        {"rename", [&] {
             manager.library().showRenameWorkflowAlert(QStringLiteral("A"));
             alerts->press(QStringLiteral("OK"), QStringLiteral("First"));
         }},
        {"duplicate", [&] {
             manager.library().showDuplicateWorkflowAlert(QStringLiteral("B"));
             alerts->press(QStringLiteral("OK"), QStringLiteral("B2"));
         }},
        {"add empty", [&] { manager.library().addEmptyWorkflow(QStringLiteral("Empty")); }},
        {"add from action", [&] { manager.library().addWorkflowFromAction(manager.library().actionsSeqArray().front()->id(), QStringLiteral("One")); }},
        {"import as favourite, kept id", [&] {
             manager.library().importWorkflows(file, true);
             alerts->press(QStringLiteral("Ok"));
             // Each favourite moved to the top as it came: the new one stands in front of the one
             // the list held with its id.
             const QStringList ids = idsOf(library.workflowsSeqArray());
             EXPECT_EQ(ids.first(2), (QStringList{QStringLiteral("N"), QStringLiteral("C")}));
             EXPECT_EQ(ids.last(), QStringLiteral("P"));
         }},
        {"remove from favourites", [&] { manager.library().removeFromFavorites(QStringLiteral("A")); }},
        {"remove", [&] { manager.library().removeWorkflow(QStringLiteral("B")); }},
        {"edit", [&] {
             library.editWorkflow(library.workflowsSeqArray().back(),
                                  [](TextActionSeq& workflow) { workflow.setName(QStringLiteral("Last")); });
         }},
    };
    for (const Case& c : cases) {
        int saves = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&library, &WorkflowLibrary::workflowsSaved, [&] { ++saves; });
        // Clearing the stored list first means storedEntries can only match the library if this
        // command saved again.
        group->removeValue(QStringLiteral("SavedWorkFlows"));
        c.command();
        // Disconnecting before the loop body ends keeps the lambda from touching saves after it
        // has gone out of scope.
        QObject::disconnect(counting);
        EXPECT_GE(saves, 1) << c.what;
        EXPECT_EQ(storedEntries(), libraryEntries()) << c.what;
        EXPECT_EQ(modelIds(), idsOf(library.workflowsSeqArray())) << c.what;
        // The default role (DisplayRole) must show each workflow's name.
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.data(model.index(row)).toString(), library.workflowsSeqArray()[row]->name()) << c.what;
    }
}

TEST_F(WorkflowLibraryTest, MovesReachTheModelAsMoves)
{
    int moves = 0;
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++moves; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // B becomes a favourite on the object itself, so removing A's flag places A after the one
    // favourite left, B.
    library.workflowWithId(QStringLiteral("B"))->setIsFavorite(true);
    // A goes behind B, the favourite left.
    manager.library().removeFromFavorites(QStringLiteral("A"));
    EXPECT_EQ(idsOf(library.workflowsSeqArray()), (QStringList{QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(modelIds(), idsOf(library.workflowsSeqArray()));
    // The reorder must reach the model as exactly one rowsMoved, with no reset.
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(resets, 0);
}
