#include "platform/Pasteboard.h"

#include "base/Utf8.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillery {

namespace {

// qGuiApp casts without checking; a program may run on a QCoreApplication.
QClipboard* systemClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

std::optional<QString> plainTextOf(const QMimeData& data)
{
    const QString utf8Format = QStringLiteral("text/plain;charset=utf-8");
    if (data.hasFormat(utf8Format))
        return decodeUtf8Leniently(data.data(utf8Format));
    if (!data.hasText())
        return std::nullopt;
    // text() gives a text set in this process back as it was set (lone surrogates too, which its
    // bytes hold as "?"), but decodes bytes with QString::fromUtf8: the bytes' own text is taken
    // only where it is text() with the leading U+FEFF that decoding dropped.
    QString text = data.text();
    const QByteArray bytes = data.data(QStringLiteral("text/plain"));
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QString decoded = decodeUtf8Leniently(bytes);
        if (decoded.size() == text.size() + 1 && QStringView(decoded).sliced(1) == text)
            return decoded;
    }
    return text;
}

std::optional<QString> ClipboardPasteboard::text() const
{
    const QClipboard* clipboard = systemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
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
    image_ = QImage();
}

void MemoryPasteboard::setImage(const QImage& image)
{
    std::lock_guard lock(mutex_);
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
