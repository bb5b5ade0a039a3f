#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <chrono>

#include <sys/types.h>

class QWidget;

namespace quillery {

// One window program per settings folder, as desktop applications are: two windows on one
// settings file would each save what the other changed back to what it held.
//
// The settings folder decides, whatever way it is reached: it is made if missing and its links are
// resolved, and the first start takes an exclusive lock (flock) on a file inside it, which goes
// with its process, so that no lock left behind keeps a start out. It then listens on a local
// socket in Linux's abstract namespace named after the resolved folder and the user id, which needs
// no runtime folder and knows no path limit. A later start on the same folder hands its request to
// it (the first raises and focuses its window) and ends. That namespace is shared by all users:
// each side checks the other's user id before it trusts a request or an answer, and a name that
// another user holds is told, never taken for the window.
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
        // Another user holds the name the window program answers at: this start ends unserved.
        nameTaken,
    };

    // settingsFolder: the folder of the settings files.
    explicit SingleWindowInstance(const QString& settingsFolder, QObject* parent = nullptr);
    ~SingleWindowInstance() override;

    SingleWindowInstance(const SingleWindowInstance&) = delete;
    SingleWindowInstance& operator=(const SingleWindowInstance&) = delete;

    Start start(std::chrono::milliseconds patience = kPatience);

    // Once started: the settings folder with its links resolved, the lock file in it and the name
    // the window program answers at.
    QString folder() const { return folder_; }
    QString lockPath() const;
    QString serverName() const { return serverName_; }
    // The process that holds the lock, as its lock file says; 0 when not known.
    qint64 holderProcess() const;
    // The user that holds the name, when start() gave nameTaken.
    uid_t nameHolder() const { return nameHolder_; }

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    enum class HandOver { unanswered, answered, nameTaken };

    // Hands this start's request to the program listening.
    HandOver handOver(std::chrono::milliseconds wait);
    void listen();
    // Reads a later start's request and answers it.
    void answer();

    QString folder_;
    QString serverName_;
    int lockFd_ = -1;
    uid_t nameHolder_ = 0;
    QLocalServer server_;
};

// Shows the window in front with the keyboard focus, unminimised, as for a later start.
void bringToFront(QWidget& window);

} // namespace quillery
