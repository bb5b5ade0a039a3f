#include "AppTestSupport.h"

#include "app/WorkflowExchange.h"
#include "engine/BundleInfo.h"
#include "base/Json.h"
#include "actions/insert/TextActionAddPrefix.h"
#include "actions/lines/TextActionTrimLines.h"
#include "app/SettingsSaveAlerts.h"
#include "platform/PlistSettingsSuite.h"
#include "tests/support/BinaryPlists.h"
#include "tests/support/Fifo.h"
#include "tests/support/Utf16.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

using namespace quillery;
using namespace quillery::test;

namespace {

class WorkflowFile : public AppTest {
protected:
    void SetUp() override
    {
        auto tidy = std::make_shared<TextActionSeq>(QStringLiteral("Tidy"));
        auto trim = std::make_shared<TextActionTrimLines>();
        trim->updateOptions([](TextActionTrimLinesOptions& o) { o.rightSide = false; });
        tidy->setActionsArray({trim});
        tidy->setIsFavorite(true);
        tidy->setAllowToEdit(true);
        auto other = std::make_shared<TextActionSeq>(QStringLiteral("Other"));
        other->setAllowToEdit(true);
        manager.library().setWorkflowsSeqArray({tidy, other});
    }

    QStringList names() const
    {
        QStringList result;
        for (const TextActionSeqPtr& workflow : manager.library().workflowsSeqArray())
            result << workflow->name();
        return result;
    }

    void expectLastAlert(const QString& message)
    {
        ASSERT_EQ(alerts->open.size(), 1u);
        const Alert& alert = alerts->open.back();
        EXPECT_EQ(alert.title, QStringLiteral("Import"));
        EXPECT_EQ(alert.message, message);
        EXPECT_FALSE(alert.textField);
        ASSERT_EQ(alert.buttons.size(), 1u);
        EXPECT_EQ(alert.buttons.front().title, QStringLiteral("Ok"));
        EXPECT_EQ(alert.buttons.front().role, AlertButtonRole::Default);
        alerts->press(QStringLiteral("Ok"));
    }

    // Imports the picked file, which is read on a worker, and waits for its alert.
    void importPicked(const QString& path)
    {
        manager.library().importWorkflowsFromFile(path);
        processUntil([&] { return !alerts->open.empty(); });
    }

    static QString file(const json::Json& root) { return QString::fromUtf8(*json::write(root)); }
    static json::Json workflowEntry(const char* name, bool favourite = false)
    {
        return {{"Id", "SAME-ID"}, {"Name", name}, {"isFavorite", favourite}, {"Actions", json::Json::array()}};
    }
};

// An exchange file of workflows named "Imported", each with a description of that length.
QString exchangeFileOf(int workflows, int descriptionLength)
{
    json::Json list = json::Json::array();
    for (int i = 0; i < workflows; ++i)
        list.push_back({{"Name", "Imported"}, {"Description", std::string(std::size_t(descriptionLength), 'd')},
                        {"Actions", json::Json::array()}});
    return QString::fromUtf8(*json::write(json::Json{{"workflows", list}}));
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The library on a settings file at that path and of that limit, the workflows it holds loaded.
struct LibraryOnFile : ProgramOnFile {
    LibraryOnFile(const QString& path, qint64 limit) : ProgramOnFile(path, {.maxFileSize = limit}) {}
};

// The settings file the library saves at path with these workflows, which it writes anew.
QByteArray savedFileOf(const QString& path, const SequenceList& workflows)
{
    QFile::remove(path);
    LibraryOnFile library(path, PlistSettingsSuite::kMaxFileSize);
    library.library().setWorkflowsSeqArray(workflows);
    library.library().saveWorkFlowsToUserDefaults(false);
    EXPECT_TRUE(library.group->flush());
    return readFile(path);
}

// The same settings in a binary file, which stores each equal text once.
QByteArray binaryOf(const QByteArray& xml) { return binaryPlistOf(Value(*plistValueThroughLibrary(xml))); }

QString noRoomMessage(qint64 lacking)
{
    return QStringLiteral("The saved workflows leave no room for the imported ones: delete workflows to free %1, then "
                          "import again.")
        .arg(SettingsSaveAlerts::sizeText(lacking));
}

// The one alert open shows `expected` (its title and message); it is dismissed.
void dismissExpected(ScriptedAlertPresenter& alerts, const Alert& expected)
{
    ASSERT_EQ(alerts.open.size(), 1u);
    EXPECT_EQ(alerts.open.back().title, expected.title);
    EXPECT_EQ(alerts.open.back().message, expected.message);
    alerts.press(QStringLiteral("OK"));
}

} // namespace

TEST_F(WorkflowFile, ExportedFileImportsAsCopiesWithNewIds)
{
    const BundleInfo originalBundle = BundleInfo::current();
    BundleInfo::setCurrent({QStringLiteral("3.0"), QStringLiteral("12")});
    const QUrl url = manager.exportWorkflow(manager.library().workflowsSeqArray().front()->id());
    BundleInfo::setCurrent(originalBundle);
    const TextActionSeqPtr tidy = manager.library().workflowsSeqArray().front();
    ASSERT_TRUE(url.isLocalFile());
    EXPECT_EQ(manager.viewState().shareWorkflowUrl(), url);
    EXPECT_EQ(url.toLocalFile(), QDir(dataFolder.filePath(QStringLiteral("Documents"))).filePath(QStringLiteral("workflow.json")));
    QFile exported(url.toLocalFile());
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray bytes = exported.readAll();
    EXPECT_TRUE(bytes.contains("\n  \"workflows\" : [")) << bytes.toStdString();
    const std::optional<json::Json> root = json::parse(bytes);
    ASSERT_TRUE(root);
    ASSERT_EQ(root->size(), 1u);
    ASSERT_EQ(root->at("workflows").size(), 1u);
    EXPECT_EQ(root->at("workflows")[0].at("APPVersion"), "3.0(12)");
    EXPECT_EQ(root->at("workflows")[0].at("Id"), tidy->id().toStdString());

    // Each import appends one more copy; the favourite copy goes to the top.
    for (int round = 1; round <= 2; ++round) {
        manager.library().importWorkflows(QString::fromUtf8(bytes), false);
        expectLastAlert(QStringLiteral("Import completed successfully"));
    }
    ASSERT_EQ(names(), (QStringList{QStringLiteral("Tidy"), QStringLiteral("Tidy"), QStringLiteral("Tidy"),
                                    QStringLiteral("Other")}));
    QSet<QString> ids;
    for (const TextActionSeqPtr& workflow : manager.library().workflowsSeqArray()) {
        ids.insert(workflow->id());
        EXPECT_TRUE(workflow->allowToEdit());
    }
    EXPECT_EQ(ids.size(), 4);
    const TextActionSeqPtr copy = manager.library().workflowsSeqArray().front();
    EXPECT_TRUE(copy->isFavorite());
    auto trim = std::dynamic_pointer_cast<TextActionTrimLines>(copy->actionsArray().front());
    ASSERT_TRUE(trim);
    EXPECT_FALSE(trim->options().rightSide);
    EXPECT_EQ(group->value(QStringLiteral("SavedWorkFlows"))->asList()->size(), 4u);

    // Exporting again replaces the earlier file.
    manager.exportWorkflow(manager.library().workflowsSeqArray().back()->id());
    QFile replaced(url.toLocalFile());
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().contains("\"Other\""));
}

