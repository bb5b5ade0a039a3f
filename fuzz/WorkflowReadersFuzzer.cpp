// The workflow readers: a workflow from JSON text and from an exchange file (import), the saved list
// from a settings file (a property list), and every action kind's dictionary reader on drawn
// values. Whatever is read must be written back (as JSON, as an exchange file and into a settings
// file) and read again to an equal workflow.
//
// What a reader cannot read (keys of a newer version, values of another type, action entries of
// unknown kinds or that are no dictionaries) must come back unchanged in what is written.
//
// The first byte of an input chooses what the rest is:
//   'j'    JSON text: one workflow, and an exchange file;
//   'p'    the bytes of the settings file (XML or binary property list);
//   'd'    a settings file of containers nested as deep as the next bytes say, XML or binary: it
//          is read when within the nesting limit and refused, without a crash, beyond it;
//   'n'    a settings path that is no regular file (a FIFO, a link to a device, a folder), or a
//          link to a file of the remaining bytes: refused without blocking or reading endlessly;
//   'u'    raw UTF-16 units (lone surrogates too), cut into a workflow's texts, keys and values:
//          its JSON and an exchange file give back every unit;
//   's'    the bytes of a side file of unsaved changes beside a settings file of three workflows
//          (ids W1, W2, W3): its changes of the list are taken back as the next start does, and a
//          workflow whose id it does not hold stays as the file holds it;
//   other  drawn workflow dictionaries (wrong types, extreme integers, huge strings, unknown
//          kinds, keys and entries) of any kind.
// New ways of presenting a settings file get a letter of their own, so that the inputs of the
// corpus keep their meaning.

#include "FuzzSupport.h"

#include "app/WorkflowLibrary.h"
#include "app/StoredWorkflowList.h"
#include "app/WorkflowExchange.h"
#include "engine/ActionFactory.h"
#include "engine/KeptEntries.h"
#include "engine/TextActionSeq.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/plist/PlistValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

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

// The settings file keeps every text as it was (those XML cannot hold go in as marked data), but
// stores the controls XML refuses in keys as U+FFFD, and cannot hold a null, which is left out; a
// value that only its element holds comes back as it was.
Value asInSettingsFile(const Value& value)
{
    const auto key = [](QString s) {
        std::replace_if(
            s.begin(), s.end(), [](QChar c) { return c < u'\x20' && c != u'\t' && c != u'\n' && c != u'\r'; },
            QChar(QChar::ReplacementCharacter));
        return s;
    };
    if (const ValueList* list = value.asList()) {
        ValueList stored;
        for (const Value& item : *list) {
            if (!item.isNull())
                stored.push_back(asInSettingsFile(item));
        }
        return stored;
    }
    if (const Dictionary* dictionary = value.asDictionary()) {
        if (holdsPropertyListElement(*dictionary))
            return value;
        Dictionary stored;
        for (const auto& [name, item] : *dictionary) {
            if (!item.isNull())
                stored.insert_or_assign(key(name), asInSettingsFile(item));
        }
        return stored;
    }
    return value;
}

// JSON writes a double with an integral value up to 2^53 as an integer, which reads back as one.
Value asInJson(const Value& value)
{
    if (const double* number = std::get_if<double>(&value.storage())) {
        if (std::trunc(*number) == *number && std::fabs(*number) <= 9007199254740992.0)
            return Value(qint64(*number));
        return value;
    }
    if (const ValueList* list = value.asList()) {
        ValueList written;
        for (const Value& item : *list)
            written.push_back(asInJson(item));
        return written;
    }
    if (const Dictionary* dictionary = value.asDictionary()) {
        Dictionary written;
        for (const auto& [key, item] : *dictionary)
            written.insert_or_assign(key, asInJson(item));
        return written;
    }
    return value;
}

