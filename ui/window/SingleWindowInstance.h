#pragma once

#include "ui/window/HandOverSocket.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

#include <sys/types.h>

class QWidget;

namespace quillery {

// One window program per settings folder, as desktop applications are: two windows on one
// settings file would each save what the other changed back to what it held.
//
// The settings folder decides, whatever way it is reached: it is made if missing and its links are
// resolved, and the first start takes an exclusive lock (flock) on a file inside it, which goes
// with its process, so that no lock left behind keeps a start out. It then listens for later starts
// (HandOverServer: a socket file in the folder, as private as the folder and reachable from every
// network namespace, else a random name in the abstract namespace) and writes in the lock file its
// process id and where it listens, one line each. A later start on the same folder reads that,
// hands its request to it (the first raises and focuses its window) and ends. Where the lock file
// names no address (a window of the version before, which wrote only its process id) it looks at
// the name that version listened at, made of the folder and the user id. A listener of another user
// is told, never taken for the window.
class SingleWindowInstance final : public QObject {
    Q_OBJECT

public:
    // How long a later start waits for the first to answer.
    static constexpr std::chrono::milliseconds kPatience{10000};
    // How long a later start keeps trying where nothing listens, in case the window is about to.
    static constexpr std::chrono::milliseconds kListeningGrace{1000};

    enum class Start {
        // This start is the folder's window program.
        first,
        // The window program that runs took the request: this start ends.
        handedOver,
        // Another program holds the lock and does not answer (it hangs): this start ends unserved.
        unanswered,
        // Another user holds the name the window program answers at: this start ends unserved.
        nameTaken,
        // The window program listens at a name of another network namespace: this start ends unserved.
        otherNetwork,
        // The window program listens nowhere this start can reach: this start ends unserved.
        notListening,
    };

    // settingsFolder: the folder of the settings files.
    explicit SingleWindowInstance(const QString& settingsFolder, QObject* parent = nullptr);
    ~SingleWindowInstance() override;

    SingleWindowInstance(const SingleWindowInstance&) = delete;
    SingleWindowInstance& operator=(const SingleWindowInstance&) = delete;

    Start start(std::chrono::milliseconds patience = kPatience);

    // Once started: the settings folder with its links resolved, the lock file in it and, for a
    // later start, where it looked for the window last.
    QString folder() const { return folder_; }
    QString lockPath() const;
    QString serverName() const { return tried_.describe(folder_); }
    // The process that holds the lock, as its lock file says; 0 when not known.
    qint64 holderProcess() const { return holder_; }
    // The user that holds the name, when start() gave nameTaken.
    uid_t nameHolder() const { return nameHolder_; }

    // The name in the abstract namespace that the window program of the version before this one
    // listened at, for the settings folder (its links resolved).
    static QByteArray lastVersionServerName(const QString& folder);

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    void serve();
    void writeLockRecord();

    QString folder_;
    int lockFd_ = -1;
    qint64 holder_ = 0;
    HandOverAddress tried_;
    uid_t nameHolder_ = 0;
    std::unique_ptr<HandOverServer> server_;
};

// Shows the window in front with the keyboard focus, unminimised, as for a later start.
void bringToFront(QWidget& window);

} // namespace quillery