// The exchange file keeps every UTF-16 unit, as the settings file does: a lone surrogate travels
// as its escape, which other readers take too, and the rest of the file is as for any text. U+FEFF
// opening a text or a line, or alone, is text, not a byte order mark.
TEST_F(WorkflowFile, EveryUtf16UnitSurvivesExportAndImport)
{
    const QString units = QString(QChar(0xD800)) + u'a' + QChar(0xDC00) + QChar(0) + QChar(0x1F) + QChar(0xFFFE)
                          + QChar(0xFFFF) + QChar(0xDBFF);
    const struct {
        QString text;
        QByteArray written; // as the file holds it
    } cases[] = {
        {units, "\\ud800a\\udc00\\u0000\\u001f\xEF\xBF\xBE\xEF\xBF\xBF\\udbff"},
        {test::u16(u"\uFEFFa"), "\xEF\xBB\xBF" "a"},
        {test::u16(u"a\n\uFEFFb"), "a\\n\xEF\xBB\xBF" "b"},
        {test::u16(u"\uFEFF"), "\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        auto prefix = std::make_shared<TextActionAddPrefix>();
        prefix->updateOptions([&](TextActionAddPrefixOptions& o) { o.prefix = c.text; });
        auto odd = std::make_shared<TextActionSeq>(c.text);
        odd->setActionsArray({prefix});
        odd->setAllowToEdit(true);
        manager.library().setWorkflowsSeqArray({odd});

        const QUrl url = manager.exportWorkflow(odd->id());
        QFile exported(url.toLocalFile());
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        const QByteArray bytes = exported.readAll();
        EXPECT_TRUE(bytes.contains("\"Name\" : \"" + c.written + '"')) << bytes.toStdString();
        EXPECT_TRUE(bytes.contains("\"Prefix\" : \"" + c.written + '"')) << bytes.toStdString();
        EXPECT_FALSE(bytes.contains('?'));

        importPicked(url.toLocalFile());
        expectLastAlert(QStringLiteral("Import completed successfully"));
        ASSERT_EQ(manager.library().workflowsSeqArray().size(), 2u);
        const TextActionSeqPtr imported = manager.library().workflowsSeqArray().back();
        EXPECT_EQ(imported->name(), c.text);
        const auto importedPrefix = std::dynamic_pointer_cast<TextActionAddPrefix>(imported->actionsArray().front());
        ASSERT_TRUE(importedPrefix);
        EXPECT_EQ(importedPrefix->options().prefix, c.text);
    }
}

TEST_F(WorkflowFile, ExchangeTextOfAllOrNoWorkflows)
{
    const std::optional<json::Json> all = json::parseText(manager.library().workflowsJSON(QString()));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->at("workflows").size(), 2u);
    for (const json::Json& entry : all->at("workflows"))
        EXPECT_TRUE(entry.contains("APPVersion"));
    EXPECT_EQ(all->at("workflows")[1].at("Name"), "Other");

    const std::optional<json::Json> none = json::parseText(manager.library().workflowsJSON(QStringLiteral("nobody")));
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, (json::Json{{"workflows", json::Json::array()}}));
}

TEST_F(WorkflowFile, FilesOfAnotherShapeChangeNothing)
{
    const json::Json good = json::Json::array({workflowEntry("imported")});
    const std::pair<const char*, QString> cases[] = {
        {"not JSON", QStringLiteral("{\"workflows\": [")},
        {"plain text", QStringLiteral("Tidy")},
        {"root is an array", file(good)},
        {"empty object", QStringLiteral("{}")},
        {"empty workflows, no fallback", file({{"workflows", json::Json::array()}, {"workflow", good}})},
        {"an entry that is no object", file({{"workflows", {workflowEntry("x"), 3}}})},
        {"workflows is text", file({{"workflows", "x"}})},
        // One that would import but for its size, past what a settings file may hold.
        {"larger than a settings file may be", [&] {
             QString text = file({{"workflows", good}});
             text.resize(PlistSettingsSuite::kMaxFileSize + 1, u' ');
             return text;
         }()},
    };
    const QStringList before = names();
    // A save would replace both stored entries; a refused import writes neither.
    group->setValue(QStringLiteral("Version"), QStringLiteral("untouched"));
    group->setValue(QStringLiteral("SavedWorkFlows"), ValueList{QStringLiteral("untouched")});
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        manager.library().importWorkflows(text, false);
        expectLastAlert(QStringLiteral("Could not load workflows"));
        EXPECT_EQ(names(), before);
        EXPECT_EQ(group->stringValue(QStringLiteral("Version")), QStringLiteral("untouched"));
        EXPECT_EQ(group->value(QStringLiteral("SavedWorkFlows")), Value(ValueList{QStringLiteral("untouched")}));
    }
}