std::vector<Dictionary> asInJson(const std::vector<Dictionary>& dictionaries)
{
    std::vector<Dictionary> written;
    for (const Dictionary& dictionary : dictionaries)
        written.push_back(*asInJson(Value(dictionary)).asDictionary());
    return written;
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

// The workflows as an exchange file imports them; nothing when the file is too large to import.
std::optional<SequenceList> throughExchangeFile(const SequenceList& workflows)
{
    ValueList exported;
    for (const TextActionSeqPtr& workflow : workflows)
        exported.emplace_back(workflow->toDictionary(true));
    const std::optional<QByteArray> file = writeWorkflowFile(exported);
    if (!file)
        fuzz::fail("the workflows could not be exported", describe(storedForms(workflows)));
    // Larger files are refused on import on purpose (the drawer's huge strings stay far below).
    if (file->size() > PlistSettingsSuite::kMaxFileSize)
        return std::nullopt;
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

    // JSON holds an integral double as an integer, which the typed readers take as one: kept in
    // place of an integer option, it is then an integer out of range that falls back to the
    // default. What the JSON forms give is what the stored form gives with its numbers as in JSON.
    SequenceList asJsonHolds;
    for (const Dictionary& dictionary : asInJson(stored))
        asJsonHolds.push_back(TextActionSeq::fromDictionary(dictionary));
    const std::vector<Dictionary> expectedThroughJson = asInJson(storedForms(asJsonHolds));

    SequenceList fromJSON;
    for (const TextActionSeqPtr& workflow : workflows) {
        const QString text = workflow->toJSONString();
        TextActionSeqPtr read = TextActionSeq::fromJSONString(text);
        if (!read)
            fuzz::fail("a workflow's JSON does not read", text);
        fromJSON.push_back(std::move(read));
    }
    requireSame("a workflow changes through its JSON", expectedThroughJson, asInJson(storedForms(fromJSON)));

    if (const std::optional<SequenceList> imported = throughExchangeFile(workflows))
        requireSame("workflows change through an exchange file", expectedThroughJson, asInJson(storedForms(*imported)));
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

void readUnits(QByteArrayView bytes)
{
    const QString units = fuzz::utf16Units(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size()));
    // Texts wherever the workflow has them: its own fields, an unknown key and its value.
    const qsizetype third = units.size() / 3;
    const QString name = units.left(third);
    const QString description = units.mid(third, third);
    const QString other = units.mid(2 * third);
    Dictionary dictionary{{QStringLiteral("Id"), QStringLiteral("U")},
                          {QStringLiteral("Name"), name},
                          {QStringLiteral("Description"), description},
                          {QStringLiteral("FilterText"), other},
                          {QStringLiteral("Actions"), ValueList{}}};
    dictionary.insert_or_assign(QStringLiteral("x") + other, ValueList{name, description});
    const TextActionSeqPtr workflow = TextActionSeq::fromDictionary(dictionary);
    const std::vector<Dictionary> stored = storedForms({workflow});

    const TextActionSeqPtr fromJSON = TextActionSeq::fromJSONString(workflow->toJSONString());
    if (!fromJSON)
        fuzz::fail("a workflow's JSON does not read", workflow->toJSONString());
    requireSame("a workflow's texts change through its JSON", stored, storedForms({fromJSON}));
    if (const std::optional<SequenceList> imported = throughExchangeFile({workflow}))
        requireSame("a workflow's texts change through an exchange file", stored, storedForms(*imported));
}

void removeSettingsPath();

void readSettings(QByteArrayView bytes)
{
    removeSettingsPath();
    const QString path = scratchFolder().filePath(QStringLiteral("group.plist"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes.data(), bytes.size()) != bytes.size())
            fuzz::fail("the settings file could not be written");
    }
    checkRoundTrips(readSettingsFile(path));
}

const std::set<QString>& workflowKeys()
{
    static const std::set<QString> keys = [] {
        std::set<QString> all;
        for (const auto& [key, value] : TextActionSeq(QString()).toDictionary(true))
            all.insert(key);
        return all;
    }();
    return keys;
}

