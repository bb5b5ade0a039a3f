#include "AppTestSupport.h"

#include "base/Json.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

using namespace quillery;
using namespace quillery::test;

namespace {

class WorkflowStorage : public AppTest {
protected:
    // A state whose shipped file is the given text (none: no such file).
    std::unique_ptr<AppManager> managerShipping(const std::optional<QByteArray>& content)
    {
        const QString path = directory.filePath(QStringLiteral("workflows.json"));
        QFile::remove(path);
        if (content) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*content);
        }
        return std::make_unique<AppManager>(services(path));
    }

    static QByteArray shippedFile(std::initializer_list<std::pair<const char*, bool>> idsAndFavourites)
    {
        json::Json workflows = json::Json::array();
        for (const auto& [id, favourite] : idsAndFavourites)
            workflows.push_back({{"Id", id}, {"Name", std::string("shipped ") + id}, {"isFavorite", favourite}});
        return *json::write(json::Json{{"workflows", workflows}});
    }

    static Dictionary storedWorkflow(const QString& id)
    {
        return {{QStringLiteral("Id"), id}, {QStringLiteral("Name"), QStringLiteral("stored ") + id}};
    }

    static QStringList ids(const SequenceList& list)
    {
        QStringList result;
        for (const TextActionSeqPtr& workflow : list)
            result << workflow->id();
        return result;
    }

    QStringList savedIds() const
    {
        QStringList result;
        const std::optional<Value> saved = group->value(QStringLiteral("SavedWorkFlows"));
        if (saved && saved->asList()) {
            for (const Value& entry : *saved->asList())
                result << stringValue(*entry.asDictionary(), QStringLiteral("Id")).value_or(QString());
        }
        return result;
    }

    QTemporaryDir directory;
};

} // namespace

TEST_F(WorkflowStorage, FirstStartSeedsTheShippedWorkflows)
{
    standard->setValue(QStringLiteral("SavedInputString"), QStringLiteral("old"));
    manager.setActiveSeqType(SeqType::workFlow);
    manager.loadWorkflowsFromUserDefaults();

    EXPECT_EQ(standard->stringValue(QStringLiteral("SavedInputString")), QString());
    const SequenceList& workflows = manager.library().workflowsSeqArray();
    ASSERT_FALSE(workflows.empty());
    EXPECT_TRUE(workflows.front()->isFavorite());
    for (const TextActionSeqPtr& workflow : workflows) {
        EXPECT_TRUE(workflow->allowToEdit()) << workflow->name().toStdString();
        EXPECT_FALSE(workflow->actionsArray().empty()) << workflow->name().toStdString();
    }
    EXPECT_EQ(savedIds(), ids(workflows));
    EXPECT_TRUE(group->contains(QStringLiteral("Version")));
    EXPECT_EQ(manager.activeSeqType(), SeqType::action);
}

