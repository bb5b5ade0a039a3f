#pragma once

#include <QString>

#include <mutex>

namespace quillery {

// The identifier of the newest run. Whoever starts runs owns one (the app has one, the command
// line another); runs compare it between actions to notice that a newer run superseded them.
// Safe to read and write from any thread.
class RunIdentifier {
public:
    QString current() const;
    void set(const QString& id);
    // Replaces the identifier by a fresh UUID text and returns it.
    QString startNew();

private:
    mutable std::mutex mutex_;
    QString id_;
};

// What a run gives to every action it runs. Actions that run other actions or workflows pass it on.
class RunContext {
public:
    explicit RunContext(const RunIdentifier& runIdentifier) : runIdentifier_(runIdentifier) {}

    QString currentRunId() const { return runIdentifier_.current(); }

private:
    const RunIdentifier& runIdentifier_;
};

} // namespace quillery
