#include "AppTestSupport.h"

#include "actions/workflows/TextActionCallWorkflow.h"
#include "actions/lines/TextActionTrimLines.h"
#include "app/StoredWorkflowList.h"
#include "app/WorkflowExchange.h"
#include "base/Json.h"
#include "engine/ActionFactory.h"
#include "platform/PlistSettingsSuite.h"

#include "engine/BundleInfo.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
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

// Every action the shipped file names loads, and where the file leaves an option out, the action
// still behaves as a new action of its kind: a reader may take a missing key otherwise than the
// default (Number Lines reads no suffix as "_").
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
        const TextActionSeqPtr workflow = manager.library().workflowWithId(id);
        ASSERT_TRUE(workflow) << id.toStdString();
        const ActionList actions = workflow->actionsArray();
        ASSERT_EQ(actions.size(), entry["Actions"].size()) << id.toStdString();
        for (size_t i = 0; i < actions.size(); ++i) {
            const json::Json& stored = entry["Actions"][i];
            const Dictionary loaded = actions[i]->toDictionary();
            for (const auto& [key, fresh] : makeAction(actions[i]->type())->toDictionary()) {
                if (key == u"Id" || stored.contains(key.toStdString()))
                    continue;
                const auto found = loaded.find(key);
                EXPECT_TRUE(found != loaded.end() && found->second == fresh)
                    << workflow->name().toStdString() << ", action " << i + 1 << ": " << key.toStdString();
            }
        }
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
        first->setDescription(QStringLiteral("saved %1%2").arg(c.sync).arg(c.updateDB));
        manager.library().saveWorkFlowsToUserDefaults(c.updateDB);
        EXPECT_EQ(mirrors, c.mirrored) << c.sync << c.updateDB;
        // Without a change nothing is saved, nor mirrored.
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

// A save converts only the workflows that changed since the last one; the file it writes after an
// edit is, byte for byte, the one a save that converts every workflow afresh writes.
TEST(WorkflowFileSaves, AnEditedListIsWrittenAsAWholeFreshSaveWritesIt)
{
    const auto workflow = [](const char* id, const QByteArray& name, const QByteArray& extra = {}) {
        return "<dict><key>Id</key><string>" + QByteArray(id) + "</string><key>Name</key>" + name + extra
               + "<key>Actions</key><array><dict><key>Id</key><string>" + id + "-a</string><key>Name</key>"
                 "<string>Replace Text</string><key>Type</key><integer>1</integer><key>find</key><string>a</string>"
                 "<key>replace</key><string>b</string>" + extra + "</dict></array></dict>";
    };
    const QByteArray unknown = "<key>Data</key><data>AAH/gA==</data><key>Date</key><date>2020-01-02T03:04:05Z</date>"
                               "<key>Infinity</key><real>inf</real><key>Real</key><real>0.1</real>"
                               "<key>Large</key><integer>18446744073709551615</integer><key>Nested</key>"
                               "<dict><key>Min</key><integer>-9223372036854775808</integer></dict>";
    // "Esc\x1b[0m" and "a\x01b\x0bc" as the data of their UTF-8.
    const QByteArray controls = "<data>RXNjG1swbQ==</data>";
    const QByteArray moreControls = "<data>YQFiC2M=</data>";
    const struct {
        const char* name;
        QByteArray list;
    } lists[] = {
        {"plain", workflow("W1", "<string>One &amp; &lt;1&gt;</string>") + workflow("W2", "<string>Two</string>")
                      + workflow("W3", "<string>Three</string>")},
        {"unknown keys and values", workflow("W1", "<string>One</string>", unknown) + workflow("W2", "<string>Two</string>")
                                        + workflow("W3", "<string>Three</string>", unknown)},
        {"controls", workflow("W1", controls) + workflow("W2", moreControls) + workflow("W3", controls)},
        {"entries that are no workflows", "<integer>7</integer>" + workflow("W1", "<string>One</string>")
                                              + "<string>after W1</string>" + workflow("W2", "<string>Two</string>")
                                              + workflow("W3", "<string>Three</string>") + "<real>1.5</real>"},
    };
    const struct {
        const char* name;
        std::function<void(WorkflowLibrary&)> edit;
    } edits[] = {
        {"rename", [](WorkflowLibrary& library) {
             library.editWorkflow(library.workflowWithId(QStringLiteral("W2")),
                                  [](TextActionSeq& w) { w.setName(QStringLiteral("renamed \x1b")); });
         }},
        {"action option", [](WorkflowLibrary& library) {
             library.workflowWithId(QStringLiteral("W3"))->actionsArray().front()->setEnabled(false);
             library.saveWorkFlowsToUserDefaults(true);
         }},
        {"move", [](WorkflowLibrary& library) { library.moveWorkflow(library.workflowWithId(QStringLiteral("W3")), 0); }},
        {"remove", [](WorkflowLibrary& library) { library.removeWorkflow(QStringLiteral("W1")); }},
    };
    const auto fileBytes = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto savedAfter = [&](const QByteArray& list, const std::function<void(WorkflowLibrary&)>& edit, bool savedBefore) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("group.plist"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>SavedWorkFlows</key><array>"
                   + list + "</array><key>Version</key><string>1.0(1)</string></dict></plist>\n");
        file.close();
        MemoryServices memory;
        AppServices services = memory.services();
        const auto group = std::make_shared<PlistSettingsSuite>(path, PlistSettingsSuite::Options{});
        services.groupSuite = group;
        AppManager manager(services);
        manager.loadWorkflowsFromUserDefaults();
        EXPECT_EQ(manager.library().workflowsSeqArray().size(), 3u);
        QByteArray before;
        if (savedBefore) {
            // A save of the whole list: a move there and back.
            const TextActionSeqPtr first = manager.library().workflowsSeqArray().front();
            manager.library().moveWorkflow(first, 2);
            manager.library().moveWorkflow(first, 0);
            EXPECT_TRUE(group->flush());
            before = fileBytes(path);
        }
        edit(manager.library());
        EXPECT_TRUE(group->flush());
        const QByteArray after = fileBytes(path);
        EXPECT_NE(after, before);
        return after;
    };
    for (const auto& list : lists) {
        for (const auto& edit : edits) {
            SCOPED_TRACE(std::string(list.name) + ", " + edit.name);
            const QByteArray fresh = savedAfter(list.list, edit.edit, false);
            EXPECT_EQ(savedAfter(list.list, edit.edit, true), fresh);
            EXPECT_FALSE(fresh.contains('\x1b'));
        }
    }
}