// What the reader of the stored workflow could not read comes back unchanged in what it writes.
void checkKeptUnchanged(const Dictionary& stored, const TextActionSeq& workflow)
{
    const Dictionary written = workflow.toDictionary(false);
    const auto fail = [&](const char* what) {
        fuzz::fail(what, QStringLiteral("stored:\n%1\nwritten:\n%2").arg(fuzz::describe(stored), fuzz::describe(written)));
    };
    // A value holding a non-finite number is the one thing not kept (no JSON form can hold it).
    for (const auto& [key, value] : stored) {
        if (workflowKeys().contains(key) || !writableAsJson(value))
            continue;
        if (const auto back = written.find(key); back == written.end() || back->second != value)
            fail("a workflow key this version does not know changed");
    }
    const auto storedActions = stored.find(QStringLiteral("Actions"));
    const ValueList* entries = storedActions != stored.end() ? storedActions->second.asList() : nullptr;
    if (!entries)
        return;
    ValueList keptEntries;
    std::copy_if(entries->begin(), entries->end(), std::back_inserter(keptEntries), [](const Value& entry) {
        // Entries of kinds this version reads keep their place whatever their values hold; a null
        // is no entry (the settings file could not hold it).
        if (entry.isNull())
            return false;
        const Dictionary* dictionary = entry.asDictionary();
        const std::optional<qint64> raw = dictionary ? integerValue(*dictionary, QStringLiteral("Type")) : std::nullopt;
        return writableAsJson(entry) || (raw && textActionTypeFromRaw(*raw));
    });
    const ValueList* writtenEntries = written.at(QStringLiteral("Actions")).asList();
    const ActionList actions = workflow.actionsArray();
    // Known kinds whose readers refuse a dictionary and a list that is no action list give unknown
    // actions, so that every entry that can be kept has its action.
    if (!writtenEntries || writtenEntries->size() != actions.size() || actions.size() > keptEntries.size())
        fail("action entries were added or lost");
    for (std::size_t i = 0; i < actions.size() && actions.size() == keptEntries.size(); ++i) {
        const Value& entry = keptEntries[i];
        const Value& back = (*writtenEntries)[i];
        if (actions[i]->type() == TextActionType::unknown) {
            if (back != entry)
                fail("an action entry this version cannot read changed");
            continue;
        }
        const Dictionary known = makeAction(actions[i]->type())->toDictionary();
        for (const auto& [key, value] : *entry.asDictionary()) {
            if (known.contains(key) || !writableAsJson(value))
                continue;
            if (const auto kept = back.asDictionary()->find(key); kept == back.asDictionary()->end() || kept->second != value)
                fail("an action key this version does not know changed");
        }
    }
}

// A drawn workflow, sometimes with what a newer version or a damaged file adds: action entries of
// unknown kinds or no dictionaries at all, and keys of any name.
Dictionary drawnWorkflow(FuzzedDataProvider& data, fuzz::ValueDrawer& drawer)
{
    Dictionary workflow = drawer.workflowDictionary(allTextActionTypes(), 4);
    const int extras = data.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < extras; ++i) {
        ValueList actions;
        if (const auto found = workflow.find(QStringLiteral("Actions")); found != workflow.end() && found->second.asList())
            actions = *found->second.asList();
        switch (data.ConsumeIntegralInRange(0, 2)) {
        case 0: {
            Dictionary unknownKind{{QStringLiteral("Type"), data.ConsumeBool() ? Value(drawer.integer()) : drawer.anyValue()},
                                   {QStringLiteral("Id"), drawer.string()}};
            unknownKind.insert_or_assign(drawer.string(), drawer.anyValue());
            actions.insert(actions.begin() + qsizetype(data.ConsumeIntegralInRange<std::size_t>(0, actions.size())),
                           Value(std::move(unknownKind)));
            break;
        }
        case 1:
            actions.push_back(drawer.anyValue());
            break;
        default:
            workflow.insert_or_assign(drawer.string(), drawer.anyValue());
            continue;
        }
        workflow.insert_or_assign(QStringLiteral("Actions"), std::move(actions));
    }
    return workflow;
}

