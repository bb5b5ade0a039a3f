#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillery {

class TextActionSeq;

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

// The user's workflows as one run sees them: a list taken when the run was requested, which
// nothing changes while the run goes on. Actions that call another workflow look it up here.
using WorkflowList = std::vector<std::shared_ptr<const TextActionSeq>>;

// The custom case-word list of a new installation: comma-separated words that title case writes
// exactly as they stand here.
const QString& defaultCustomCaseWords();

// What a run gives to every action it runs. Actions that run other actions or workflows pass it on.
class RunContext {
public:
    // customCaseWords: the user's custom case-word list (the setting's text) when the run was
    // requested; none gives defaultCustomCaseWords().
    explicit RunContext(const RunIdentifier& runIdentifier, std::shared_ptr<const WorkflowList> workflows = {},
                        std::optional<QString> customCaseWords = std::nullopt)
        : runIdentifier_(runIdentifier), workflows_(std::move(workflows)),
          customCaseWords_(std::move(customCaseWords))
    {
    }

    QString currentRunId() const { return runIdentifier_.current(); }

    // The workflows that a called workflow may be taken from; empty when the caller gave none.
    const WorkflowList& workflows() const;

    // The custom case-word list this run reads; it never changes while the run goes on.
    const QString& customCaseWords() const;

private:
    const RunIdentifier& runIdentifier_;
    std::shared_ptr<const WorkflowList> workflows_;
    std::optional<QString> customCaseWords_;
};

} // namespace quillery
