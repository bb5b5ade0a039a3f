#include "ui/components/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

namespace quillery {

namespace {
FileChooser::Script& script()
{
    static FileChooser::Script current;
    return current;
}
} // namespace

void FileChooser::setScript(Script answer)
{
    script() = std::move(answer);
}

void FileChooser::choose(QWidget* parent, const FileChooserRequest& request, Completion completion)
{
    if (script()) {
        std::optional<QString> answer = script()(request);
        QTimer::singleShot(0, [completion = std::move(completion), answer = std::move(answer)] { completion(answer); });
        return;
    }

    const bool saving = request.mode == FileChooserRequest::Mode::Save;
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    switch (request.mode) {
    case FileChooserRequest::Mode::Open:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileChooserRequest::Mode::Save:
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case FileChooserRequest::Mode::Folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    // Not the process's working folder, which means nothing to the user.
    const bool hasDirectory = !request.directory.isEmpty() && QDir(request.directory).exists();
    const QDir directory(hasDirectory ? request.directory : QDir::homePath());
    dialog->setDirectory(directory);
    if (!request.filter.isEmpty())
        dialog->setNameFilter(request.filter);
    if (!request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);
    if (saving && !request.suggestedName.isEmpty())
        dialog->selectFile(directory.filePath(request.suggestedName));

    // finished() comes exactly once, after either answer.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            completion(files.front());
        else
            completion(std::nullopt);
    });
    dialog->open();
}

} // namespace quillery