namespace {

// The same of the list a settings file holds.
QStringList storedList(const QString& path)
{
    QStringList list;
    const std::optional<Value> saved =
        PlistSettingsSuite(path, PlistSettingsSuite::Options{.readOnly = true}).value(QStringLiteral("SavedWorkFlows"));
    for (const Value& entry : *saved->asList()) {
        const Dictionary& workflow = *entry.asDictionary();
        list << stringValue(workflow, QStringLiteral("Name")).value_or(QString()) + QStringLiteral(": ")
                    + stringValue(workflow, QStringLiteral("Description")).value_or(QString());
    }
    return list;
}

// Writes a list of workflows of these names, each described by its name in lower case, as a save of
// this version does, or as another version does (its own version text in each workflow and beside
// the list).
void writeWorkflows(const QString& path, const QStringList& names, const QString& version = BundleInfo::current().versionText())
{
    QFile::remove(path);
    ValueList list;
    for (const QString& name : names) {
        const TextActionSeqPtr workflow = sequenceOf(name, {std::make_shared<TextActionTrimLines>()});
        workflow->setDescription(name.toLower());
        Dictionary stored = workflow->toDictionary(true);
        stored.insert_or_assign(QStringLiteral("APPVersion"), version);
        list.emplace_back(std::move(stored));
    }
    PlistSettingsSuite suite(path, {});
    suite.setValue(QStringLiteral("SavedWorkFlows"), list);
    suite.setValue(QStringLiteral("Version"), version);
    ASSERT_TRUE(suite.flush());
}

// Workflows A, B and C described "a", "b" and "c".
void writeThreeWorkflows(const QString& path, const QString& version = BundleInfo::current().versionText())
{
    writeWorkflows(path, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, version);
}

// The notes of workflows kept apart that a settings file holds untold.
qsizetype untoldNotes(const QString& path)
{
    const std::optional<Value> notes =
        PlistSettingsSuite(path, PlistSettingsSuite::Options{.readOnly = true}).value(kKeptApartNotesKey.toString());
    return notes && notes->asList() ? qsizetype(notes->asList()->size()) : 0;
}

} // namespace

