#pragma once

#include "base/Limits.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillery {

class TextActionSeq;

// The user's workflows as one run sees them: a list taken when the run was requested, which
// nothing changes while the run goes on. Actions that call another workflow look it up here.
using WorkflowList = std::vector<std::shared_ptr<const TextActionSeq>>;

// The workflow a call by id runs: the first of the list with that id, for every id of the list.
template <typename List>
QHash<QString, const TextActionSeq*> firstWorkflowWithEachId(const List& workflows)
{
    QHash<QString, const TextActionSeq*> index;
    index.reserve(qsizetype(workflows.size()));
    for (const auto& workflow : workflows) {
        if (!workflow)
            continue;
        const TextActionSeq*& first = index[workflow->id()];
        if (!first)
            first = workflow.get();
    }
    return index;
}

// What the Call Workflow steps of one run start, shared by every context of the run, nested ones
// included: the workflows they find by id, the runs they have started, the text they have handed
// over, and the runs the run will certainly start still, so that a run that would start more than
// it may is told so before its first call rather than after its most.
//
// Certain runs are counted from the workflows as they stand. A run through a workflow's actions
// makes each of its enabled calls, and a call runs its workflow unless that one is already running
// further up or the calls nest too deep. Which workflows will be running further up is known only
// when the run gets there, so a call of a workflow that can call its caller back (the two stand in
// one cycle of calls) counts for nothing, while a call of one that cannot is certain, and so is
// everything it certainly starts. A call of the id the run was started for never runs, whichever
// workflow of that id it finds, and stands in no cycle. A workflow's run goes through its actions
// once over the whole text, the first or the last line; once for every line starting with its text,
// counted from its input as it starts; and over the matches of a pattern a number of times the
// matching alone tells, so each of those calls counts its own runs as it comes.
//
// The runs counted for a part of the run are held for it by a Reservation, which each of the
// part's calls draws on as it starts; what is left when the part ends is given back.
class CalledWorkflowRuns : public std::enable_shared_from_this<CalledWorkflowRuns> {
public:
    class Reservation;

    // How often a run goes through its workflow's actions, as far as it is known before the run.
    enum class Passes { once, never, overLines, overMatches };

    CalledWorkflowRuns(std::shared_ptr<const WorkflowList> workflows, qsizetype outputLimit);
    ~CalledWorkflowRuns();
    CalledWorkflowRuns(const CalledWorkflowRuns&) = delete;
    CalledWorkflowRuns& operator=(const CalledWorkflowRuns&) = delete;

    const WorkflowList& workflows() const;
    // The first workflow of the list with that id; null when none has it. Any thread.
    const TextActionSeq* firstWithId(const QString& id);

    // The outcome of a call that may start a run.
    struct Start {
        enum class Refusal { none, runs, text };
        Refusal refusal = Refusal::none;
        // What the runs the call starts draw on: what certainly lies below the called run.
        std::shared_ptr<Reservation> reservation{};
    };
    // Counts the run a call of callee starts, handing it inputUnits of text. caller is the
    // workflow whose step calls (null for a step run by itself), at chainSize workflows deep (the
    // caller included); top is the id of the workflow the run was started for. A call its
    // caller's reservation covers draws on it; any other counts what it certainly starts first.
    // Refused, and every later call of the run with it, once the run would start more than
    // RunContext's most, or has handed over its allowance of text.
    Start startRun(const TextActionSeq* caller, const std::shared_ptr<Reservation>& callerReservation,
                   const TextActionSeq& callee, std::size_t chainSize, const QString& top, qsizetype inputUnits);

    // Whether a run of workflow at chainSize deep finds the runs its actions certainly start
    // already counted by the call that started it (counted), which is so when its passes are known
    // before the run.
    bool coveredByCall(const TextActionSeq& workflow, bool counted);
    // Counts the runs that a run of workflow, chainSize deep, certainly starts as it goes through
    // its actions, that many passes over (overLines asks countLines), and holds them for the run.
    // Null when it starts none for certain, or when they would take the run past its most: every
    // call of the run is then refused.
    std::shared_ptr<Reservation> reserveForRun(const TextActionSeq& workflow, std::size_t chainSize,
                                               const QString& top, const std::function<qint64()>& countLines);

private:
    struct Node;

    const TextActionSeq* lookUp(const QString& id);
    int nodeOf(const TextActionSeq* workflow);
    void findCycles(int root);
    bool counts(int caller, int callee) const;
    qint64 runsBelow(int node, std::size_t chainSize);
    qint64 runsPerPass(int node, std::size_t chainSize);
    void countAfresh(const QString& top);
    void forTop(const QString& top);
    std::shared_ptr<Reservation> reserve(qint64 runs);
    void giveBack(quint64 runs);

    const std::shared_ptr<const WorkflowList> workflows_;
    std::mutex mutex_;
    bool indexed_ = false;
    QHash<QString, const TextActionSeq*> firstWithId_;
    std::vector<Node> nodes_;
    QHash<const TextActionSeq*, int> nodeOfWorkflow_;
    int cycleOrder_ = 0;
    int cycles_ = 0;
    QString top_;
    bool topKnown_ = false;
    quint64 started_ = 0;
    quint64 reserved_ = 0;
    bool refused_ = false;
    SharedAllowance text_;
};

} // namespace quillery
