#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <map>

namespace quillery::test {

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// What a folder holds, to tell whether anything in it changed: by path below it, each file's bytes
// and each folder (ending in '/'), down through real folders; a link stands for what it leads to
// when that is a file, for nothing otherwise.
inline std::map<QString, QByteArray> folderSnapshot(const QString& folder)
{
    std::map<QString, QByteArray> result;
    const QDir::Filters every = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : QDir(folder).entryInfoList(every, QDir::Name)) {
        if (info.isDir() && !info.isSymLink()) {
            result[info.fileName() + u'/'] = {};
            for (const auto& [path, bytes] : folderSnapshot(info.filePath()))
                result[info.fileName() + u'/' + path] = bytes;
            continue;
        }
        result[info.fileName()] = info.isFile() ? fileBytes(info.filePath()) : QByteArray();
    }
    return result;
}

} // namespace quillery::test