// Two programs on one settings file (an older window, a tool): each save writes what its program
// changed onto the list as the file holds it then, so that neither loses what the other saved. A
// workflow changed by both is kept twice (the other's version as a copy) and the saver tells it;
// one deleted by one and changed by the other stays. Each program's list takes what the other
// changed at its next save, so that after one more save each shows the file's list. Workflows are
// compared as this version reads them: a file of another version, which the first save writes anew
// in this version's form, changes nothing that neither program changed. Where the save that keeps
// workflows apart is the one made at quit, the window tells them before it goes, and so it does
// where their alert shows and nobody answered it; a program that ends without telling, or whose
// save could not take the notes out before it went, leaves them noted in the file, and the next
// start tells them. Where the second program quits locked out, its change waits in a side file: of
// two programs that start on it, one takes it back and tells what it kept apart, the other sees
// that in the file. Nothing is told twice.
TEST(WorkflowFileSaves, TwoProgramsOnOneFileKeepEachOthersChanges)
{
    const auto describe = [](const char* name, const char* description) {
        return [=](ProgramOnFile& program) { program.describe(QString::fromLatin1(name), QString::fromLatin1(description)); };
    };
    const auto remove = [](const char* name) {
        return [=](ProgramOnFile& program) { program.library().removeWorkflow(program.workflow(QString::fromLatin1(name))->id()); };
    };
    const auto add = [](const char* name) {
        return [=](ProgramOnFile& program) { program.library().addEmptyWorkflow(QString::fromLatin1(name)); };
    };
    const auto moveToTop = [](const char* name) {
        return [=](ProgramOnFile& program) { program.library().moveWorkflow(program.workflow(QString::fromLatin1(name)), 0); };
    };
    // A favourite imported, which goes to the top.
    const auto importFavourite = [](const char* name) {
        return [=](ProgramOnFile& program) {
            const TextActionSeqPtr imported = sequenceOf(QString::fromLatin1(name), {});
            imported->setIsFavorite(true);
            program.library().importWorkflows(QString::fromUtf8(*writeWorkflowFile({Value(imported->toDictionary(true))})), false);
            program.memory.alerts->press(QStringLiteral("Ok"));
        };
    };
    // How the second program's change is saved.
    enum class Saved {
        running,
        // By the window's quit, which tells what it kept apart before it goes.
        atTheWindowsQuit,
        // By the program's end, which tells nothing: the next start does.
        asTheProgramEnds,
        // While running, and told: the alert is on screen, not answered, when the window quits.
        toldBeforeTheWindowsQuit,
        // While running; the window quits while another process holds the settings lock, so its
        // save cannot take the notes out; the suite's save once the lock is free must not either.
        notesOutAfterTheWindowsQuit,
        // While running; the program ends before a save took the notes out: its library goes
        // before the suite's last save.
        notesOutAsTheProgramEnds,
        // In a side file, by one of two programs that start on it.
        byOneOfTwoStarts,
    };
    const QString keptBoth = QStringLiteral("\u201CA\u201D: yours is kept, the other program\u2019s version as \u201CA copy\u201D");
    const QString keptChanged = QStringLiteral("\u201CA\u201D: deleted by the other program, kept with your changes");
    const struct {
        const char* name;
        std::function<void(ProgramOnFile&)> first;
        std::function<void(ProgramOnFile&)> second;
        QStringList stored;
        // What the second program, which saves last, tells.
        QStringList told;
        Saved saved = Saved::running;
    } cases[] = {
        {"different workflows", describe("A", "a1"), describe("B", "b2"), {"A: a1", "B: b2", "C: c3"}, {}},
        {"the same workflow", describe("A", "a1"), describe("A", "a2"), {"A: a2", "B: b", "C: c3", "A copy: a1"}, {keptBoth}},
        {"the same change in both", describe("A", "a1"), describe("A", "a1"), {"A: a1", "B: b", "C: c3"}, {}},
        {"deleted there, changed here", remove("A"), describe("A", "a2"), {"A: a2", "B: b", "C: c3"}, {keptChanged}},
        {"changed there, deleted here", describe("A", "a1"), remove("A"), {"A: a1", "B: b", "C: c3"},
         {"\u201CA\u201D: changed by the other program after you deleted it, kept with its changes"}},
        {"deleted there, untouched here", remove("B"), describe("A", "a2"), {"A: a2", "C: c3"}, {}},
        {"untouched there, deleted here", describe("A", "a1"), remove("B"), {"A: a1", "C: c3"}, {}},
        {"new in both", add("New 1"), add("New 2"), {"A: a", "B: b", "C: c3", "New 2: ", "New 1: "}, {}},
        {"moved there, changed here", moveToTop("C"), describe("A", "a2"), {"C: c3", "A: a2", "B: b"}, {}},
        {"imported there, changed here", importFavourite("X"), describe("A", "a2"), {"X: ", "A: a2", "B: b", "C: c3"}, {}},
        {"imported in both", importFavourite("X"), importFavourite("Y"), {"Y: ", "X: ", "A: a", "B: b", "C: c3"}, {}},
        {"the same workflow, saved at the window's quit", describe("A", "a1"), describe("A", "a2"),
         {"A: a2", "B: b", "C: c3", "A copy: a1"}, {keptBoth}, Saved::atTheWindowsQuit},
        {"the same workflow, saved as the program ends", describe("A", "a1"), describe("A", "a2"),
         {"A: a2", "B: b", "C: c3", "A copy: a1"}, {keptBoth}, Saved::asTheProgramEnds},
        {"deleted there, changed here, saved as the program ends", remove("A"), describe("A", "a2"),
         {"A: a2", "B: b", "C: c3"}, {keptChanged}, Saved::asTheProgramEnds},
        {"the same workflow, its alert open at the window's quit", describe("A", "a1"), describe("A", "a2"),
         {"A: a2", "B: b", "C: c3", "A copy: a1"}, {keptBoth}, Saved::toldBeforeTheWindowsQuit},
        {"the same workflow, the lock held at the window's quit", describe("A", "a1"), describe("A", "a2"),
         {"A: a2", "B: b", "C: c3", "A copy: a1"}, {keptBoth}, Saved::notesOutAfterTheWindowsQuit},
        {"the same workflow, the notes in the file as the program ends", describe("A", "a1"), describe("A", "a2"),
         {"A: a2", "B: b", "C: c3", "A copy: a1"}, {keptBoth}, Saved::notesOutAsTheProgramEnds},
        {"the same workflow, taken back from a side file by two starts", describe("A", "a1"), describe("A", "a2"),
         {"A: a2", "B: b", "C: c3", "A copy: a1"}, {keptBoth}, Saved::byOneOfTwoStarts},
    };
    for (const auto& c : cases) {
        for (const QString& version : {BundleInfo::current().versionText(), QStringLiteral("0.9(1)")}) {
            SCOPED_TRACE(std::string(c.name) + ", written by " + version.toStdString());
            QTemporaryDir folder;
            const QString path = folder.filePath(QStringLiteral("group.plist"));
            ASSERT_NO_FATAL_FAILURE(writeThreeWorkflows(path, version));
            QStringList told;
            const auto tell = [&told](const Alert& alert) {
                EXPECT_EQ(alert.title, QStringLiteral("Workflows Changed Elsewhere"));
                told << alert.message.split(u'\n').mid(1);
            };
            ProgramOnFile first(path);
            // Where it quits locked out, it waits for the lock only briefly.
            std::optional<ProgramOnFile> second(std::in_place, path,
                                                PlistSettingsSuite::Options{.lockWait = std::chrono::milliseconds(10)});
            c.first(first);
            first.save();
            c.second(*second);
            switch (c.saved) {
            case Saved::running:
                second->save();
                break;
            case Saved::toldBeforeTheWindowsQuit:
                second->save();
                // The save that takes the notes out.
                second->save();
                ASSERT_EQ(second->memory.alerts->open.size(), 1u);
                [[fallthrough]];
            case Saved::atTheWindowsQuit:
                EXPECT_TRUE(second->group->saveBeforeQuit());
                if (const std::optional<Alert> alert = second->library().takeKeptApartBeforeQuit())
                    tell(*alert);
                EXPECT_EQ(untoldNotes(path), 0);
                second.reset();
                second.emplace(path);
                break;
            case Saved::notesOutAfterTheWindowsQuit: {
                second->save();
                // The notes' removal waits.
                ASSERT_TRUE(second->group->hasPendingChanges());
                QLockFile held(path + QStringLiteral(".lock"));
                ASSERT_TRUE(held.tryLock(0));
                second->group->saveBeforeQuit();
                EXPECT_FALSE(second->library().takeKeptApartBeforeQuit());
                held.unlock();
                EXPECT_TRUE(second->group->flush());
                EXPECT_EQ(untoldNotes(path), c.told.size());
                second.reset();
                second.emplace(path);
                break;
            }
            case Saved::notesOutAsTheProgramEnds:
                second->save();
                ASSERT_TRUE(second->group->hasPendingChanges());
                second.reset();
                EXPECT_EQ(untoldNotes(path), c.told.size());
                second.emplace(path);
                break;
            case Saved::asTheProgramEnds:
                second.reset();
                // Noted in the file with the copies: a crash from now on until they are told loses
                // nothing.
                EXPECT_EQ(untoldNotes(path), c.told.size());
                second.emplace(path);
                break;
            case Saved::byOneOfTwoStarts: {
                {
                    QLockFile held(path + QStringLiteral(".lock"));
                    ASSERT_TRUE(held.tryLock(0));
                    second.reset();
                }
                ASSERT_EQ(QDir(folder.path()).entryList({QStringLiteral("group.plist.pending-*")}, QDir::Files).size(), 1);
                // Both start before either saved.
                second.emplace(path);
                ProgramOnFile other(path);
                ASSERT_EQ(second->memory.alerts->open.size(), 1u);
                EXPECT_EQ(second->memory.alerts->open.front().title, QStringLiteral("Settings Restored"));
                second->memory.alerts->press(QStringLiteral("OK"));
                second->save();
                other.save();
                EXPECT_TRUE(other.memory.alerts->open.empty());
                break;
            }
            }
            // The first program's next save.
            first.describe(QStringLiteral("C"), QStringLiteral("c3"));
            first.save();
            EXPECT_EQ(storedList(path), c.stored);
            EXPECT_EQ(first.shown(), c.stored);
            // The second program's list shows what the first changed once it saves again too.
            second->library().addEmptyWorkflow(QStringLiteral("Last"));
            second->save();
            EXPECT_EQ(second->shown(), c.stored + QStringList{QStringLiteral("Last: ")});
            EXPECT_EQ(storedList(path), second->shown());
            EXPECT_TRUE(first.memory.alerts->open.empty());
            for (const Alert& alert : second->memory.alerts->open)
                tell(alert);
            EXPECT_EQ(told, c.told);
            // Told once: a later start tells nothing.
            EXPECT_EQ(untoldNotes(path), 0);
            ProgramOnFile later(path);
            later.save();
            EXPECT_TRUE(later.memory.alerts->open.empty());
        }
    }
}

