#pragma once

#include <QImage>
#include <QString>

namespace quillery {

// The one thing a share offers: a text, an image or a file.
struct ShareItem {
    enum class Kind { None, Text, Image, File };
    Kind kind = Kind::None;
    QString text;
    QImage image;
    QString filePath;
    // The name a file is saved or opened under; empty: the file's own.
    QString fileName;
    // What such a file is, which the save dialog offers first with the file's extension ("Workflow
    // files"); empty: any file.
    QString fileKind;

    [[nodiscard]] static ShareItem ofText(QString text);
    [[nodiscard]] static ShareItem ofImage(QImage image);
    [[nodiscard]] static ShareItem ofFile(QString path, QString fileName = QString(), QString fileKind = QString());
    // A file name made of stem and extension that every file system takes: no path separators,
    // control or reserved characters, no leading dot, not too long; fallback stands for a stem
    // that leaves nothing.
    [[nodiscard]] static QString safeFileName(const QString& stem, QStringView extension, const QString& fallback);
    // No item, a null image or an empty file path: nothing to share.
    [[nodiscard]] bool isEmpty() const;
};

} // namespace quillery