void readDrawnDictionaries(QByteArrayView bytes)
{
    FuzzedDataProvider data(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size()));
    fuzz::ValueDrawer drawer(data, {.maxStringBytes = 48, .hugeStringBudget = 1 << 14, .maxDepth = 2});
    SequenceList workflows;
    while (data.remaining_bytes() > 0 && workflows.size() < 2) {
        const Dictionary stored = drawnWorkflow(data, drawer);
        TextActionSeqPtr workflow = TextActionSeq::fromDictionary(stored);
        checkKeptUnchanged(stored, *workflow);
        workflows.push_back(std::move(workflow));
    }
    checkRoundTrips(workflows);
}

QString settingsPath() { return scratchFolder().filePath(QStringLiteral("group.plist")); }

void removeSettingsPath()
{
    const QString path = settingsPath();
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

// A saved list whose one workflow holds `depth` arrays nested in one another under a key, as XML
// or as a binary property list.
QByteArray nestedSettingsFile(int depth, bool binary)
{
    if (!binary) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>SavedWorkFlows</key><array><dict>"
               "<key>Deep</key>" + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth)
               + "</dict></array></dict></plist>";
    }
    // Objects: 0 the root dictionary, 1 its key, 2 the list, 3 the workflow, 4 its key, 5… the
    // arrays, each holding the next; the innermost is empty.
    const auto bigEndian = [](uint64_t value) {
        QByteArray bytes;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((value >> shift) & 0xFF));
        return bytes;
    };
    QByteArray file = "bplist00";
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray& bytes) {
        offsets.append(file.size());
        file += bytes;
    };
    object("\xD1" + bigEndian(1) + bigEndian(2));
    object("\x5E" "SavedWorkFlows");
    object("\xA1" + bigEndian(3));
    object("\xD1" + bigEndian(4) + bigEndian(5));
    object("\x54" "Deep");
    for (int i = 0; i < depth; ++i)
        object(i == depth - 1 ? QByteArray("\xA0") : "\xA1" + bigEndian(uint64_t(i) + 6));
    const qsizetype table = file.size();
    for (qsizetype offset : offsets)
        file += bigEndian(uint64_t(offset));
    file += QByteArray(6, '\0') + char(4) + char(4) + QByteArray(4, '\0') + bigEndian(uint64_t(offsets.size()))
            + QByteArray(8, '\0') + QByteArray(4, '\0') + bigEndian(uint64_t(table));
    return file;
}

void readNestedSettings(QByteArrayView bytes)
{
    if (bytes.size() < 3)
        return;
    const bool binary = bytes[0] & 1;
    // Up to 65,535 levels: far past the limit, yet quick to write.
    const int depth = std::max(1, (int(std::uint8_t(bytes[1])) << 8) | std::uint8_t(bytes[2]));
    removeSettingsPath();
    {
        QFile file(settingsPath());
        const QByteArray contents = nestedSettingsFile(depth, binary);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            fuzz::fail("the settings file could not be written");
    }
    const PlistSettingsSuite suite(settingsPath(), {.readOnly = true});
    const SettingsStorageState state = suite.storageState();
    // Well inside the limit every level is read; well past it the file is refused.
    if ((depth < 400 && state != SettingsStorageState::Loaded) || (depth > 600 && state != SettingsStorageState::Corrupt))
        fuzz::fail("a nested settings file was not judged by its depth", QString::number(depth));
    const SequenceList workflows = readStoredWorkflowList(suite, noBundledWorkflows()).workflows;
    // Near the limit the JSON forms, which wrap a workflow in more containers, refuse the depth.
    if (depth < 400)
        checkRoundTrips(workflows);
}