// Notes of workflows kept apart as a settings file may hold them (written by hand, or by a tool):
// many of them, one with a name of 2 MB. One alert names a screenful, a long name cut, and says how
// many more there are; only the notes it names leave the file, and the next ones go once it was
// answered.
TEST(WorkflowFileSaves, ManyNotesOfWorkflowsKeptApartAreToldAScreenfulAtATime)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    ASSERT_NO_FATAL_FAILURE(writeThreeWorkflows(path));
    const qsizetype count = WorkflowLibrary::kKeptApartNamed + 5;
    // Cut where a character of two UTF-16 units starts, which is kept whole or not at all.
    const QString shownLongName = QString(WorkflowLibrary::kKeptApartNameShown - 2, u'x');
    QString longName = shownLongName;
    for (int i = 0; i < 500'000; ++i)
        longName += QStringLiteral("\U0001F600");
    std::vector<WorkflowKeptApart> keptApart;
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = i == 0 ? longName : QStringLiteral("W%1").arg(i);
        keptApart.push_back({WorkflowKeptApart::Kind::changedInBoth, name, QStringLiteral("W%1 copy").arg(i)});
    }
    {
        PlistSettingsSuite suite(path, {});
        suite.setValue(kKeptApartNotesKey.toString(), keptApartNotes(keptApart));
        ASSERT_TRUE(suite.flush());
    }
    const auto line = [](const QString& name, qsizetype i) {
        return QStringLiteral("\u201C%1\u201D: yours is kept, the other program\u2019s version as \u201CW%2 copy\u201D").arg(name).arg(i);
    };
    ProgramOnFile program(path);
    program.save();
    ASSERT_EQ(program.memory.alerts->open.size(), 1u);
    const QString firstMessage = program.memory.alerts->open.front().message;
    ASSERT_LT(firstMessage.size(), 2000);
    QStringList expected{line(shownLongName + u'\u2026', 0)};
    for (qsizetype i = 1; i < WorkflowLibrary::kKeptApartNamed; ++i)
        expected << line(QStringLiteral("W%1").arg(i), i);
    expected << QStringLiteral("and 5 more workflows, named in the next alert");
    EXPECT_EQ(firstMessage.split(u'\n').mid(1), expected);
    EXPECT_EQ(untoldNotes(path), 5);
    // Not before the alert was answered.
    program.save();
    EXPECT_EQ(program.memory.alerts->open.size(), 1u);
    EXPECT_EQ(untoldNotes(path), 5);
    program.memory.alerts->press(QStringLiteral("OK"));
    program.save();
    ASSERT_EQ(program.memory.alerts->open.size(), 1u);
    expected.clear();
    for (qsizetype i = WorkflowLibrary::kKeptApartNamed; i < count; ++i)
        expected << line(QStringLiteral("W%1").arg(i), i);
    EXPECT_EQ(program.memory.alerts->open.front().message.split(u'\n').mid(1), expected);
    EXPECT_EQ(untoldNotes(path), 0);
}