TEST_F(WorkflowStorage, ShippedFileLoadsEveryActionItNames)
{
    QFile file(QStringLiteral(":/workflows.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<json::Json> root = json::parse(file.readAll());
    ASSERT_TRUE(root);
    const json::Json& shipped = (*root)["workflows"];

    manager.library().loadBundledWorkflows();
    ASSERT_EQ(manager.library().workflowsSeqArray().size(), shipped.size());
    for (const json::Json& entry : shipped) {
        const QString id = QString::fromStdString(entry["Id"].get<std::string>());
        const auto found = std::find_if(manager.library().workflowsSeqArray().begin(), manager.library().workflowsSeqArray().end(),
                                        [&](const TextActionSeqPtr& w) { return w->id() == id; });
        ASSERT_NE(found, manager.library().workflowsSeqArray().end());
        EXPECT_EQ((*found)->actionsArray().size(), entry["Actions"].size()) << id.toStdString();
    }
}

TEST_F(WorkflowStorage, SavedListsLoadAsTheyAre)
{
    const ValueList stored = {storedWorkflow(QStringLiteral("S1")), Value(QStringLiteral("not a workflow")),
                              storedWorkflow(QStringLiteral("S2"))};
    group->setValue(QStringLiteral("SavedWorkFlows"), stored);
    group->setValue(QStringLiteral("Version"), QStringLiteral("1.0(1)"));
    manager.runs().setInputString(QStringLiteral("kept"));

    manager.loadWorkflowsFromUserDefaults();
    EXPECT_EQ(ids(manager.library().workflowsSeqArray()), QStringList({QStringLiteral("S1"), QStringLiteral("S2")}));
    EXPECT_TRUE(manager.library().workflowsSeqArray().front()->allowToEdit());
    EXPECT_EQ(manager.runs().inputString(), QStringLiteral("kept"));
    // Loading writes nothing back.
    EXPECT_EQ(group->value(QStringLiteral("SavedWorkFlows")), Value(stored));

    // An empty saved list is the user's choice: nothing is seeded.
    group->setValue(QStringLiteral("SavedWorkFlows"), ValueList{});
    manager.loadWorkflowsFromUserDefaults();
    EXPECT_TRUE(manager.library().workflowsSeqArray().empty());
    EXPECT_EQ(group->value(QStringLiteral("SavedWorkFlows")), Value(ValueList{}));
}

TEST_F(WorkflowStorage, SavingKeepsWhatThisVersionCannotRead)
{
    const Dictionary futureStep{{QStringLiteral("Type"), 99}, {QStringLiteral("Id"), QStringLiteral("U")},
                                {QStringLiteral("Name"), QStringLiteral("Future step")}, {QStringLiteral("Depth"), 3}};
    Dictionary prefix{{QStringLiteral("Type"), 1}, {QStringLiteral("Id"), QStringLiteral("P")},
                      {QStringLiteral("Prefix"), QStringLiteral("> ")}, {QStringLiteral("Tint"), QStringLiteral("red")}};
    Dictionary first = storedWorkflow(QStringLiteral("S1"));
    first.insert_or_assign(QStringLiteral("Actions"), ValueList{futureStep, prefix});
    first.insert_or_assign(QStringLiteral("SyncStamp"), Dictionary{{QStringLiteral("at"), 1.5}});
    const ValueList stored = {Value(7), first, Value(QStringLiteral("after S1")), storedWorkflow(QStringLiteral("S2"))};
    group->setValue(QStringLiteral("SavedWorkFlows"), stored);
    group->setValue(QStringLiteral("Version"), QStringLiteral("9.0(1)"));
    manager.loadWorkflowsFromUserDefaults();

    ASSERT_EQ(ids(manager.library().workflowsSeqArray()), QStringList({QStringLiteral("S1"), QStringLiteral("S2")}));
    const TextActionSeqPtr workflow = manager.library().workflowsSeqArray().front();
    const ActionList actions = workflow->actionsArray();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->type(), TextActionType::unknown);
    EXPECT_EQ(actions[0]->name(), QStringLiteral("Unknown action"));
    // The step this version cannot run passes the text on.
    TestRun run;
    EXPECT_EQ(workflow->run(QStringLiteral("a"), run.context()).text, QStringLiteral("> a"));

    // A save after an edit elsewhere gives back every entry, key and value as it was stored.
    manager.library().editWorkflow(manager.library().workflowsSeqArray().back(),
                                   [](TextActionSeq& w) { w.setName(QStringLiteral("renamed")); });
    const ValueList saved = *group->value(QStringLiteral("SavedWorkFlows"))->asList();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0], Value(7));
    EXPECT_EQ(saved[2], Value(QStringLiteral("after S1")));
    const Dictionary& savedFirst = *saved[1].asDictionary();
    EXPECT_EQ(savedFirst.at(QStringLiteral("SyncStamp")), first.at(QStringLiteral("SyncStamp")));
    const ValueList& savedActions = *savedFirst.at(QStringLiteral("Actions")).asList();
    ASSERT_EQ(savedActions.size(), 2u);
    EXPECT_EQ(savedActions[0], Value(futureStep));
    EXPECT_EQ(savedActions[1].asDictionary()->at(QStringLiteral("Tint")), Value(QStringLiteral("red")));
    EXPECT_EQ(savedActions[1].asDictionary()->at(QStringLiteral("Prefix")), Value(QStringLiteral("> ")));
    EXPECT_EQ(stringValue(*saved[3].asDictionary(), QStringLiteral("Name")), QStringLiteral("renamed"));

    // An entry whose workflow is deleted moves to the end.
    manager.library().removeWorkflow(QStringLiteral("S1"));
    const ValueList afterDelete = *group->value(QStringLiteral("SavedWorkFlows"))->asList();
    ASSERT_EQ(afterDelete.size(), 3u);
    EXPECT_EQ(afterDelete[0], Value(7));
    EXPECT_EQ(afterDelete[2], Value(QStringLiteral("after S1")));
}

