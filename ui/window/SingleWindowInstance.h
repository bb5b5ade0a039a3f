#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>

class QWidget;

namespace quillery {

// One window program per settings folder, as desktop applications are: two windows on one
// settings file would each save what the other changed back to what it held.
//
// The first start becomes the folder's window program: it holds a lock beside a local socket
// named after the folder's path and listens there. A later start on the same folder hands its
// request to it (the first raises and focuses its window) and ends. A lock whose program ended
// without letting go of it (a crash) is stale and taken over, so it never keeps a start out. The
// socket and its lock lie in the user's runtime folder ($XDG_RUNTIME_DIR), else in the settings
// folder; only a process of the same user is answered.
class SingleWindowInstance final : public QObject {
    Q_OBJECT

public:
    // How long a later start waits for the first to answer.
    static constexpr std::chrono::milliseconds kPatience{10000};

    enum class Start {
        // This start is the folder's window program.
        first,
        // The window program that runs took the request: this start ends.
        handedOver,
        // Another program holds the lock and does not answer (it hangs): this start ends unserved.
        unanswered,
    };

    // settingsFolder: the folder of the settings files.
    explicit SingleWindowInstance(const QString& settingsFolder, QObject* parent = nullptr);

    Start start(std::chrono::milliseconds patience = kPatience);

    QString socketPath() const { return socketPath_; }
    // The process that holds the lock, as its lock file says; 0 when not known.
    qint64 holderProcess() const;

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    // Hands this start's request to the program listening; false when none answered in time.
    bool handOver(std::chrono::milliseconds wait) const;
    // Reads a later start's request and answers it.
    void answer();

    QString socketPath_;
    QLockFile lock_;
    QLocalServer server_;
};

// Shows the window in front with the keyboard focus, unminimised, as for a later start.
void bringToFront(QWidget& window);

} // namespace quillery