// A window that quits while an alert of workflows kept apart is open, after its saves kept more
// apart than one alert names, tells at quit as many more as that alert has room for: only their
// notes leave the file, and the next start tells the rest.
TEST(WorkflowFileSaves, AQuitWithAnAlertOpenTakesOutOnlyTheNotesItsAlertHasRoomFor)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    QStringList early{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    QStringList later;
    for (int i = 0; i < 12; ++i)
        later << QStringLiteral("W%1").arg(i, 2, 10, QLatin1Char('0'));
    ASSERT_NO_FATAL_FAILURE(writeWorkflows(path, early + later));
    const auto toldNames = [](const Alert& alert) {
        QStringList names;
        for (const QString& line : alert.message.split(u'\n').mid(1))
            names << (line.startsWith(u'\u201C') ? line.section(u'\u201C', 1, 1).section(u'\u201D', 0, 0) : line);
        return names;
    };
    ProgramOnFile first(path);
    std::optional<ProgramOnFile> second(std::in_place, path);
    const auto changeInBoth = [&](const QStringList& names) {
        for (const QString& name : names)
            first.describe(name, QStringLiteral("first"));
        first.save();
        for (const QString& name : names)
            second->describe(name, QStringLiteral("second"));
        second->save();
    };
    changeInBoth(early);
    // The save that takes their notes out shows their alert, which nobody answers.
    second->save();
    ASSERT_EQ(second->memory.alerts->open.size(), 1u);
    EXPECT_EQ(toldNames(second->memory.alerts->open.front()), early);
    changeInBoth(later);
    ASSERT_EQ(second->memory.alerts->open.size(), 1u);
    ASSERT_EQ(untoldNotes(path), later.size());

    EXPECT_TRUE(second->group->saveBeforeQuit());
    const std::optional<Alert> atQuit = second->library().takeKeptApartBeforeQuit();
    ASSERT_TRUE(atQuit);
    const qsizetype room = WorkflowLibrary::kKeptApartNamed - early.size();
    EXPECT_EQ(toldNames(*atQuit), early + later.first(room) + QStringList{QStringLiteral("and 5 more workflows, named in the next alert")});
    EXPECT_EQ(untoldNotes(path), later.size() - room);
    second.reset();

    ProgramOnFile next(path);
    next.save();
    ASSERT_EQ(next.memory.alerts->open.size(), 1u);
    EXPECT_EQ(toldNames(next.memory.alerts->open.front()), later.mid(room));
    EXPECT_EQ(untoldNotes(path), 0);
}

