// Workflow files: importing an exchange file the user picked and exporting one workflow for the
// share sheet.

#include "app/AppLogging.h"
#include "app/WorkflowLibrary.h"
#include "app/WorkflowExchange.h"
#include "base/Utf8.h"
#include "base/Uuid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quillery {

void WorkflowLibrary::importWorkflows(const QString& data, bool keepIds)
{
    // Every UTF-16 unit takes at least one byte in UTF-8: a text this long is too large unconverted.
    const std::optional<std::vector<Dictionary>> dictionaries = data.size() > kMaxWorkflowFileSize
        ? std::nullopt
        : readWorkflowFile(data.toUtf8());
    if (!dictionaries || dictionaries->empty()) {
        finishImport(false);
        return;
    }
    qCDebug(lcApp) << "importing" << dictionaries->size() << "workflows";
    for (const Dictionary& dictionary : *dictionaries) {
        TextActionSeqPtr workflow = TextActionSeq::fromDictionary(dictionary);
        workflow->setAllowToEdit(true);
        if (!keepIds)
            workflow->setId(newUuidString());
        append(workflow);
        // With a kept id this may mark and move a workflow that was already in the list. The list
        // is saved once, when the import finishes: a save per favourite made large imports quadratic.
        if (workflow->isFavorite())
            moveFavoriteToTopUnsaved(workflow->id());
    }
    finishImport(true);
}

void WorkflowLibrary::importWorkflowsFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcApp) << "workflow file could not be opened:" << file.errorString();
        finishImport(false);
        return;
    }
    // Read at most one byte beyond the limit, so that a huge file is never loaded whole.
    const QByteArray bytes = file.read(kMaxWorkflowFileSize + 1);
    if (bytes.size() > kMaxWorkflowFileSize || file.error() != QFileDevice::NoError) {
        qCDebug(lcApp) << "workflow file refused:" << (bytes.size() > kMaxWorkflowFileSize
                                                        ? QStringLiteral("too large") : file.errorString());
        finishImport(false);
        return;
    }
    const std::optional<QString> text = decodeUtf8Strictly(bytes, ByteOrderMark::skip);
    if (!text) {
        qCDebug(lcApp) << "workflow file is not UTF-8 text";
        finishImport(false);
        return;
    }
    importWorkflows(*text, false);
}

void WorkflowLibrary::finishImport(bool succeeded)
{
    Alert alert{QStringLiteral("Import"),
                succeeded ? QStringLiteral("Import completed successfully") : QStringLiteral("Could not load workflows"),
                std::nullopt,
                {{QStringLiteral("Ok"), AlertButtonRole::Default, [](const std::optional<QString>&) {}}}};
    presentAlert(std::move(alert));
    // A refused file changed nothing, so there is nothing to write (and no reason to touch a list
    // that another process may be saving).
    if (succeeded)
        saveWorkFlowsToUserDefaults(true);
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
    return file ? QString::fromUtf8(*file) : QString();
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
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            qCWarning(lcApp) << "Error writing the file: the folder" << folder << "could not be made";
            return {};
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
