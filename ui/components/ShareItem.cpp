/*
 * Builds share items of a single kind each, tells whether an item has anything to share, and turns
 * a free-form stem into a file name that file systems accept.
 */
#include "ui/components/ShareItem.h"

namespace quillery {

ShareItem ShareItem::ofText(QString text)
{
    ShareItem item;
    item.kind = Kind::Text;
    item.text = std::move(text);
    return item;
}

ShareItem ShareItem::ofImage(QImage image)
{
    ShareItem item;
    item.kind = Kind::Image;
    item.image = std::move(image);
    return item;
}

ShareItem ShareItem::ofFile(QString path, QString fileName, QString fileKind)
{
    ShareItem item;
    item.kind = Kind::File;
    item.filePath = std::move(path);
    item.fileName = std::move(fileName);
    item.fileKind = std::move(fileKind);
    return item;
}

QString ShareItem::safeFileName(const QString& stem, QStringView extension, const QString& fallback)
{
    // Room for the extension within the usual limit of 255 bytes, whatever the UTF-8 length.
    constexpr qsizetype kMaximumStem = 80;
    QString safe;
    safe.reserve(stem.size());
    for (const QChar c : stem) {
        // Control characters and the nine listed path or reserved characters each become a hyphen:
        // "a/b:c" gives "a-b-c".
        const bool reserved = c.category() == QChar::Other_Control || QStringView(u"/\\:*?\"<>|").contains(c);
        safe += reserved ? QChar(u'-') : c;
    }
    // Trims the ends and collapses each inner run of whitespace to one space.
    safe = safe.simplified();
    // Leading dots and hyphens go, so "..-x" becomes "x", and a stem of only dots ends up empty.
    while (safe.startsWith(u'.') || safe.startsWith(u'-'))
        safe.remove(0, 1);
    if (safe.size() > kMaximumStem) {
        safe.truncate(kMaximumStem);
        // Never half a surrogate pair.
        if (safe.back().isHighSurrogate())
            safe.chop(1);
    }
    // Truncation can leave a trailing space; an empty result takes fallback, and the extension is
    // appended either way.
    safe = safe.trimmed();
    return (safe.isEmpty() ? fallback : safe) + extension.toString();
}

bool ShareItem::isEmpty() const
{
    switch (kind) {
    case Kind::None:
        return true;
    // A text item counts as shareable even when its text is empty.
    case Kind::Text:
        return false;
    case Kind::Image:
        return image.isNull();
    case Kind::File:
        return filePath.isEmpty();
    }
    return true;
}

} // namespace quillery