// Changes that a program could not save (the lock held until it is gone, or no room once another
// program had saved) are kept in a side file as what it changed, and taken back onto the list the
// file holds at the next start, as a merged save writes them: what the other program saved
// meanwhile stays, a workflow moved here takes its place again, and what the program itself saved
// later is no change. Where there was no room, Quit asked first, measured against the file as it
// stood; the command line shows what the next start shows.
TEST(WorkflowFileSaves, ChangesTakenBackFromASideFileKeepWhatAnotherProgramSavedMeanwhile)
{
    const QString theirs(400, u't');
    const QString mine(400, u'm');
    const auto describeBAndRemoveC = [&mine](ProgramOnFile& program) {
        program.describe(QStringLiteral("B"), mine);
        ASSERT_EQ(program.shown()[1], "B: " + mine);
        program.library().removeWorkflow(program.workflow(QStringLiteral("C"))->id());
    };
    const auto moveCToTheTop = [](ProgramOnFile& program) {
        ASSERT_TRUE(program.library().moveWorkflow(program.workflow(QStringLiteral("C")), 0));
    };
    const struct {
        const char* name;
        bool lockHeld;
        // The program saves once more after it kept the side file, the lock free.
        bool savesLater;
        // What the other program describes anew.
        const char* theirsOn;
        std::function<void(ProgramOnFile&)> change;
        QStringList shown;
        QStringList stored;
    } cases[] = {
        {"the lock held", true, false, "A", describeBAndRemoveC, {"A: " + theirs, "B: " + mine}, {"A: " + theirs, "B: " + mine}},
        {"the lock held, saved once free", true, true, "A", describeBAndRemoveC, {"A: " + theirs, "B: " + mine + "2"},
         {"A: " + theirs, "B: " + mine + "2"}},
        {"a move, the lock held", true, false, "A", moveCToTheTop, {"C: c", "A: " + theirs, "B: b"},
         {"C: c", "A: " + theirs, "B: b"}},
        {"a move of what the other program changed, the lock held", true, false, "C", moveCToTheTop,
         {"C: " + theirs, "A: a", "B: b"}, {"C: " + theirs, "A: a", "B: b"}},
        {"no room", false, false, "A", [&mine](ProgramOnFile& program) { program.describe(QStringLiteral("B"), mine); },
         {"A: " + theirs, "B: " + mine, "C: c"}, {"A: " + theirs, "B: b", "C: c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("group.plist"));
        const auto sideFiles = [&folder] {
            return QDir(folder.path()).entryList({QStringLiteral("group.plist.pending-*")}, QDir::Files).size();
        };
        ASSERT_NO_FATAL_FAILURE(writeThreeWorkflows(path));
        // Room for one of the two descriptions, not for both.
        const qint64 limit = c.lockHeld ? PlistSettingsSuite::kMaxFileSize
                                        : PlistSettingsSuite::kMaxFileSize - *ProgramOnFile(path).group->storageRoom() + 600;
        {
            // Made first, so that it is let go of last: held, until the quitting program is gone.
            QLockFile held(path + QStringLiteral(".lock"));
            ProgramOnFile other(path, {.maxFileSize = limit});
            ProgramOnFile quitting(path, {.lockWait = std::chrono::milliseconds(10), .maxFileSize = limit});
            other.describe(QString::fromLatin1(c.theirsOn), theirs);
            other.save();
            ASSERT_TRUE(!c.lockHeld || held.tryLock(0));
            ASSERT_NO_FATAL_FAILURE(c.change(quitting));
            const bool asked = !quitting.library().confirmQuit([] {});
            EXPECT_EQ(asked, !c.lockHeld);
            if (asked) {
                EXPECT_EQ(quitting.memory.alerts->open.back().title, QStringLiteral("Quit Without Saving?"));
            }
            EXPECT_TRUE(quitting.group->saveBeforeQuit());
            EXPECT_EQ(sideFiles(), 1);
            if (c.savesLater) {
                held.unlock();
                quitting.describe(QStringLiteral("B"), mine + "2");
                quitting.save();
            }
        }
        ASSERT_EQ(sideFiles(), c.savesLater ? 0 : 1);
        const StoredWorkflowList shownByTheCommandLine =
            readStoredWorkflowList(PlistSettingsSuite(path, {.readOnly = true, .maxFileSize = limit}), QString());
        ProgramOnFile next(path, {.maxFileSize = limit});
        EXPECT_EQ(next.group->flush(), c.lockHeld);
        next.memory.scheduler->advance(std::chrono::milliseconds(0));
        EXPECT_EQ(next.shown(), c.shown);
        EXPECT_EQ(storedList(path), c.stored);
        QStringList listed;
        for (const TextActionSeqPtr& workflow : shownByTheCommandLine.workflows)
            listed << workflow->name() + QStringLiteral(": ") + workflow->description();
        EXPECT_EQ(listed, c.shown);
        for (const Alert& alert : next.memory.alerts->open)
            EXPECT_NE(alert.title, QStringLiteral("Workflows Changed Elsewhere"));
    }
}

// A saved list of another type is told at start, with the copy of its file kept aside byte for
// byte; the list starts empty, and only then does a change write over it.
TEST(WorkflowFileSaves, AListOfAnotherTypeIsKeptAsideAndToldBeforeAnythingWritesOverIt)
{
    const struct {
        const char* name;
        QByteArray value;
    } cases[] = {
        {"a dictionary holding a workflow", "<dict><key>Id</key><string>W</string><key>Name</key><string>Kept</string></dict>"},
        {"a text", "<string>Kept</string>"},
        {"data", "<data>S2VwdA==</data>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("group.plist"));
        const QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict><key>SavedWorkFlows</key>"
                                 + c.value + "<key>Version</key><string>1.0(1)</string></dict></plist>\n";
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        ProgramOnFile program(path);
        EXPECT_TRUE(program.library().workflowsSeqArray().empty());
        const QStringList copies = QDir(folder.path()).entryList({QStringLiteral("group.plist.corrupt-*")}, QDir::Files);
        ASSERT_EQ(copies.size(), 1);
        const QString copy = folder.filePath(copies.front());
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), bytes);
        ASSERT_EQ(program.memory.alerts->open.size(), 1u);
        EXPECT_EQ(program.memory.alerts->open.front().title, QStringLiteral("Settings Could Not Be Read"));
        EXPECT_TRUE(program.memory.alerts->open.front().message.endsWith(u'\n' + copy));
        program.memory.alerts->press(QStringLiteral("OK"));
        // Nothing was written, not even the version.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);

        program.library().addEmptyWorkflow(QStringLiteral("Fresh"));
        program.save();
        EXPECT_EQ(storedList(path), QStringList{QStringLiteral("Fresh: ")});
        EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("group.plist.corrupt-*")}, QDir::Files), copies);
        EXPECT_TRUE(program.memory.alerts->open.empty());
    }
}