TEST_F(WorkflowStorage, ADamagedSavedListIsNeitherSeededNorOverwritten)
{
    const Value damaged(QStringLiteral("<array><dict>"));
    group->setValue(QStringLiteral("SavedWorkFlows"), damaged);
    manager.loadWorkflowsFromUserDefaults();
    EXPECT_TRUE(manager.library().workflowsSeqArray().empty());
    EXPECT_EQ(group->value(QStringLiteral("SavedWorkFlows")), damaged);
    EXPECT_FALSE(group->contains(QStringLiteral("Version")));
}

TEST_F(WorkflowStorage, AnUnreadableSettingsFileIsNotAFirstStart)
{
    group->setStorageState(SettingsStorageState::Corrupt);
    manager.loadWorkflowsFromUserDefaults();
    EXPECT_TRUE(manager.library().workflowsSeqArray().empty());
    EXPECT_FALSE(group->contains(QStringLiteral("SavedWorkFlows")));
    EXPECT_FALSE(group->contains(QStringLiteral("Version")));
}

TEST_F(WorkflowStorage, AListSavedWithoutVersionGetsTheShippedWorkflowsOnce)
{
    auto local = managerShipping(shippedFile({{"N1", false}, {"S2", true}, {"N2", false}}));
    group->setValue(QStringLiteral("SavedWorkFlows"),
                    ValueList{storedWorkflow(QStringLiteral("S1")), storedWorkflow(QStringLiteral("S2"))});

    local->loadWorkflowsFromUserDefaults();
    // The shipped favourite shares its id with a stored workflow: the stored one is marked and
    // moves; the shipped copy stays behind.
    EXPECT_EQ(ids(local->library().workflowsSeqArray()),
              QStringList({"S2", "S1", "N1", "S2", "N2"}));
    EXPECT_TRUE(local->library().workflowsSeqArray().front()->isFavorite());
    EXPECT_EQ(local->library().workflowsSeqArray().front()->name(), QStringLiteral("stored S2"));
    EXPECT_EQ(savedIds(), ids(local->library().workflowsSeqArray()));

    // Now "Version" is stored, so the next start appends nothing.
    local->loadWorkflowsFromUserDefaults();
    EXPECT_EQ(local->library().workflowsSeqArray().size(), 5u);
}

TEST_F(WorkflowStorage, ShippedFavouritesMoveToTheTopInFileOrder)
{
    auto local = managerShipping(shippedFile({{"A", false}, {"F1", true}, {"B", false}, {"F2", true}}));
    local->loadWorkflowsFromUserDefaults();
    EXPECT_EQ(ids(local->library().workflowsSeqArray()), QStringList({"F2", "F1", "A", "B"}));
    EXPECT_EQ(savedIds(), ids(local->library().workflowsSeqArray()));
}

TEST_F(WorkflowStorage, FaultyShippedFiles)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> content;
        bool saved;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"not JSON", QByteArray("{\"workflows\": ["), true},
        {"array root", QByteArray("[{}]"), true},
        {"empty object", QByteArray("{}"), true},
        {"workflows not a list", QByteArray("{\"workflows\": {}}"), true},
        {"an entry not an object", QByteArray("{\"workflows\": [{\"Id\": \"A\"}, 3]}"), true},
        {"empty list", QByteArray("{\"workflows\": []}"), true},
    };
    for (const Case& c : cases) {
        group->removeValue(QStringLiteral("SavedWorkFlows"));
        group->removeValue(QStringLiteral("Version"));
        auto local = managerShipping(c.content);
        local->loadWorkflowsFromUserDefaults();
        EXPECT_TRUE(local->library().workflowsSeqArray().empty()) << c.what;
        EXPECT_EQ(group->contains(QStringLiteral("SavedWorkFlows")), c.saved) << c.what;
        EXPECT_EQ(group->contains(QStringLiteral("Version")), c.saved) << c.what;
    }
}

