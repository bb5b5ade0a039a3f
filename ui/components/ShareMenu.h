#pragma once

#include "app/AppServices.h"
#include "ui/components/ShareItem.h"

#include <QMenu>
#include <QString>

namespace quillery {

// The share sheet: a menu for one item.
//   Text: "Copy", "Save to File…", "Open in Default App".
//   Image: "Copy Image", "Save as PNG…", "Open in Default App".
//   File: "Save a Copy…", "Open in Default App", "Copy".
// Saving asks for a file through FileChooser and writes it atomically; opening writes a copy into
// a private cache folder and hands it to the desktop's default application. When the share ends,
// whether an item was chosen or not, it emits completed() once (its owner asks for the review
// prompt then).
class ShareMenu final : public QMenu {
    Q_OBJECT

public:
    // Copies through the services' pasteboard and reports failures through their alert presenter.
    explicit ShareMenu(const AppServices& services, QWidget* parent = nullptr);

    // Fills the menu for the item and pops it up at a global position; with nothing to share nothing
    // opens and it returns false.
    bool popupFor(const ShareItem& item, const QPoint& globalPosition);
    [[nodiscard]] const ShareItem& item() const { return item_; }

    // The private folder (mode 0700) that "Open in Default App" writes into, made when needed;
    // empty when it cannot be made.
    [[nodiscard]] static QString cacheFolder();

signals:
    // The share ended.
    void completed();

private:
    void copyItem();
    void saveItem();
    void openItem();
    // The item's bytes and its file name (for saving and opening).
    [[nodiscard]] bool writeItem(const QString& path) const;
    [[nodiscard]] QString itemFileName() const;
    void reportFailure(const QString& title, const QString& path) const;
    void finishIfIdle();
    void finish();

    const AppServices& services_;
    ShareItem item_;
    bool open_ = false;
    bool busy_ = false;
};

} // namespace quillery
