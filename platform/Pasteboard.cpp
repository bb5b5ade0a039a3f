/*
 * Provides two pasteboards. One wraps the system clipboard: it returns none, and its setters do
 * nothing, when no GUI application runs. The other keeps text and image in memory under a mutex
 * and holds one of the two at a time, since setting either clears the other.
 */
#include "platform/Pasteboard.h"

#include "base/MimeText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillery {

namespace {

// qGuiApp casts without checking; a program may run on a QCoreApplication.
QClipboard* systemClipboard()
{
    // qobject_cast yields null on a plain QCoreApplication, so clipboard() is called only when a
    // GUI application exists.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

std::optional<QString> ClipboardPasteboard::text() const
{
    const QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // Its exact text, a leading U+FEFF kept.
    return data ? plainTextOf(*data) : std::nullopt;
}

void ClipboardPasteboard::setText(const QString& text)
{
    if (QClipboard* clipboard = systemClipboard())
        clipboard->setText(text);
}

void ClipboardPasteboard::setImage(const QImage& image)
{
    if (QClipboard* clipboard = systemClipboard())
        clipboard->setImage(image);
}

std::optional<QString> MemoryPasteboard::text() const
{
    std::lock_guard lock(mutex_);
    return text_;
}

void MemoryPasteboard::setText(const QString& text)
{
    std::lock_guard lock(mutex_);
    text_ = text;
    // Setting text drops any image, so image() then returns a null QImage.
    image_ = QImage();
}

void MemoryPasteboard::setImage(const QImage& image)
{
    std::lock_guard lock(mutex_);
    // Setting an image drops the text, so text() then returns none.
    text_.reset();
    image_ = image;
}

QImage MemoryPasteboard::image() const
{
    std::lock_guard lock(mutex_);
    return image_;
}

void MemoryPasteboard::clear()
{
    std::lock_guard lock(mutex_);
    text_.reset();
    image_ = QImage();
}

} // namespace quillery