// The user's own empty action list stays empty across a restart, an export and what sync carries,
// whatever the list read held; a field set to the value read in place of one this version does not
// read keeps the new value.
TEST(WorkflowFileSaves, AnEmptiedActionListStaysEmpty)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    ASSERT_NO_FATAL_FAILURE(writeThreeWorkflows(path));
    {
        // Another version's value of a field, read as the first choice.
        PlistSettingsSuite suite(path, {});
        ValueList list = *suite.value(QStringLiteral("SavedWorkFlows"))->asList();
        Dictionary first = *list.front().asDictionary();
        first.insert_or_assign(QStringLiteral("RunToLinesType"), 9);
        list.front() = first;
        suite.setValue(QStringLiteral("SavedWorkFlows"), list);
        ASSERT_TRUE(suite.flush());
    }
    {
        ProgramOnFile program(path);
        const TextActionSeqPtr a = program.workflow(QStringLiteral("A"));
        ASSERT_EQ(a->actionsArray().size(), 1u);
        EXPECT_TRUE(program.manager->editing().removeAction(a, a->actionsArray().front()->id()));
        program.library().editWorkflow(a, [](TextActionSeq& w) { w.setRunToLinesType(RunToLinesType::lastLine); });
        program.library().editWorkflow(a, [](TextActionSeq& w) { w.setRunToLinesType(RunToLinesType::allLines); });
        program.save();
    }
    ProgramOnFile restarted(path);
    const TextActionSeqPtr a = restarted.workflow(QStringLiteral("A"));
    EXPECT_TRUE(a->actionsArray().empty());
    const Dictionary stored = a->toDictionary(true);
    EXPECT_EQ(stored.at(QStringLiteral("Actions")), Value(ValueList{}));
    EXPECT_EQ(stored.at(QStringLiteral("RunToLinesType")), Value(0));
    const std::optional<std::vector<Dictionary>> exported = readWorkflowFile(restarted.library().workflowsJSON(a->id()).toUtf8());
    ASSERT_TRUE(exported && exported->size() == 1);
    EXPECT_EQ(exported->front().at(QStringLiteral("Actions")), Value(ValueList{}));
    // What sync carries.
    EXPECT_TRUE(a->toJSONString().contains(QStringLiteral("\"Actions\":[]")));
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

