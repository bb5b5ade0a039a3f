/*
 * A popup menu offers copy, save and open entries for one share item and reports completion once
 * per popup. popupFor stores the item and sets open_, and each entry's handler works on that
 * stored item_. When the menu hides, finishIfIdle runs on the next event-loop turn and emits
 * completed unless a save dialog is still pending; in that case the save's callback finishes the
 * share. Saving and opening both go through writeItem, which turns the item into bytes and writes
 * them with QSaveFile.
 */
#include "ui/components/ShareMenu.h"

#include "ui/components/FileChooser.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/UiLogging.h"

#include "app/AlertPresenter.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace quillery {

ShareMenu::ShareMenu(const AppServices& services, QWidget* parent)
    : QMenu(parent), services_(services)
{
    // triggered() comes after aboutToHide(): look once the choice has been handled.
    connect(this, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &ShareMenu::finishIfIdle); });
}

bool ShareMenu::popupFor(const ShareItem& item, const QPoint& globalPosition)
{
    // While open_ is set, from popup until finish, a second call is refused and the earlier popup
    // keeps its item.
    if (item.isEmpty() || open_)
        return false;
    // Entries built for the previous item are removed before the new ones are added.
    clear();
    item_ = item;
    // Entries are named by what they do, whatever the item's kind calls them.
    const auto entry = [this](const char* name, QStringView icon, const QString& text, void (ShareMenu::*handler)()) {
        addAction(IconLibrary::icon(icon), text, this, handler)->setObjectName(QLatin1String(name));
    };
    const auto copy = [&](const QString& text) { entry("copy", u"doc.on.doc", text, &ShareMenu::copyItem); };
    const auto save = [&](const QString& text) { entry("save", u"square.and.arrow.down", text, &ShareMenu::saveItem); };
    const auto open = [&] { entry("open", u"arrow.up.forward.app", tr("Open in Default App"), &ShareMenu::openItem); };
    switch (item.kind) {
    case ShareItem::Kind::Text:
        copy(tr("Copy"));
        save(tr("Save to File…"));
        open();
        break;
    case ShareItem::Kind::Image:
        copy(tr("Copy Image"));
        save(tr("Save as PNG…"));
        open();
        break;
    // For a file, saving comes first and copying last.
    case ShareItem::Kind::File:
        save(tr("Save a Copy…"));
        open();
        copy(tr("Copy"));
        break;
    case ShareItem::Kind::None:
        return false;
    }
    open_ = true;
    busy_ = false;
    popup(globalPosition);
    return true;
}

void ShareMenu::copyItem()
{
    const std::shared_ptr<Pasteboard>& pasteboard = services_.pasteboard;
    // Without a pasteboard service, copying does nothing.
    if (!pasteboard)
        return;
    switch (item_.kind) {
    case ShareItem::Kind::Text:
        pasteboard->setText(item_.text);
        break;
    case ShareItem::Kind::Image:
        pasteboard->setImage(item_.image);
        break;
    case ShareItem::Kind::File:
        // The clipboard takes a text or an image: the file's path.
        pasteboard->setText(QFileInfo(item_.filePath).absoluteFilePath());
        break;
    case ShareItem::Kind::None:
        break;
    }
}

QString ShareMenu::itemFileName() const
{
    switch (item_.kind) {
    case ShareItem::Kind::Text:
        return tr("Result.txt");
    case ShareItem::Kind::Image:
        return tr("Result.png");
    case ShareItem::Kind::File:
        // A file item with path /tmp/a.bin and no fileName is named a.bin.
        return item_.fileName.isEmpty() ? QFileInfo(item_.filePath).fileName() : item_.fileName;
    case ShareItem::Kind::None:
        break;
    }
    return {};
}

