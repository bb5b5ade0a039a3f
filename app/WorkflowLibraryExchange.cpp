// Workflow files: importing an exchange file the user picked and exporting one workflow for the
// share sheet.

#include "app/AppLogging.h"
#include "app/Preferences.h"
#include "app/SettingsSaveAlerts.h"
#include "app/WorkflowLibrary.h"
#include "app/WorkflowExchange.h"
#include "base/MainThread.h"
#include "base/Utf8.h"
#include "base/Uuid.h"
#include "app/StoredLayout.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/RegularFile.h"
#include "platform/XdgFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>

namespace quillery {

void WorkflowLibrary::importWorkflows(const QString& data, bool keepIds)
{
    if (!admitsChange())
        return;
    // Every UTF-16 unit takes at least one byte in UTF-8: a text this long is too large unconverted.
    importRead(data.size() > PlistSettingsSuite::kMaxFileSize ? std::nullopt : readWorkflowFile(data.toUtf8()), keepIds);
}

void WorkflowLibrary::importRead(std::optional<std::vector<Dictionary>> dictionaries, bool keepIds)
{
    if (!dictionaries || dictionaries->empty()) {
        finishImport(false);
        return;
    }
    qCDebug(lcApp) << "importing" << dictionaries->size() << "workflows";
    SequenceList imported;
    imported.reserve(dictionaries->size());
    for (Dictionary& dictionary : *dictionaries) {
        TextActionSeqPtr workflow = TextActionSeq::fromDictionary(std::exchange(dictionary, {}));
        workflow->setAllowToEdit(true);
        if (!keepIds)
            workflow->setId(newUuidString());
        imported.push_back(std::move(workflow));
    }
    dictionaries.reset();
    // All or nothing: a list the settings file could not hold would be saved in part or not at all.
    if (const qint64 lacking = storageShortfall(imported); lacking > 0) {
        qCWarning(lcApp) << "Import refused: the settings file could not hold the list with" << imported.size()
                         << "more workflows";
        presentImportAlert(QStringLiteral("The saved workflows leave no room for the imported ones: delete workflows to "
                                          "free %1, then import again.")
                               .arg(SettingsSaveAlerts::sizeText(lacking)));
        return;
    }
    appendImported(imported);
    finishImport(true);
}

void WorkflowLibrary::importWorkflowsFromFile(const QString& path)
{
    // Not read at all while the list can take nothing.
    if (!admitsChange())
        return;
    // Read and parsed on a worker: even a regular file may lie on a slow disk, and a large one takes
    // a while. The file is looked at before it is opened, so that a FIFO, a device or a folder is
    // refused rather than waited on.
    runOnWorker([path, library = QPointer<WorkflowLibrary>(this)] {
        std::optional<std::vector<Dictionary>> dictionaries;
        {
            const RegularFileRead read = readRegularFile(path, PlistSettingsSuite::kMaxFileSize);
            QByteArrayView text(read.bytes);
            // A byte order mark is a file marker, not text.
            if (text.startsWith("\xEF\xBB\xBF"))
                text = text.sliced(3);
            if (read.outcome != RegularFileRead::Outcome::Read)
                qCDebug(lcApp) << "workflow file refused:" << (read.problem.isEmpty() ? QStringLiteral("absent") : read.problem);
            else if (!isStrictUtf8(text))
                qCDebug(lcApp) << "workflow file is not UTF-8 text";
            else
                dictionaries = readWorkflowFile(text);
        }
        postToMainThread([library, dictionaries = std::move(dictionaries)]() mutable {
            if (library && library->admitsChange())
                library->importRead(std::move(dictionaries), false);
        });
    });
}

void WorkflowLibrary::presentImportAlert(const QString& message)
{
    presentAlert({QStringLiteral("Import"), message, std::nullopt,
                  {{QStringLiteral("Ok"), AlertButtonRole::Default, [](const std::optional<QString>&) {}}}});
}

void WorkflowLibrary::finishImport(bool succeeded)
{
    presentImportAlert(succeeded ? QStringLiteral("Import completed successfully") : QStringLiteral("Could not load workflows"));
    // A refused file changed nothing, so there is nothing to write (and no reason to touch a list
    // that another process may be saving).
    if (succeeded)
        saveWorkFlowsToUserDefaults(true);
}

qint64 WorkflowLibrary::storageShortfall(const SequenceList& adding, const SequenceList& replacing) const
{
    const std::optional<qint64> room = storageRoom();
    return room ? std::max<qint64>(storedGrowth(adding, replacing) - *room, 0) : 0;
}

std::optional<qint64> WorkflowLibrary::storageRoom() const
{
    return storageRoomFrom(services_.groupSuite->storageRoom());
}

std::optional<qint64> WorkflowLibrary::storageRoomFrom(std::optional<qint64> suiteRoom) const
{
    return suiteRoom ? std::optional<qint64>(*suiteRoom - unsavedFormGrowth_) : std::nullopt;
}

bool WorkflowLibrary::holdsChangesThatCannotBeSaved()
{
    if (!services_.groupSuite->hasPendingChanges())
        return false;
    // The room counted here may be older than what another program saved since: a save tells.
    services_.groupSuite->synchronize();
    if (!services_.groupSuite->hasPendingChanges())
        return false;
    const std::optional<qint64> room = services_.groupSuite->storageRoom();
    return room && *room < 0;
}

std::optional<qint64> WorkflowLibrary::fieldsGrowth(const TextActionSeq& workflow,
                                                    const std::function<void(TextActionSeq&)>& edit)
{
    // The fields alone, before and after, with what the reader kept of them: the actions are the
    // same in both and are left out, so that typing in a field measures the field.
    const TextActionSeqPtr fields = workflow.fieldsCopy();
    const Dictionary before = fields->toDictionary(false);
    const bool known = lastFieldsSize_.workflow.lock().get() == &workflow && lastFieldsSize_.revision == workflow.revision();
    const qint64 beforeSize = known ? lastFieldsSize_.size : storedLayout::fieldsSize(before);
    edit(*fields);
    fields->setId(workflow.id());
    const Dictionary after = fields->toDictionary(false);
    if (after == before)
        return std::nullopt;
    const qint64 afterSize = storedLayout::fieldsSize(after);
    lastFieldsSize_ = {{}, 0, afterSize};
    return afterSize - beforeSize;
}

qint64 WorkflowLibrary::storedGrowth(const SequenceList& adding, const SequenceList& replacing) const
{
    qint64 growth = 0;
    for (const TextActionSeqPtr& workflow : adding)
        growth += storedLayout::workflowSize(*workflow);
    for (const TextActionSeqPtr& workflow : replacing)
        growth -= storedLayout::workflowSize(*workflow);
    // An empty list is written shorter.
    const qsizetype count = qsizetype(workflowsSeqArray_.size() + keptListEntries_.size());
    const qsizetype after = count + qsizetype(adding.size()) - qsizetype(replacing.size());
    return growth + storedLayout::workflowListFrame(after) - storedLayout::workflowListFrame(count);
}

qint64 WorkflowLibrary::caseWordsGrowth(const QString& words) const
{
    const QString key = Preferences::kCustomCaseWordsKey.toString();
    const std::optional<Value> stored = services_.groupSuite->value(key);
    return storedLayout::rootEntrySize(key, Value(words)) - (stored ? storedLayout::rootEntrySize(key, *stored) : 0);
}

QString WorkflowLibrary::workflowsJSON(const QString& id) const
{
    ValueList dictionaries;
    for (const TextActionSeqPtr& workflow : workflowsSeqArray_) {
        if (id.isEmpty() || workflow->id() == id)
            dictionaries.emplace_back(workflow->toDictionary(true));
    }
    qCDebug(lcApp) << "exporting" << dictionaries.size() << "workflows";
    const std::optional<QByteArray> file = writeWorkflowFile(dictionaries);
    return file ? decodeUtf8Leniently(*file) : QString();
}

QUrl WorkflowLibrary::exportWorkflow(const QString& id)
{
    const QString text = workflowsJSON(id);
    // An empty text is a workflow that could not be written; an empty file would only look like
    // a successful export.
    return text.isEmpty() ? QUrl() : writeToDocuments(kExportFileName.toString(), text.toUtf8());
}

QUrl WorkflowLibrary::writeToDocuments(const QString& fileName, const QByteArray& data)
{
    const QString& folder = services_.documentsFolder;
    if (folder.isEmpty() || fileName.isEmpty() || fileName.contains(u'/') || fileName == u"." || fileName == u"..") {
        qCWarning(lcApp) << "Error writing the file: no documents folder or not a plain file name" << fileName;
        return {};
    }
    if (!makePrivateFolder(folder)) {
        qCWarning(lcApp) << "Error writing the file: the folder" << folder << "could not be made";
        return {};
    }

    const QString path = QDir(folder).filePath(fileName);
    // An atomic save follows a link and would replace whatever it points to; a link here is not
    // ours to follow, so it goes and the export takes its place.
    const QFileInfo existing(path);
    if (existing.isSymLink() && !QFile::remove(path)) {
        qCWarning(lcApp) << "Error writing the file: the link" << path << "could not be removed";
        return {};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qCWarning(lcApp) << "Error writing the file:" << file.errorString();
        return {};
    }
    return QUrl::fromLocalFile(path);
}

} // namespace quillery