// A run reads only the workflow it runs and those its steps call: the others' actions are never
// built. The workflow is chosen as handling chooses it: by id, else by name, then the first with
// that id.
TEST(StoredWorkflowsForRun, OnlyTheRunAndTheWorkflowsItCallsAreBuilt)
{
    const auto calling = [](const QString& id, const QString& name, const QString& called) {
        auto call = std::make_shared<TextActionCallWorkflow>();
        call->updateOptions([&](TextActionCallWorkflowOptions& o) { o.workflowID = called; });
        auto workflow = sequenceOf(name, {call});
        workflow->setId(id);
        return workflow;
    };
    const SequenceList list = {calling(QStringLiteral("A"), QStringLiteral("First"), QStringLiteral("C")),
                               calling(QStringLiteral("B"), QStringLiteral("Other"), QStringLiteral("B")),
                               calling(QStringLiteral("C"), QStringLiteral("Called"), QStringLiteral("D")),
                               calling(QStringLiteral("D"), QStringLiteral("Last"), QStringLiteral("A")),
                               calling(QStringLiteral("A"), QStringLiteral("Twin"), QString())};
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    {
        PlistSettingsSuite group(path, {});
        ValueList stored;
        for (const TextActionSeqPtr& workflow : list)
            stored.emplace_back(workflow->toDictionary(true));
        group.setValue(WorkflowLibrary::kSavedWorkflowsKey.toString(), stored);
        group.setValue(WorkflowLibrary::kVersionKey.toString(), QStringLiteral("1.0"));
        group.setValue(Preferences::kCustomCaseWordsKey.toString(), QStringLiteral("GmbH"));
    }
    const struct {
        const char* idOrName;
        std::optional<QString> runId;
        QStringList names;
    } cases[] = {
        {"A", QStringLiteral("A"), {QStringLiteral("First"), QStringLiteral("Called"), QStringLiteral("Last")}},
        {"B", QStringLiteral("B"), {QStringLiteral("Other")}},
        {"Twin", QStringLiteral("A"), {QStringLiteral("First"), QStringLiteral("Called"), QStringLiteral("Last")}},
        {"Called", QStringLiteral("C"), {QStringLiteral("First"), QStringLiteral("Called"), QStringLiteral("Last")}},
        {"nothing", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idOrName);
        const std::optional<StoredWorkflowsForRun> read = readStoredWorkflowsForRun(path, QString::fromUtf8(c.idOrName));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->runId, c.runId);
        EXPECT_EQ(read->customCaseWords, QStringLiteral("GmbH"));
        QStringList names;
        for (const TextActionSeqPtr& workflow : read->workflows) {
            names << workflow->name();
            EXPECT_EQ(workflow->actionsArray().size(), 1u);
        }
        EXPECT_EQ(names, c.names);
    }
}
