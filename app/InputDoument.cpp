/*
 * Reads a plain-text document from bytes or a file and writes it back as UTF-8. fromFile checks
 * that the path is a regular file, reads all its bytes and hands them to fromContents, which
 * decodes them strictly. Every failure along the way becomes the single corrupt-file error.
 */
#include "app/InputDoument.h"

#include "base/Utf8.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quillery {

InputDoumentReadResult InputDoument::fromContents(QByteArrayView contents)
{
    std::optional<QString> text = decodeUtf8Strictly(contents, ByteOrderMark::skip);
    if (!text)
        return DocumentError::fileReadCorruptFile;
    return InputDoument{std::move(*text)};
}

InputDoumentReadResult InputDoument::fromFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return DocumentError::fileReadCorruptFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DocumentError::fileReadCorruptFile;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return DocumentError::fileReadCorruptFile;
    return fromContents(bytes);
}

QByteArray InputDoument::contents() const
{
    return input.toUtf8();
}

bool InputDoument::writeFile(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = contents();
    // If the write comes up short, commit is skipped, so QSaveFile discards its temporary file and
    // the target keeps its old contents.
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace quillery