bool ShareMenu::writeItem(const QString& path) const
{
    QByteArray bytes;
    switch (item_.kind) {
    case ShareItem::Kind::Text:
        bytes = item_.text.toUtf8();
        break;
    case ShareItem::Kind::Image: {
        // The PNG is encoded in memory first, so a failed encoding leaves no file behind.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!item_.image.save(&buffer, "PNG"))
            return false;
        break;
    }
    case ShareItem::Kind::File: {
        QFile source(item_.filePath);
        if (!source.open(QIODevice::ReadOnly))
            return false;
        // The whole source is read into memory before the target is opened; a read error after
        // opening also fails.
        bytes = source.readAll();
        if (source.error() != QFileDevice::NoError)
            return false;
        break;
    }
    case ShareItem::Kind::None:
        return false;
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a short write or a failure leaves any
    // existing file at path as it was.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void ShareMenu::saveItem()
{
    FileChooserRequest request;
    request.mode = FileChooserRequest::Mode::Save;
    request.suggestedName = itemFileName();
    switch (item_.kind) {
    case ShareItem::Kind::Text:
        request.title = tr("Save to File");
        request.filter = tr("Text (*.txt);;All files (*)");
        request.defaultSuffix = QStringLiteral("txt");
        break;
    case ShareItem::Kind::Image:
        request.title = tr("Save as PNG");
        request.filter = tr("PNG image (*.png)");
        request.defaultSuffix = QStringLiteral("png");
        break;
    case ShareItem::Kind::File:
        request.title = tr("Save a Copy");
        // The copy keeps the source's suffix. The filter names fileKind only when both exist:
        // fileKind "Workflow files" with suffix "flow" gives "Workflow files (*.flow);;All files
        // (*)".
        request.defaultSuffix = QFileInfo(item_.filePath).suffix();
        if (!item_.fileKind.isEmpty() && !request.defaultSuffix.isEmpty())
            request.filter = QStringLiteral("%1 (*.%2);;%3").arg(item_.fileKind, request.defaultSuffix, tr("All files (*)"));
        break;
    case ShareItem::Kind::None:
        return;
    }
    // Stops finishIfIdle, which runs after the menu hides, from ending the share while the dialog
    // is open.
    busy_ = true;
    // No answer comes once the parent is gone, and with it this menu, which stays until the save ends.
    FileChooser::choose(parentWidget(), request, [this](const std::optional<QString>& path) {
        // A cancelled dialog yields no path, writes nothing and still ends the share.
        if (path && !writeItem(*path))
            reportFailure(tr("The file could not be saved."), *path);
        busy_ = false;
        finish();
    });
}

void ShareMenu::openItem()
{
    const QString folder = cacheFolder();
    // The name depends only on the item, so opening two text items one after the other overwrites
    // the same Result.txt.
    const QString path = folder.isEmpty() ? QString() : QDir(folder).filePath(itemFileName());
    // Both an unusable cache folder and a failed write are reported; in the first case the alert
    // shows an empty path.
    if (path.isEmpty() || !writeItem(path)) {
        reportFailure(tr("The file to open could not be written."), path);
        return;
    }
    // A failure to launch an application is only logged, not shown.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qCWarning(lcUi) << "no application opened the shared file";
}

void ShareMenu::reportFailure(const QString& title, const QString& path) const
{
    qCWarning(lcUi) << title;
    // Without a presenter, the failure is only logged.
    if (const auto& presenter = services_.alertPresenter) {
        Alert alert;
        alert.title = title;
        alert.message = QDir::toNativeSeparators(path);
        alert.buttons.push_back(AlertButton{tr("OK"), AlertButtonRole::Default, [](const std::optional<QString>&) {}});
        presenter->present(std::move(alert));
    }
}

QString ShareMenu::cacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("shared"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return {};
    // Owner-only permissions are set on every call, also for an existing folder; if that fails,
    // the folder is not used.
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return folder;
}

void ShareMenu::finishIfIdle()
{
    // With a save pending, the save's callback calls finish instead.
    if (!busy_)
        finish();
}

void ShareMenu::finish()
{
    // Ensures completed() is emitted once per popup, whether this is reached from finishIfIdle,
    // from the save callback, or from both.
    if (!open_)
        return;
    open_ = false;
    emit completed();
}

} // namespace quillery
