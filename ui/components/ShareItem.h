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

    [[nodiscard]] static ShareItem ofText(QString text);
    [[nodiscard]] static ShareItem ofImage(QImage image);
    [[nodiscard]] static ShareItem ofFile(QString path);
    // No item, a null image or an empty file path: nothing to share.
    [[nodiscard]] bool isEmpty() const;
};

} // namespace quillery