TEST_F(WorkflowStorage, SavingKeepsOrderAndMirrorsOnlyWhenAskedAndSyncIsOn)
{
    auto first = sequenceOf(QStringLiteral("first"), {});
    auto second = sequenceOf(QStringLiteral("second"), {});
    second->setRunToLinesType(RunToLinesType::regex);
    manager.library().setWorkflowsSeqArray({second, first});

    int mirrors = 0;
    QObject::connect(&manager.library(), &WorkflowLibrary::workflowMirrorRequested, [&] { ++mirrors; });
    const struct {
        bool sync;
        bool updateDB;
        int mirrored;
    } cases[] = {{false, false, 0}, {false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        mirrors = 0;
        manager.preferences().setICloudSyncEnabled(c.sync);
        manager.library().saveWorkFlowsToUserDefaults(c.updateDB);
        EXPECT_EQ(mirrors, c.mirrored) << c.sync << c.updateDB;
    }

    const Value stored = *group->value(QStringLiteral("SavedWorkFlows"));
    const ValueList& saved = *stored.asList();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved[0].asDictionary()->contains(QStringLiteral("APPVersion")));

    AppManager reloaded(services());
    reloaded.loadWorkflowsFromUserDefaults();
    ASSERT_EQ(ids(reloaded.library().workflowsSeqArray()), ids(manager.library().workflowsSeqArray()));
    EXPECT_EQ(reloaded.library().workflowsSeqArray().front()->runToLinesType(), RunToLinesType::regex);
}

TEST_F(WorkflowStorage, BuiltInSequencesOnePerKind)
{
    manager.setActiveSeqType(SeqType::workFlow);
    manager.buildActionSequences();
    const SequenceList& sequences = manager.library().actionsSeqArray();
    ASSERT_EQ(sequences.size(), std::size_t(kTextActionTypeCount));

    QSet<int> kinds;
    for (const TextActionSeqPtr& sequence : sequences) {
        ASSERT_EQ(sequence->actionsArray().size(), 1u);
        const TextActionType kind = sequence->actionsArray().front()->type();
        kinds.insert(rawValue(kind));
        EXPECT_EQ(sequence->id(), builtInID(kind));
        EXPECT_EQ(sequence->name(), displayName(kind));
        EXPECT_EQ(sequence->icon(), iconName(kind));
        EXPECT_FALSE(sequence->allowToEdit());
        EXPECT_EQ(sequence->runToLinesType(), RunToLinesType::allLines);
    }
    EXPECT_EQ(kinds.size(), kTextActionTypeCount);
    for (std::size_t i = 1; i < sequences.size(); ++i)
        EXPECT_LE(sequences[i - 1]->name().toLower(), sequences[i]->name().toLower());
    EXPECT_EQ(manager.activeSeqType(), SeqType::action);
}

TEST(SortByLowercasedName, IgnoresCaseKeepsOrderOfEqualKeysAndComparesScalars)
{
    const QStringList names = {QStringLiteral("b"), QStringLiteral("Zeta"), QStringLiteral("B"),
                               QStringLiteral("\u00C9t\u00E9"), QStringLiteral("alpha"), QStringLiteral("f"),
                               QStringLiteral("Alpha")};
    SequenceList sequences;
    for (const QString& name : names)
        sequences.push_back(std::make_shared<TextActionSeq>(name));
    sortByLowercasedName(sequences);
    QStringList sorted;
    for (const TextActionSeqPtr& sequence : sequences)
        sorted << sequence->name();
    // "é" (U+00E9) comes after every ASCII letter.
    EXPECT_EQ(sorted, QStringList({QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("b"),
                                   QStringLiteral("B"), QStringLiteral("f"), QStringLiteral("Zeta"),
                                   QStringLiteral("\u00C9t\u00E9")}));
}
