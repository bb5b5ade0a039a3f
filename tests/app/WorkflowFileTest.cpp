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

QString noRoomMessage(qint64 lacking)
{
    return QStringLiteral("The saved workflows leave no room for the imported ones: delete workflows to free %1, then "
                          "import again.")
        .arg(SettingsSaveAlerts::sizeText(lacking));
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
        {"too large", file({{"workflows", good}, {"padding", std::string(kMaxWorkflowFileSize, 'x')}})},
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
    const auto importBytes = [&](const QByteArray& bytes) {
        QFile picked(path);
        EXPECT_TRUE(picked.open(QIODevice::WriteOnly | QIODevice::Truncate));
        picked.write(bytes);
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
    QByteArray huge = valid;
    huge.append(QByteArray(kMaxWorkflowFileSize, ' '));
    for (const QByteArray& bad : {latin1, huge}) {
        importBytes(bad);
        expectLastAlert(QStringLiteral("Could not load workflows"));
    }
    importPicked(dataFolder.filePath(QStringLiteral("missing.json")));
    expectLastAlert(QStringLiteral("Could not load workflows"));
    EXPECT_EQ(names(), before);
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
    // The library on a settings file at that path, the workflows it holds loaded.
    struct Library {
        Library(const QString& path, qint64 limit)
            : group(std::make_shared<PlistSettingsSuite>(path, PlistSettingsSuite::Options{.maxFileSize = limit}))
        {
            AppServices services = memory.services();
            services.groupSuite = group;
            manager = std::make_unique<AppManager>(services);
            manager->library().loadWorkflowsFromUserDefaults();
            memory.scheduler->advance(std::chrono::milliseconds(0));
        }
        WorkflowLibrary& library() { return manager->library(); }
        MemoryServices memory;
        std::shared_ptr<PlistSettingsSuite> group;
        std::unique_ptr<AppManager> manager;
    };
    // The bytes of a settings file as the library saves it, with workflows that share a description.
    const auto savedList = [&](const QString& description, int count) {
        QFile::remove(measured);
        Library library(measured, PlistSettingsSuite::kMaxFileSize);
        SequenceList workflows;
        for (int i = 0; i < count; ++i) {
            workflows.push_back(sequenceOf(QStringLiteral("Workflow %1").arg(i), {}));
            workflows.back()->setDescription(description);
        }
        library.library().setWorkflowsSeqArray(workflows);
        library.library().saveWorkFlowsToUserDefaults(false);
        EXPECT_TRUE(library.group->flush());
        return readFile(measured);
    };
    // What the settings file in that form takes once a save wrote it with these workflows imported.
    const auto savedWithImport = [&](const QByteArray& file, const QString& imported) {
        writeFile(measured, file);
        Library library(measured, PlistSettingsSuite::kMaxFileSize);
        library.library().importWorkflows(imported, false);
        EXPECT_TRUE(library.group->flush());
        return QFileInfo(measured).size();
    };
    const QByteArray fitting = savedList(QString(1000, u'x'), 40);
    const QByteArray full = savedList(QString(1000, u'&'), 20);
    const qint64 limit = fitting.size() + 4096;
    ASSERT_GT(full.size(), limit);
    const auto binary = [&](const QByteArray& xml) {
        return test::binaryPlistOf(Value(*plistValueThroughLibrary(xml)));
    };
    const struct {
        const char* shape;
        QByteArray file;
        qint64 saved; // what a save of it writes
        QString imported;
        bool imports;
    } cases[] = {
        {"binary, expanding near the limit, an import that does not fit", binary(fitting), fitting.size(),
         exchangeFileOf(20, 1000), false},
        {"binary, expanding near the limit, an import that fits", binary(fitting), fitting.size(), exchangeFileOf(1, 1000), true},
        {"binary, one text of & that a save could not write", binary(full), full.size(), exchangeFileOf(1, 10), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        ASSERT_LT(c.file.size(), c.saved / 5);
        const qint64 withImport = savedWithImport(c.file, c.imported);
        writeFile(path, c.file);
        Library library(path, limit);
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
        EXPECT_EQ(alerts.open.back().title, QStringLiteral("Import"));
        EXPECT_EQ(alerts.open.back().message,
                  c.imports ? QStringLiteral("Import completed successfully") : noRoomMessage(withImport - limit));
        alerts.press(QStringLiteral("Ok"));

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
