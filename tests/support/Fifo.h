#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace quillery::test {

// A FIFO made at a path, watched while alive: whatever opens it for reading is let go on (it reads
// an empty file) rather than left waiting for a writer for good, and readerSeen() tells that it
// happened. Code that must never open such a file fails a test with it instead of hanging it.
class Fifo {
public:
    explicit Fifo(const QString& path) : path_(QFile::encodeName(path))
    {
        struct stat info {};
        made_ = ::mkfifo(path_.constData(), 0600) == 0 && ::lstat(path_.constData(), &info) == 0;
        fifo_ = {info.st_dev, info.st_ino};
        if (made_)
            watcher_ = std::thread([this] { watch(); });
    }
    ~Fifo()
    {
        stop_ = true;
        if (watcher_.joinable())
            watcher_.join();
    }
    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool made() const { return made_; }
    bool readerSeen() const { return readerSeen_; }

private:
    void watch()
    {
        while (!stop_) {
            // Opening for writing without blocking succeeds only while a reader has it open. Once
            // the code under test has put a file in the FIFO's place, the open reaches that file
            // instead, which tells nothing of a reader.
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                struct stat info {};
                if (::fstat(fd, &info) == 0 && std::pair(info.st_dev, info.st_ino) == fifo_)
                    readerSeen_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QByteArray path_;
    bool made_ = false;
    std::pair<dev_t, ino_t> fifo_{};
    std::atomic<bool> stop_{false};
    std::atomic<bool> readerSeen_{false};
    std::thread watcher_;
};

} // namespace quillery::test