void readIrregularSettings(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    removeSettingsPath();
    const QString path = settingsPath();
    const QByteArray encoded = QFile::encodeName(path);
    bool regular = false;
    switch (bytes[0] % 5) {
    case 0:
        if (::mkfifo(encoded.constData(), 0600) != 0)
            return;
        break;
    case 1:
        if (!QFile::link(QStringLiteral("/dev/zero"), path))
            return;
        break;
    case 2:
        if (!QFile::link(QStringLiteral("/dev/urandom"), path))
            return;
        break;
    case 3:
        if (!QDir().mkpath(path))
            return;
        break;
    default: {
        // A link to a regular file is followed.
        const QString target = scratchFolder().filePath(QStringLiteral("target.plist"));
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes.data() + 1, bytes.size() - 1) != bytes.size() - 1)
            fuzz::fail("the settings file could not be written");
        file.close();
        if (!QFile::link(target, path))
            return;
        regular = true;
        break;
    }
    }
    const PlistSettingsSuite suite(path, {.readOnly = true});
    if (!regular && suite.storageState() != SettingsStorageState::Corrupt)
        fuzz::fail("a settings path that is no regular file was read");
    checkRoundTrips(readStoredWorkflowList(suite, noBundledWorkflows()).workflows);
    removeSettingsPath();
}

void readSideFile(QByteArrayView bytes)
{
    removeSettingsPath();
    const QString path = settingsPath();
    for (const QString& side : QDir(scratchFolder().path()).entryList({QStringLiteral("group.plist.pending-*")}, QDir::Files))
        QFile::remove(scratchFolder().filePath(side));
    const QStringList ids{QStringLiteral("W1"), QStringLiteral("W2"), QStringLiteral("W3")};
    {
        PlistSettingsSuite suite(path, {});
        ValueList list;
        for (const QString& id : ids)
            list.emplace_back(Dictionary{{QStringLiteral("Id"), id}, {QStringLiteral("Name"), QStringLiteral("Workflow ") + id}});
        suite.setValue(kSavedWorkflowsKey, std::move(list));
        suite.setValue(WorkflowLibrary::kVersionKey.toString(), QStringLiteral("1.0"));
        if (!suite.flush())
            fuzz::fail("the settings file could not be written");
    }
    {
        QFile side(path + QStringLiteral(".pending-20260101T000000000Z-1"));
        if (!side.open(QIODevice::WriteOnly) || side.write(bytes.data(), bytes.size()) != bytes.size())
            fuzz::fail("the side file could not be written");
    }
    const SequenceList read = readSettingsFile(path);
    // A side file of an earlier version holds the whole list instead, which a reader shows as it is.
    const std::optional<Value> sideFile = plistValueThroughLibrary(bytes);
    const Dictionary* sides = sideFile ? sideFile->asDictionary() : nullptr;
    const auto holdsTheList = [&](const char* key) {
        const auto it = sides->find(QString::fromLatin1(key));
        if (it == sides->end())
            return false;
        if (const Dictionary* changed = it->second.asDictionary())
            return changed->contains(kSavedWorkflowsKey);
        const ValueList* removed = it->second.asList();
        return removed && std::find(removed->begin(), removed->end(), Value(kSavedWorkflowsKey)) != removed->end();
    };
    if (sides && !holdsTheList("Changed") && !holdsTheList("Removed")) {
        for (const QString& id : ids) {
            const QByteArray utf16(reinterpret_cast<const char*>(id.utf16()), id.size() * 2);
            QByteArray utf16BigEndian;
            for (const QChar unit : id)
                utf16BigEndian.append('\0').append(char(unit.unicode()));
            if (bytes.contains(id.toUtf8()) || bytes.contains(utf16) || bytes.contains(utf16BigEndian))
                continue;
            const bool stays = std::any_of(read.begin(), read.end(), [&](const TextActionSeqPtr& workflow) {
                return workflow->id() == id && workflow->name() == QStringLiteral("Workflow ") + id;
            });
            if (!stays)
                fuzz::fail("taking back a side file lost a workflow it does not name", id);
        }
    }
    checkRoundTrips(read);
    for (const QString& side : QDir(scratchFolder().path()).entryList({QStringLiteral("group.plist.pending-*")}, QDir::Files))
        QFile::remove(scratchFolder().filePath(side));
    removeSettingsPath();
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
    case 'd':
        readNestedSettings(rest);
        break;
    case 'n':
        readIrregularSettings(rest);
        break;
    case 'u':
        readUnits(rest);
        break;
    case 's':
        readSideFile(rest);
        break;
    default:
        readDrawnDictionaries(rest);
        break;
    }
    fuzz::runPostedJobs();
    return 0;
}
