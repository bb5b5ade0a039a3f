// The workflow readers: a workflow from JSON text and from an exchange file (import), the saved list
// from a settings file (a property list), and every action kind's dictionary reader on drawn
// values. Whatever is read must be written back (as JSON, as an exchange file and into a settings
// file) and read again to an equal workflow.
//
// The first byte of an input chooses what the rest is:
//   'j'    JSON text: one workflow, and an exchange file;
//   'p'    the bytes of the settings file (XML or binary property list);
//   other  drawn workflow dictionaries (wrong types, extreme integers, huge strings) of any kind.
// Other ways of presenting a settings file (a file that is not a regular one, say) get a letter of
// their own, so that the inputs of the corpus keep their meaning.

#include "FuzzSupport.h"

#include "app/WorkflowLibrary.h"
#include "app/StoredWorkflowList.h"
#include "app/WorkflowExchange.h"
#include "engine/TextActionSeq.h"
#include "platform/PlistSettingsSuite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace quillery;

namespace {

const QString kSavedWorkflowsKey = WorkflowLibrary::kSavedWorkflowsKey.toString();

QTemporaryDir& scratchFolder()
{
    // In memory where the system offers it, since every save syncs the file to disk.
    static const QString shared = QStringLiteral("/dev/shm");
    static QTemporaryDir folder = QFileInfo(shared).isDir() && QFileInfo(shared).isWritable()
                                      ? QTemporaryDir(shared + QStringLiteral("/quillery-fuzz-XXXXXX"))
                                      : QTemporaryDir();
    if (!folder.isValid())
        fuzz::fail("no temporary folder");
    return folder;
}

// Where the shipped workflows would be: nothing is there, so a list without a "Version" entry
// gets nothing appended.
QString noBundledWorkflows() { return scratchFolder().filePath(QStringLiteral("no-workflows.json")); }

QString describe(const std::vector<Dictionary>& dictionaries)
{
    QString text;
    for (const Dictionary& dictionary : dictionaries)
        text += fuzz::describe(dictionary) + u'\n';
    return text;
}

std::vector<Dictionary> storedForms(const SequenceList& workflows)
{
    std::vector<Dictionary> forms;
    for (const TextActionSeqPtr& workflow : workflows)
        forms.push_back(workflow->toDictionary(false));
    return forms;
}

// The settings file stores U+0000 as U+FFFD.
Value asInSettingsFile(const Value& value)
{
    const auto text = [](QString s) { return s.replace(QChar(0), QChar::ReplacementCharacter); };
    if (const std::optional<QString> s = value.toString())
        return text(*s);
    if (const ValueList* list = value.asList()) {
        ValueList stored;
        for (const Value& item : *list)
            stored.push_back(asInSettingsFile(item));
        return stored;
    }
    if (const Dictionary* dictionary = value.asDictionary()) {
        Dictionary stored;
        for (const auto& [key, item] : *dictionary)
            stored.insert_or_assign(text(key), asInSettingsFile(item));
        return stored;
    }
    return value;
}

std::vector<Dictionary> asInSettingsFile(const std::vector<Dictionary>& dictionaries)
{
    std::vector<Dictionary> stored;
    for (const Dictionary& dictionary : dictionaries)
        stored.push_back(*asInSettingsFile(Value(dictionary)).asDictionary());
    return stored;
}

void requireSame(const char* what, const std::vector<Dictionary>& expected, const std::vector<Dictionary>& actual)
{
    if (actual != expected)
        fuzz::fail(what, QStringLiteral("expected:\n%1\nactual:\n%2").arg(describe(expected), describe(actual)));
}

SequenceList readSettingsFile(const QString& path)
{
    const PlistSettingsSuite suite(path, {.readOnly = true});
    return readStoredWorkflowList(suite, noBundledWorkflows()).workflows;
}

// Saves the workflows as the app does, into a new settings file, and reads that file again.
SequenceList throughSettingsFile(const SequenceList& workflows)
{
    const QString path = scratchFolder().filePath(QStringLiteral("written.plist"));
    QFile::remove(path);
    {
        PlistSettingsSuite suite(path, {});
        ValueList stored;
        for (const TextActionSeqPtr& workflow : workflows)
            stored.emplace_back(workflow->toDictionary(true));
        suite.setValue(kSavedWorkflowsKey, std::move(stored));
        suite.setValue(WorkflowLibrary::kVersionKey.toString(), QStringLiteral("1.0"));
        if (!suite.flush())
            fuzz::fail("the workflows could not be saved");
    }
    return readSettingsFile(path);
}

// The workflows as an exchange file imports them; the same workflows when the file is too large.
SequenceList throughExchangeFile(const SequenceList& workflows)
{
    ValueList exported;
    for (const TextActionSeqPtr& workflow : workflows)
        exported.emplace_back(workflow->toDictionary(true));
    const std::optional<QByteArray> file = writeWorkflowFile(exported);
    if (!file)
        fuzz::fail("the workflows could not be exported", describe(storedForms(workflows)));
    // Larger files are refused on import on purpose; huge drawn strings make such files.
    if (file->size() > kMaxWorkflowFileSize)
        return workflows;
    const std::optional<std::vector<Dictionary>> imported = readWorkflowFile(*file);
    if (!imported)
        fuzz::fail("an exported file does not import", QString::fromUtf8(*file));
    SequenceList read;
    for (const Dictionary& dictionary : *imported)
        read.push_back(TextActionSeq::fromDictionary(dictionary));
    return read;
}

// What a reader made is written in its stored form; read again, that form must not change.
void checkRoundTrips(const SequenceList& workflows)
{
    if (workflows.empty())
        return;
    const std::vector<Dictionary> stored = storedForms(workflows);

    SequenceList reread;
    for (const Dictionary& dictionary : stored)
        reread.push_back(TextActionSeq::fromDictionary(dictionary));
    requireSame("a stored workflow reads as another one", stored, storedForms(reread));

    SequenceList fromJSON;
    for (const TextActionSeqPtr& workflow : workflows) {
        const QString text = workflow->toJSONString();
        TextActionSeqPtr read = TextActionSeq::fromJSONString(text);
        if (!read)
            fuzz::fail("a workflow's JSON does not read", text);
        fromJSON.push_back(std::move(read));
    }
    requireSame("a workflow changes through its JSON", stored, storedForms(fromJSON));

    requireSame("workflows change through an exchange file", stored, storedForms(throughExchangeFile(workflows)));
    requireSame("workflows change through the settings file", asInSettingsFile(stored),
                storedForms(throughSettingsFile(workflows)));
}

void readJSON(QByteArrayView bytes)
{
    SequenceList workflows;
    if (TextActionSeqPtr workflow = TextActionSeq::fromJSONString(QString::fromUtf8(bytes)))
        workflows.push_back(std::move(workflow));
    if (const std::optional<std::vector<Dictionary>> dictionaries = readWorkflowFile(bytes)) {
        for (const Dictionary& dictionary : *dictionaries)
            workflows.push_back(TextActionSeq::fromDictionary(dictionary));
    }
    checkRoundTrips(workflows);
}

void readSettings(QByteArrayView bytes)
{
    const QString path = scratchFolder().filePath(QStringLiteral("group.plist"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes.data(), bytes.size()) != bytes.size())
            fuzz::fail("the settings file could not be written");
    }
    checkRoundTrips(readSettingsFile(path));
}

void readDrawnDictionaries(QByteArrayView bytes)
{
    FuzzedDataProvider data(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size()));
    fuzz::ValueDrawer drawer(data, {.maxStringBytes = 48, .hugeStringBudget = 1 << 14, .maxDepth = 2});
    SequenceList workflows;
    while (data.remaining_bytes() > 0 && workflows.size() < 2)
        workflows.push_back(TextActionSeq::fromDictionary(drawer.workflowDictionary(allTextActionTypes(), 4)));
    checkRoundTrips(workflows);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    scratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView rest(reinterpret_cast<const char*>(bytes) + 1, qsizetype(size - 1));
    switch (bytes[0]) {
    case 'j':
        readJSON(rest);
        break;
    case 'p':
        readSettings(rest);
        break;
    default:
        readDrawnDictionaries(rest);
        break;
    }
    fuzz::runPostedJobs();
    return 0;
}