TEST_F(WorkflowFile, SingularMemberAndFavouriteOrder)
{
    const json::Json entries = json::Json::array(
        {workflowEntry("first favourite", true), workflowEntry("plain"), workflowEntry("last favourite", true)});
    struct Case {
        const char* what;
        json::Json root;
    };
    const Case cases[] = {
        {"workflow instead of workflows", {{"workflow", entries}}},
        {"workflows of another shape", {{"workflows", {{"a", 1}}}, {"workflow", entries}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        manager.library().importWorkflows(file(c.root), false);
        expectLastAlert(QStringLiteral("Import completed successfully"));
        // Each favourite went to the top as it came, so the file's last one stands first.
        EXPECT_EQ(names(), (QStringList{QStringLiteral("last favourite"), QStringLiteral("first favourite"),
                                        QStringLiteral("Tidy"), QStringLiteral("Other"), QStringLiteral("plain")}));
    }
}

TEST_F(WorkflowFile, PickedFilesAreReadAsUtf8WithinTheSizeLimit)
{
    const QString path = dataFolder.filePath(QStringLiteral("picked.json"));
    // The bytes, then blanks up to size bytes.
    const auto importBytes = [&](const QByteArray& bytes, qint64 size = 0) {
        QFile picked(path);
        EXPECT_TRUE(picked.open(QIODevice::WriteOnly | QIODevice::Truncate));
        picked.write(bytes);
        const QByteArray blanks(1024 * 1024, ' ');
        for (qint64 left = size - bytes.size(); left > 0; left -= blanks.size())
            picked.write(blanks.constData(), std::min(left, qint64(blanks.size())));
        picked.close();
        importPicked(path);
    };
    const QByteArray valid = file({{"workflows", {workflowEntry("Ünïcode")}}}).toUtf8();

    importBytes(valid);
    expectLastAlert(QStringLiteral("Import completed successfully"));
    EXPECT_EQ(names().last(), QStringLiteral("Ünïcode"));

    const QStringList before = names();
    QByteArray latin1 = valid;
    latin1.replace("\xC3\x9C", "\xDC");
    importBytes(latin1);
    expectLastAlert(QStringLiteral("Could not load workflows"));
    // It would import but for its size, past what a settings file may hold.
    importBytes(valid, PlistSettingsSuite::kMaxFileSize + 1);
    expectLastAlert(QStringLiteral("Could not load workflows"));
    importPicked(dataFolder.filePath(QStringLiteral("missing.json")));
    expectLastAlert(QStringLiteral("Could not load workflows"));
    EXPECT_EQ(names(), before);
}

// An export of any size up to what a settings file may hold imports back: a workflow whose
// description alone passes 4 MiB, and a list of many workflows exported whole. Into an empty list,
// every workflow comes back as it was, every character of its texts and its actions' options too,
// in the order an import gives (the favourites on top, the file's last one first).
TEST_F(WorkflowFile, ExportsOfManyMegabytesImportBackExactly)
{
    // Line ends of every kind, no-break and odd spaces, a byte order mark, emoji, right-to-left
    // text, controls and a lone surrogate.
    const QString mixed = test::u16(u"\uFEFFline\r\nnext\rthird\nno\u00A0break\u2028\U0001F600\u05E9\u05DC\u05D5\u05DD ")
                          + QChar(0x01) + QChar(0xD800) + u'\t';
    const auto workflowOf = [](const QString& name, const QString& description, bool favourite) {
        auto trim = std::make_shared<TextActionTrimLines>();
        trim->updateOptions([](TextActionTrimLinesOptions& o) { o.rightSide = false; });
        TextActionSeqPtr workflow = sequenceOf(name, {trim});
        workflow->setDescription(description);
        workflow->setIsFavorite(favourite);
        workflow->setAllowToEdit(true);
        return workflow;
    };
    const auto storedWithoutId = [](const TextActionSeqPtr& workflow) {
        Dictionary stored = workflow->toDictionary(false);
        stored.erase(QStringLiteral("Id"));
        return stored;
    };
    SequenceList many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(workflowOf(QStringLiteral("W%1 ").arg(i) + mixed, mixed.repeated(20), i % 1000 == 0));
    const struct {
        const char* what;
        SequenceList workflows;
        // Exported whole, rather than the first workflow alone.
        bool all;
    } cases[] = {
        {"one description of 5 MiB", {workflowOf(mixed, mixed.repeated(150'000), true)}, false},
        {"5,000 workflows", many, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager.library().setWorkflowsSeqArray(c.workflows);
        const QUrl url = manager.exportWorkflow(c.all ? QString() : c.workflows.front()->id());
        ASSERT_TRUE(url.isLocalFile());
        ASSERT_GT(QFileInfo(url.toLocalFile()).size(), 5 * 1024 * 1024);

        manager.library().setWorkflowsSeqArray({});
        importPicked(url.toLocalFile());
        expectLastAlert(QStringLiteral("Import completed successfully"));
        std::vector<Dictionary> expected;
        for (auto it = c.workflows.rbegin(); it != c.workflows.rend(); ++it) {
            if ((*it)->isFavorite())
                expected.push_back(storedWithoutId(*it));
        }
        for (const TextActionSeqPtr& workflow : c.workflows) {
            if (!workflow->isFavorite())
                expected.push_back(storedWithoutId(workflow));
        }
        std::vector<Dictionary> imported;
        for (const TextActionSeqPtr& workflow : manager.library().workflowsSeqArray())
            imported.push_back(storedWithoutId(workflow));
        ASSERT_EQ(imported.size(), expected.size());
        for (std::size_t i = 0; i < imported.size(); ++i)
            ASSERT_TRUE(imported[i] == expected[i]) << "workflow " << i;
        EXPECT_EQ(group->value(QStringLiteral("SavedWorkFlows"))->asList()->size(), expected.size());
    }
}

// Anything but a regular file gets the failure alert without being opened: opening a FIFO would
// wait for a writer for good, and a device may never end.
TEST_F(WorkflowFile, PathsThatAreNoRegularFilesAreRefusedUnopened)
{
    const QString fifo = dataFolder.filePath(QStringLiteral("pipe.json"));
    const Fifo watched(fifo);
    ASSERT_TRUE(watched.made());
    const QString folder = dataFolder.filePath(QStringLiteral("folder.json"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString deviceLink = dataFolder.filePath(QStringLiteral("zero.json"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), deviceLink));
    const QString fifoLink = dataFolder.filePath(QStringLiteral("pipe-link.json"));
    ASSERT_TRUE(QFile::link(fifo, fifoLink));

    const QStringList before = names();
    for (const QString& path : {fifo, fifoLink, folder, deviceLink}) {
        SCOPED_TRACE(path.toStdString());
        importPicked(path);
        expectLastAlert(QStringLiteral("Could not load workflows"));
    }
    EXPECT_FALSE(watched.readerSeen());
    EXPECT_EQ(names(), before);
}

// An import the settings file could not hold is refused whole with the import's alert: the list and
// the file stay as they were. One that fits is saved whole.
TEST(WorkflowImportLimit, AnImportTheSettingsFileCannotHoldIsRefusedWhole)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    MemoryServices memory;
    AppServices services = memory.services();
    const auto group = std::make_shared<PlistSettingsSuite>(
        path, PlistSettingsSuite::Options{.maxFileSize = 32 * 1024});
    services.groupSuite = group;
    AppManager manager(services);
    manager.library().setWorkflowsSeqArray({sequenceOf(QStringLiteral("Mine"), {})});
    manager.library().saveWorkFlowsToUserDefaults(false);
    ASSERT_TRUE(group->flush());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();

    // Each workflow alone would fit; together they would pass the limit.
    manager.library().importWorkflows(exchangeFileOf(4, 10 * 1024), false);
    ASSERT_EQ(memory.alerts->open.size(), 1u);
    EXPECT_TRUE(memory.alerts->open.back().message.startsWith(QStringLiteral("The saved workflows leave no room")))
        << memory.alerts->open.back().message.toStdString();
    memory.alerts->press(QStringLiteral("Ok"));
    EXPECT_EQ(manager.library().workflowsSeqArray().size(), 1u);
    EXPECT_TRUE(group->flush());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), before);
    saved.close();

    manager.library().importWorkflows(exchangeFileOf(2, 10 * 1024), false);
    ASSERT_EQ(memory.alerts->open.size(), 1u);
    EXPECT_EQ(memory.alerts->open.back().message, QStringLiteral("Import completed successfully"));
    EXPECT_EQ(manager.library().workflowsSeqArray().size(), 3u);
    EXPECT_TRUE(group->flush());
    EXPECT_EQ(PlistSettingsSuite(path, {.readOnly = true, .maxFileSize = 32 * 1024}).value(QStringLiteral("SavedWorkFlows"))->asList()->size(), 3u);
}

// Two imports in quick succession: the first one's save is still to be written when the second
// comes (the app writes it a second after the change, on a thread of its own). The room counts it,
// so the second is refused whole when the file has room for one, and nothing that was accepted is
// dropped when the app quits.
TEST(WorkflowImportLimit, ASecondImportCountsTheFirstThatIsNotSavedYet)
{
    const QString exchangeFile = [] {
        json::Json list = json::Json::array();
        for (int i = 0; i < 1000; ++i)
            list.push_back({{"Name", "Imported " + std::to_string(i)}, {"Description", std::string(200, 'd')},
                            {"Actions", json::Json::array()}});
        return QString::fromUtf8(*json::write(json::Json{{"workflows", list}}));
    }();
    // A list of one workflow saved in a settings file of that limit, whose changes are saved only
    // when asked.
    struct Library {
        explicit Library(qint64 limit)
            : group(std::make_shared<PlistSettingsSuite>(path, PlistSettingsSuite::Options{.maxFileSize = limit}))
        {
            AppServices services = memory.services();
            services.groupSuite = group;
            manager = std::make_unique<AppManager>(services);
            manager->library().setWorkflowsSeqArray({sequenceOf(QStringLiteral("Mine"), {})});
            manager->library().saveWorkFlowsToUserDefaults(false);
            EXPECT_TRUE(group->flush());
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("group.plist"));
        MemoryServices memory;
        std::shared_ptr<PlistSettingsSuite> group;
        std::unique_ptr<AppManager> manager;
    };
    qint64 limit = 0;
    {
        Library measured(PlistSettingsSuite::kMaxFileSize);
        const qint64 alone = QFileInfo(measured.path).size();
        measured.manager->library().importWorkflows(exchangeFile, false);
        ASSERT_TRUE(measured.group->flush());
        const qint64 withOneImport = QFileInfo(measured.path).size();
        limit = withOneImport + (withOneImport - alone) / 2;
    }

    Library library(limit);
    for (const bool fits : {true, false}) {
        library.manager->library().importWorkflows(exchangeFile, false);
        ASSERT_EQ(library.memory.alerts->open.size(), 1u);
        const QString& message = library.memory.alerts->open.back().message;
        if (fits)
            EXPECT_EQ(message, QStringLiteral("Import completed successfully"));
        else
            EXPECT_TRUE(message.startsWith(QStringLiteral("The saved workflows leave no room"))) << message.toStdString();
        library.memory.alerts->press(QStringLiteral("Ok"));
        EXPECT_TRUE(library.group->hasPendingChanges());
    }
    EXPECT_EQ(library.manager->library().workflowsSeqArray().size(), 1001u);

    EXPECT_TRUE(library.group->saveBeforeQuit());
    EXPECT_TRUE(QDir(library.folder.path()).entryList({QStringLiteral("group.plist.pending-*")}, QDir::Files).isEmpty());
    const std::optional<Value> saved =
        PlistSettingsSuite(library.path, {.readOnly = true, .maxFileSize = limit}).value(QStringLiteral("SavedWorkFlows"));
    ASSERT_TRUE(saved && saved->asList());
    EXPECT_EQ(saved->asList()->size(), 1001u);
}

// The room is what a save of the list would write, whatever form the settings file was read from:
// a binary file stores an equal text once, and XML writes "&" as "&amp;". An import that does not
// fit is refused whole and says how much would have to be freed; a file whose own save would not
// fit is told at start; nothing is said to have succeeded and then lost at quit.
TEST(WorkflowImportLimit, TheRoomIsWhatASaveOfTheListWouldWrite)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    const QString measured = folder.filePath(QStringLiteral("measured.plist"));
    // The bytes of a settings file as the library saves it, with workflows that share a description.
    const auto savedList = [&](const QString& description, int count) {
        SequenceList workflows;
        for (int i = 0; i < count; ++i) {
            workflows.push_back(sequenceOf(QStringLiteral("Workflow %1").arg(i), {}));
            workflows.back()->setDescription(description);
        }
        return savedFileOf(measured, workflows);
    };
    // What the settings file in that form takes once a save wrote it with these workflows imported.
    const auto savedWithImport = [&](const QByteArray& file, const QString& imported) {
        writeFile(measured, file);
        LibraryOnFile library(measured, PlistSettingsSuite::kMaxFileSize);
        library.library().importWorkflows(imported, false);
        EXPECT_TRUE(library.group->flush());
        return QFileInfo(measured).size();
    };
    const QByteArray fitting = savedList(QString(1000, u'x'), 40);
    const QByteArray full = savedList(QString(1000, u'&'), 20);
    const qint64 limit = fitting.size() + 4096;
    ASSERT_GT(full.size(), limit);
    const struct {
        const char* shape;
        QByteArray file;
        qint64 saved; // what a save of it writes
        QString imported;
        bool imports;
    } cases[] = {
        {"binary, expanding near the limit, an import that does not fit", binaryOf(fitting), fitting.size(),
         exchangeFileOf(20, 1000), false},
        {"binary, expanding near the limit, an import that fits", binaryOf(fitting), fitting.size(), exchangeFileOf(1, 1000), true},
        {"binary, one text of & that a save could not write", binaryOf(full), full.size(), exchangeFileOf(1, 10), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        ASSERT_LT(c.file.size(), c.saved / 5);
        const qint64 withImport = savedWithImport(c.file, c.imported);
        writeFile(path, c.file);
        LibraryOnFile library(path, limit);
        ScriptedAlertPresenter& alerts = *library.memory.alerts;
        EXPECT_EQ(library.group->storageRoom(), limit - c.saved);
        if (c.saved > limit) {
            ASSERT_EQ(alerts.open.size(), 1u);
            EXPECT_EQ(alerts.open.back().title, QStringLiteral("Settings File Full"));
            EXPECT_TRUE(alerts.open.back().message.contains(SettingsSaveAlerts::sizeText(c.saved - limit)))
                << alerts.open.back().message.toStdString();
            alerts.press(QStringLiteral("OK"));
        }
        EXPECT_TRUE(alerts.open.empty());

        const std::size_t before = library.library().workflowsSeqArray().size();
        library.library().importWorkflows(c.imported, false);
        ASSERT_EQ(alerts.open.size(), 1u);
        if (c.saved > limit) {
            // A file that is full already takes no import at all.
            EXPECT_EQ(alerts.open.back().message, SettingsSaveAlerts::fullFileAlert(path, c.saved - limit).message);
            alerts.press(QStringLiteral("OK"));
        } else {
            EXPECT_EQ(alerts.open.back().title, QStringLiteral("Import"));
            EXPECT_EQ(alerts.open.back().message,
                      c.imports ? QStringLiteral("Import completed successfully") : noRoomMessage(withImport - limit));
            alerts.press(QStringLiteral("Ok"));
        }

        // Quitting saves what was accepted, and nothing else is said.
        EXPECT_TRUE(library.group->saveBeforeQuit());
        library.memory.scheduler->advance(std::chrono::milliseconds(0));
        EXPECT_TRUE(alerts.open.empty());
        EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("group.plist.pending-*")}, QDir::Files).isEmpty());
        if (c.imports) {
            EXPECT_EQ(QFileInfo(path).size(), withImport);
            const std::optional<Value> saved =
                PlistSettingsSuite(path, {.readOnly = true, .maxFileSize = limit}).value(QStringLiteral("SavedWorkFlows"));
            ASSERT_TRUE(saved && saved->asList());
            EXPECT_EQ(saved->asList()->size(), before + 1);
        } else {
            EXPECT_EQ(readFile(path), c.file);
        }
    }
}

// An edit of a saved workflow whose save would pass the limit is refused before it shows, with the
// alert that says how much to free, and the workflow stays as it was; one that fits to the byte is
// taken and saved. What the file takes with each edit is measured by saving it without a limit.
TEST(WorkflowImportLimit, AnEditIsRefusedBeforeItShowsWhenItsSaveWouldPassTheLimit)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    auto prefix = std::make_shared<TextActionAddPrefix>();
    prefix->updateOptions([](TextActionAddPrefixOptions& o) { o.prefix = QStringLiteral("> "); });
    const TextActionSeqPtr favourite = sequenceOf(QStringLiteral("Other"), {});
    favourite->setIsFavorite(true);
    // A workflow whose id another has.
    const TextActionSeqPtr twin = sequenceOf(QStringLiteral("Twin"), {});
    twin->setId(favourite->id());
    const QByteArray saved = savedFileOf(path, {sequenceOf(QStringLiteral("Edited"), {prefix}), favourite, twin});
    const auto editedOf = [](LibraryOnFile& library) { return library.library().workflowsSeqArray().front(); };
    const QString caseWords = QStringLiteral("McDonald\niPhone <&>\n") + QString(300, u'w');
    const struct {
        const char* edit;
        std::function<void(LibraryOnFile&)> run;
        // The alert of a change one byte over.
        std::function<Alert(const QString& path, qint64 lacking)> refused = SettingsSaveAlerts::noRoomAlert;
    } edits[] = {
        {"description", [&](LibraryOnFile& library) {
             library.manager->editing().setDescription(editedOf(library), QString(3000, u'&') + QStringLiteral("\r\n é"));
         }},
        {"name", [&](LibraryOnFile& library) {
             library.library().showRenameWorkflowAlert(editedOf(library)->id());
             library.memory.alerts->press(QStringLiteral("OK"), QStringLiteral("Renamed <at length> ") + QString(500, u'n'));
         }},
        {"option", [&](LibraryOnFile& library) {
             auto* action = static_cast<TextActionAddPrefix*>(editedOf(library)->actionsArray().front().get());
             const Dictionary before = action->storedDictionary();
             action->updateOptions([](TextActionAddPrefixOptions& o) { o.prefix = QString(2000, u'>'); });
             library.manager->editing().optionsEdited(*action, before);
         }},
        {"actions", [&](LibraryOnFile& library) {
             library.manager->editing().addActions(editedOf(library), {std::make_shared<TextActionTrimLines>(),
                                                                      std::make_shared<TextActionAddPrefix>()});
         }},
        {"duplicated action", [&](LibraryOnFile& library) {
             const TextActionSeqPtr edited = editedOf(library);
             library.manager->editing().duplicateAction(edited, edited->actionsArray().front()->id());
         }},
        {"new workflow", [&](LibraryOnFile& library) {
             library.library().showNewWorkflowAlert();
             library.memory.alerts->press(QStringLiteral("OK"), QStringLiteral("Brand new"));
         }},
        {"new workflow from an action", [&](LibraryOnFile& library) {
             library.library().buildActionSequences();
             library.library().addWorkflowFromAction(builtInID(TextActionType::addPrefix), QStringLiteral("From action"));
         }},
        {"duplicate", [&](LibraryOnFile& library) {
             library.library().showDuplicateWorkflowAlert(editedOf(library)->id());
             library.memory.alerts->press(QStringLiteral("OK"), QStringLiteral("Edited copy"));
         }},
        {"favourite removed", [&](LibraryOnFile& library) { library.library().removeFromFavorites(favourite->id()); }},
        {"description of a workflow whose id another has", [&](LibraryOnFile& library) {
             library.manager->editing().setDescription(library.library().workflowsSeqArray().back(), QString(200, u'<'));
         }},
        {"custom case words", [&](LibraryOnFile& library) { library.manager->takeCustomCaseWords(caseWords, false); }},
        {"custom case words from another computer",
         [&](LibraryOnFile& library) { library.manager->takeCustomCaseWords(caseWords, true); },
         SettingsSaveAlerts::pulledNoRoomAlert},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.edit);
        writeFile(path, saved);
        qint64 withEdit = 0;
        {
            LibraryOnFile unlimited(path, PlistSettingsSuite::kMaxFileSize);
            e.run(unlimited);
            EXPECT_TRUE(unlimited.memory.alerts->open.empty());
            EXPECT_TRUE(unlimited.group->flush());
            withEdit = QFileInfo(path).size();
            ASSERT_GT(withEdit, saved.size());
        }
        for (const qint64 over : {1, 0}) {
            writeFile(path, saved);
            LibraryOnFile library(path, withEdit - over);
            ScriptedAlertPresenter& alerts = *library.memory.alerts;
            ASSERT_TRUE(alerts.open.empty());
            const QString before = library.library().workflowsJSON(QString());
            e.run(library);
            if (over) {
                ASSERT_NO_FATAL_FAILURE(dismissExpected(alerts, e.refused(path, over)));
                EXPECT_EQ(library.library().workflowsJSON(QString()), before);
                EXPECT_FALSE(library.group->hasPendingChanges());
                EXPECT_FALSE(library.library().storageFull());
            } else {
                EXPECT_TRUE(alerts.open.empty());
                EXPECT_TRUE(library.group->flush());
                EXPECT_EQ(QFileInfo(path).size(), withEdit);
            }
        }
    }
}

