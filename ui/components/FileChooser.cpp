#include "ui/components/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace quillery {

namespace {
FileChooser::Script& script()
{
    static FileChooser::Script current;
    return current;
}

// The dialog answers a folder the user opens (with the Open button, or Enter in the name field)
// when asked for a file to open, rather than going into it and staying open: the caller then
// tells the user that a folder cannot be read, as for any other file it cannot read. Folders are
// still entered by double-clicking them, or with Enter in the list.
class FileDialog final : public QFileDialog {
public:
    FileDialog(QWidget* parent, const QString& title, bool answersFolders)
        : QFileDialog(parent, title), answersFolders_(answersFolders)
    {
    }

    // The chosen path; empty when none was chosen.
    QString answer() const
    {
        if (!chosenFolder_.isEmpty())
            return chosenFolder_;
        const QStringList files = selectedFiles();
        return files.isEmpty() ? QString() : files.front();
    }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (answersFolders_ && files.size() == 1 && QFileInfo(files.front()).isDir()) {
            chosenFolder_ = files.front();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }

private:
    const bool answersFolders_;
    QString chosenFolder_;
};
} // namespace

void FileChooser::setScript(Script answer)
{
    script() = std::move(answer);
}

void FileChooser::choose(QWidget* parent, const FileChooserRequest& request, Completion completion)
{
    if (parent) {
        completion = [asking = QPointer<QWidget>(parent), completion = std::move(completion)](
                         const std::optional<QString>& path) {
            if (asking)
                completion(path);
        };
    }
    if (script()) {
        std::optional<QString> answer = script()(request);
        QTimer::singleShot(0, [completion = std::move(completion), answer = std::move(answer)] { completion(answer); });
        return;
    }

    const bool saving = request.mode == FileChooserRequest::Mode::Save;
    auto* dialog = new FileDialog(parent ? parent->window() : nullptr, request.title,
                                  request.mode == FileChooserRequest::Mode::Open);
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
        const QString answer = dialog->answer();
        if (result == QDialog::Accepted && !answer.isEmpty())
            completion(answer);
        else
            completion(std::nullopt);
    });
    dialog->open();
}

} // namespace quillery
