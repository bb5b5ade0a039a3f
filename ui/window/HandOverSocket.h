#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

#include <sys/types.h>

class QSocketNotifier;

namespace quillery {

// Where the window program takes the requests of later starts (see SingleWindowInstance).
struct HandOverAddress {
    enum class Kind {
        // Not listening.
        none,
        // A socket file in the settings folder: as private as the folder, and reachable from every
        // network namespace.
        file,
        // A name in Linux's abstract namespace, for a folder whose file system holds no sockets: it
        // cannot be guessed, but every user can connect to it once it is taken, and only processes
        // of the same network namespace find it.
        abstract,
    };
    Kind kind = Kind::none;
    // The file's name in the folder, or the abstract name without its leading NUL.
    QByteArray name;

    // One line of the lock file: the file's name, '@' and the abstract name, or empty for none.
    QByteArray toLine() const;
    // Nothing when the line names no address a window listens at.
    static std::optional<HandOverAddress> fromLine(QByteArrayView line);
    // For messages: the file's path, or '@' and the name.
    QString describe(const QString& folder) const;

    friend bool operator==(const HandOverAddress&, const HandOverAddress&) = default;
};

// How a later start's request to the window went.
struct HandOverAttempt {
    enum class Outcome {
        // The window took the request.
        answered,
        // Nothing listens at the address, for this process (its network namespace, for a name).
        nothingThere,
        // The window took no connection now (too many wait) or dropped it unanswered: try again.
        busy,
        // Another user's process listens there: nothing was sent to it.
        foreign,
        // Connected, but no answer came within the wait.
        unanswered,
    };
    Outcome outcome = Outcome::nothingThere;
    // foreign: that user; -1 when it cannot be told.
    uid_t peer = uid_t(-1);
};

// A later start's request that the window listening at address in folder come to the front,
// waiting at most wait for the answer. The listener's user is checked before anything is sent.
HandOverAttempt requestActivation(const QString& folder, const HandOverAddress& address, std::chrono::milliseconds wait);

// The window program's side: listens for later starts and answers those of its own user. Other
// processes cannot put it out of action: another user's connection is closed as it is accepted,
// only kMaxWaiting connections may wait for their request, each for kRequestWait, and the server
// listens again whenever it stops (files run out, its socket file is removed or replaced).
class HandOverServer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxWaiting = 8;
    static constexpr std::chrono::milliseconds kRequestWait{2000};
    // How soon accepting, or listening, is tried again after files or memory ran out.
    static constexpr std::chrono::milliseconds kRetryAfter{250};

    // folder: the settings folder, its links resolved.
    explicit HandOverServer(const QString& folder, QObject* parent = nullptr);
    // Removes its socket file.
    ~HandOverServer() override;

    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;

    // Listens at the socket file in the folder, left by a window before it or not, else at a random
    // abstract name. While neither can be made for want of files or memory, it tries again later.
    void listen();
    // Where it listens; none while it does not.
    const HandOverAddress& address() const { return address_; }

signals:
    // address() changed.
    void addressChanged();
    // A later start asked for the window.
    void activationRequested();

private:
    class WaitingRequest;
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };

    // Listens at address: 0, or the error that kept it from it.
    int listenAt(const HandOverAddress& address);
    void stop();
    void acceptWaiting();
    // Takes connections again, or listens again, after a shortage.
    void resume();
    // The socket file as it is now; nothing when it is gone.
    std::optional<FileIdentity> socketFile() const;
    QString socketFilePath() const;

    QString folder_;
    HandOverAddress address_;
    int listener_ = -1;
    QSocketNotifier* incoming_ = nullptr;
    // The socket file that listener_ made, to tell when it is removed or replaced.
    std::optional<FileIdentity> boundFile_;
    QFileSystemWatcher folderWatcher_;
    QTimer retry_;
    int waiting_ = 0;
};

} // namespace quillery
