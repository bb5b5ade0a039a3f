#pragma once

#include "platform/ConfinedFolder.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>

#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <utility>

// What the platform's file code built on the POSIX calls shares; not for use outside platform/.
namespace quillery::posixfiles {

inline QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A name in a folder as the system takes it (see ConfinedFolder). None without a folder or for
// anything but a single name, and problem says why.
inline std::optional<QByteArray> nameIn(int folder, QStringView name, QString* problem)
{
    const auto refuse = [problem](QString why) -> std::optional<QByteArray> {
        if (problem)
            *problem = std::move(why);
        return std::nullopt;
    };
    if (folder < 0)
        return refuse(QStringLiteral("no folder"));
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(QChar(0)))
        return refuse(QStringLiteral("not a single name"));
    return QFile::encodeName(name.toString());
}

inline FolderEntry::Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FolderEntry::Kind::file;
    if (S_ISDIR(mode))
        return FolderEntry::Kind::folder;
    if (S_ISLNK(mode))
        return FolderEntry::Kind::link;
    if (S_ISFIFO(mode))
        return FolderEntry::Kind::fifo;
    if (S_ISSOCK(mode))
        return FolderEntry::Kind::socket;
    return FolderEntry::Kind::device;
}

} // namespace quillery::posixfiles