// A settings file that another version wrote, without the keys this one adds (each workflow's
// version, each action's state and options): the room is what this version's save of it writes, so
// a file one byte over raises "Settings File Full" at start and takes no edit, and one that fits to
// the byte is saved whole.
TEST(WorkflowImportLimit, TheRoomOfAnotherVersionsFileIsWhatThisVersionWrites)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    ValueList workflows;
    for (int i = 0; i < 20; ++i) {
        const Dictionary action{{QStringLiteral("Type"), qint64(rawValue(TextActionType::addPrefix))},
                                {QStringLiteral("Id"), QStringLiteral("action %1").arg(i)},
                                {QStringLiteral("Name"), QStringLiteral("Add Prefix")}};
        workflows.emplace_back(Dictionary{{QStringLiteral("Id"), QStringLiteral("workflow %1").arg(i)},
                                          {QStringLiteral("Name"), QStringLiteral("Older %1").arg(i)},
                                          {QStringLiteral("Actions"), ValueList{Value(action)}}});
    }
    const QByteArray older = binaryPlistOf(Value(Dictionary{{QStringLiteral("SavedWorkFlows"), workflows},
                                                            {QStringLiteral("Version"), QStringLiteral("0.9 (1)")}}));
    // What this version writes for it, on its first save.
    writeFile(path, older);
    qint64 written = 0;
    {
        LibraryOnFile unlimited(path, PlistSettingsSuite::kMaxFileSize);
        EXPECT_TRUE(unlimited.library().moveWorkflow(unlimited.library().workflowsSeqArray().back(), 0));
        EXPECT_TRUE(unlimited.group->flush());
        written = QFileInfo(path).size();
    }
    ASSERT_GT(written, older.size() + 20 * 100);

    for (const qint64 over : {1, 0}) {
        SCOPED_TRACE(over);
        writeFile(path, older);
        LibraryOnFile library(path, written - over);
        ScriptedAlertPresenter& alerts = *library.memory.alerts;
        EXPECT_EQ(library.library().storageFull(), over > 0);
        if (over) {
            const Alert full = SettingsSaveAlerts::fullFileAlert(path, over);
            ASSERT_NO_FATAL_FAILURE(dismissExpected(alerts, full));
            library.manager->editing().setDescription(library.library().workflowsSeqArray().front(), QStringLiteral("x"));
            ASSERT_EQ(alerts.open.size(), 1u);
            EXPECT_EQ(alerts.open.back().message, full.message);
            alerts.press(QStringLiteral("OK"));
            EXPECT_EQ(library.library().workflowsSeqArray().front()->description(), QString());
            EXPECT_EQ(readFile(path), older);
        } else {
            EXPECT_TRUE(alerts.open.empty());
            EXPECT_EQ(library.library().storageRoom(), 0);
            EXPECT_TRUE(library.library().moveWorkflow(library.library().workflowsSeqArray().back(), 0));
            EXPECT_TRUE(library.group->flush());
            EXPECT_EQ(QFileInfo(path).size(), written);
        }
    }
}

