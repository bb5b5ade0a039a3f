/*
 * Binds a Unix stream socket to a path so that a socket entry exists there, and closes the
 * descriptor on destruction. bound() reports whether the bind succeeded.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

namespace quillery::test {

// A Unix socket bound at a path, as another program listening there leaves one in a folder.
class BoundSocket {
public:
    explicit BoundSocket(const QString& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // fd_ is already set by its member initializer. The name needs room for the terminating
        // NUL, which the zeroed address provides.
        if (fd_ < 0 || name.size() >= qsizetype(sizeof(address.sun_path)))
            return;
        std::copy(name.begin(), name.end(), address.sun_path);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~BoundSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    bool bound() const { return bound_; }

private:
    int fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool bound_ = false;
};

} // namespace quillery::test