// While the saved workflows take more than their settings file can hold, every command that would
// change them is refused with the "Settings File Full" alert before anything changes; deleting
// workflows is the way out, and is saved as soon as the list fits. Then the same commands go
// through and are saved. A built-in sequence, stored nowhere, is never held back.
TEST(WorkflowImportLimit, AFullSettingsFileTakesNoChangeButDeletions)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("group.plist"));
    // Two workflows to edit, then fillers whose equal descriptions a binary file stores once and a
    // save writes out whole.
    SequenceList workflows{sequenceOf(QStringLiteral("Favourite"), {std::make_shared<TextActionTrimLines>()}),
                           sequenceOf(QStringLiteral("Edited"), {std::make_shared<TextActionAddPrefix>(),
                                                                 std::make_shared<TextActionTrimLines>(),
                                                                 std::make_shared<TextActionAddPrefix>()})};
    workflows[0]->setIsFavorite(true);
    for (int i = 0; i < 3; ++i) {
        workflows.push_back(sequenceOf(QStringLiteral("Filler %1").arg(i), {}));
        workflows.back()->setDescription(QString(1000, u'&'));
    }
    const qint64 withOneFillerLess = savedFileOf(path, SequenceList(workflows.begin(), workflows.end() - 1)).size();
    const QByteArray xml = savedFileOf(path, workflows);
    // Over the limit by half a filler: the second deletion makes the list fit.
    const qint64 limit = xml.size() - (xml.size() - withOneFillerLess) * 3 / 2;
    const QByteArray binary = binaryOf(xml);
    ASSERT_LT(binary.size(), limit);
    writeFile(path, binary);

    LibraryOnFile library(path, limit);
    WorkflowLibrary& list = library.library();
    WorkflowEditing& editing = library.manager->editing();
    ScriptedAlertPresenter& alerts = *library.memory.alerts;
    list.buildActionSequences();
    ASSERT_EQ(alerts.open.size(), 1u);
    EXPECT_EQ(alerts.open.back().title, QStringLiteral("Settings File Full"));
    alerts.press(QStringLiteral("OK"));
    ASSERT_TRUE(list.storageFull());
    ASSERT_FALSE(library.group->hasPendingChanges());
    const TextActionSeqPtr favourite = list.workflowWithId(workflows[0]->id());
    const TextActionSeqPtr edited = list.workflowWithId(workflows[1]->id());
    ASSERT_TRUE(favourite && edited);
    const QString builtIn = builtInID(TextActionType::trimLines);
    const auto firstAction = [&] { return edited->actionsArray().front()->id(); };

    const struct {
        const char* command;
        std::function<void()> run;
        // Once it goes through: the button that completes it on the alert it opens, and the text
        // typed there.
        QString press = {};
        QString field = {};
    } commands[] = {
        {"rename", [&] { list.showRenameWorkflowAlert(edited->id()); }, QStringLiteral("OK"), QStringLiteral("Renamed")},
        {"duplicate", [&] { list.showDuplicateWorkflowAlert(edited->id()); }, QStringLiteral("OK"), QStringLiteral("Copy")},
        {"new workflow", [&] { list.showNewWorkflowAlert(); }, QStringLiteral("OK"), QStringLiteral("New")},
        {"new workflow from an action", [&] { list.showNewWorkflowFromActionAlert(builtIn); }, QStringLiteral("OK"),
         QStringLiteral("From action")},
        {"workflow from an action", [&] { list.addWorkflowFromAction(builtIn, QStringLiteral("Direct")); }},
        {"empty workflow", [&] { list.addEmptyWorkflow(QStringLiteral("Empty")); }},
        {"move workflow", [&] { list.moveWorkflow(edited, 0); }},
        {"add to favourites", [&] { list.addToFavorites(edited->id()); }},
        {"remove from favourites", [&] { list.removeFromFavorites(favourite->id()); }},
        {"import", [&] { list.importWorkflows(exchangeFileOf(1, 10), false); }, QStringLiteral("Ok")},
        {"add action", [&] { editing.addAction(edited, std::make_shared<TextActionTrimLines>()); }},
        {"replace actions", [&] {
             editing.replaceActions(edited, {std::make_shared<TextActionAddPrefix>(), std::make_shared<TextActionTrimLines>(),
                                             std::make_shared<TextActionAddPrefix>(), std::make_shared<TextActionTrimLines>()});
         }},
        {"remove action", [&] { editing.removeAction(edited, firstAction()); }},
        {"delete action", [&] { editing.showDeleteActionAlert(edited, firstAction()); }, QStringLiteral("Delete")},
        {"duplicate action", [&] { editing.duplicateAction(edited, firstAction()); }},
        {"disable action", [&] { editing.setActionEnabled(edited, firstAction(), false); }},
        {"move action", [&] { editing.moveActionDown(edited, firstAction()); }},
        {"options edited", [&] {
             for (const TextActionPtr& action : edited->actionsArray()) {
                 if (auto* prefix = dynamic_cast<TextActionAddPrefix*>(action.get())) {
                     const Dictionary before = prefix->storedDictionary();
                     prefix->updateOptions([](TextActionAddPrefixOptions& o) { o.prefix += u'>'; });
                     editing.optionsEdited(*prefix, before);
                     return;
                 }
             }
             ADD_FAILURE() << "no Add Prefix step";
         }},
        {"description", [&] { editing.setDescription(edited, QStringLiteral("Described")); }},
        {"details", [&] { editing.editDetails(edited, [](TextActionSeq& w) { w.setColor(QStringLiteral("red")); }); }},
    };

    const QString before = list.workflowsJSON(QString());
    const Alert full = SettingsSaveAlerts::fullFileAlert(path, -*library.group->storageRoom());
    EXPECT_TRUE(editing.refusesEdits(edited));
    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        c.run();
        ASSERT_NO_FATAL_FAILURE(dismissExpected(alerts, full));
        EXPECT_EQ(list.workflowsJSON(QString()), before);
        EXPECT_FALSE(library.group->hasPendingChanges());
    }
    // One alert at a time, however many commands are refused while it is open.
    commands[0].run();
    commands[1].run();
    EXPECT_EQ(alerts.open.size(), 1u);
    alerts.press(QStringLiteral("OK"));

    // The built-in sequences are stored nowhere: their options are taken, and the list that cannot
    // be saved is not saved again.
    const TextActionSeqPtr builtInSequence = list.actionSequenceWithId(builtIn);
    TextAction& builtInAction = *builtInSequence->actionsArray().front();
    EXPECT_FALSE(editing.refusesEdits(builtInSequence));
    editing.optionsEdited(builtInAction, builtInAction.storedDictionary());
    EXPECT_TRUE(alerts.open.empty());
    EXPECT_TRUE(builtInAction.optionsChanged());
    EXPECT_FALSE(library.group->hasPendingChanges());

    // A deletion that leaves the list over the limit is taken, but its save is refused: the file
    // still holds every workflow. The next one makes the list fit, and it is saved.
    const auto deleteFiller = [&](int filler) {
        list.removeWorkflow(workflows[std::size_t(2 + filler)]->id());
        library.memory.scheduler->advance(std::chrono::milliseconds(0));
        EXPECT_TRUE(alerts.open.empty());
        return library.group->flush();
    };
    EXPECT_FALSE(deleteFiller(0));
    EXPECT_TRUE(list.storageFull());
    EXPECT_EQ(readFile(path), binary);
    // Quitting now would lose the deletion: the user is asked, and only "Quit and Lose Changes"
    // quits.
    EXPECT_TRUE(list.holdsChangesThatCannotBeSaved());
    int quits = 0;
    for (const QString& answer : {QStringLiteral("Keep Window Open"), QStringLiteral("Quit and Lose Changes")}) {
        EXPECT_FALSE(list.confirmQuit([&] { ++quits; }));
        ASSERT_EQ(alerts.open.size(), 1u);
        EXPECT_EQ(alerts.open.back().title, QStringLiteral("Quit Without Saving?"));
        alerts.press(answer);
    }
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(list.confirmQuit([&] { ++quits; }));
    EXPECT_TRUE(deleteFiller(1));
    EXPECT_FALSE(list.holdsChangesThatCannotBeSaved());
    EXPECT_FALSE(list.storageFull());
    EXPECT_FALSE(editing.refusesEdits(edited));
    EXPECT_TRUE(deleteFiller(2));

    for (const auto& c : commands) {
        SCOPED_TRACE(c.command);
        c.run();
        if (!c.press.isEmpty())
            alerts.press(c.press, c.field);
        EXPECT_TRUE(alerts.open.empty());
        EXPECT_TRUE(library.group->hasPendingChanges());
        EXPECT_TRUE(library.group->flush());
    }
    const QString after = list.workflowsJSON(QString());
    EXPECT_NE(after, before);
    EXPECT_EQ(LibraryOnFile(path, limit).library().workflowsJSON(QString()), after);

    // An edit that would take the list over the limit is refused before it is made; the list
    // still takes edits that fit.
    editing.setDescription(edited, QString(20000, u'&'));
    ASSERT_EQ(alerts.open.size(), 1u);
    EXPECT_EQ(alerts.open.back().title, QStringLiteral("Settings File Full"));
    alerts.press(QStringLiteral("OK"));
    EXPECT_EQ(list.workflowsJSON(QString()), after);
    EXPECT_FALSE(list.storageFull());
    EXPECT_FALSE(library.group->hasPendingChanges());
    editing.setDescription(edited, QStringLiteral("Fits"));
    EXPECT_TRUE(alerts.open.empty());
    EXPECT_TRUE(library.group->flush());
}

TEST_F(WorkflowFile, ExportNeverWritesThroughALinkOrWithoutAFolder)
{
    const QString documents = dataFolder.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString usersFile = dataFolder.filePath(QStringLiteral("notes.txt"));
    {
        QFile notes(usersFile);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("mine");
    }
    ASSERT_TRUE(QFile::link(usersFile, QDir(documents).filePath(QStringLiteral("workflow.json"))));

    const QUrl url = manager.exportWorkflow(manager.library().workflowsSeqArray().front()->id());
    ASSERT_TRUE(url.isLocalFile());
    QFile notes(usersFile);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "mine");
    EXPECT_FALSE(QFileInfo(url.toLocalFile()).isSymLink());

    // No documents folder configured: no file, no address for the share sheet.
    AppServices noFolder = services();
    noFolder.documentsFolder.clear();
    AppManager other(noFolder);
    other.library().setWorkflowsSeqArray(manager.library().workflowsSeqArray());
    EXPECT_TRUE(other.exportWorkflow(QString()).isEmpty());
    EXPECT_TRUE(other.viewState().shareWorkflowUrl().isEmpty());
}
