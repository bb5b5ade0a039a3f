#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace quillery {

// A limit at which a step gives up rather than go on. The step then gives its input back, or the
// text its action gives for what it could not finish (a timed-out pattern is "not valid").
enum class StepLimit {
    // Its output would pass the run's output limit.
    output,
    // Its work would need more than the working-memory limit.
    workingMemory,
    // A regular expression needed more matching work than its text allows.
    matchingWork,
    // A regular expression needed more backtracking memory than its text allows.
    matchingMemory,
    // A document would take more work to check than its reader allows (its attributes and
    // namespaces, the lengths of its parts, what its aliases expand to).
    checkingWork,
    // A document's entity references would expand it to more text than its reader allows.
    entityExpansion,
    // The references inside a document's entities would expand past the amplification limit of
    // the library that reads it.
    entityAmplification,
    // The references inside a document's entities would be expanded more times than its reader
    // allows (LimitReached::expansionsAllowed).
    nestedEntityExpansions,
    // A document would take longer to read than its reader allows.
    readingTime,
    // A document nests deeper than its reader allows.
    nesting,
    // A calculation has more numbers and operators, or nests them deeper, than the math engine
    // takes.
    calculationSize,
    // The run would start more called workflow runs than it may.
    calledWorkflowRuns,
    // The run has already handed called workflows all the text it may.
    calledWorkflowText,
    // The called workflow is already running further up, or calls nest as deep as they may.
    workflowNesting,
};

// The first step of a run that reached a limit, and where it stands.
struct LimitReached {
    // One workflow on the way to the step: the step it ran, which called the next workflow or
    // reached the limit itself.
    struct Place {
        QString workflowName{};
        // 1 for the workflow's first action; 0 when the limit was reached by the workflow's own run
        // over its chosen lines or matches rather than by one of its steps.
        int step = 0;
        // The step's action's name; empty for the workflow's own run.
        QString actionName{};
        // The workflow runs its actions over the matches of a pattern (else over chosen lines),
        // for a place without a step.
        bool overMatches = false;

        friend bool operator==(const Place&, const Place&) = default;
    };

    StepLimit limit = StepLimit::output;
    // Outermost first: the workflow the run was started for, then each workflow a Call Workflow
    // step called on the way. Empty for an action run by itself, outside any workflow.
    std::vector<Place> places{};
    // The run's output limit, in UTF-16 units.
    qsizetype outputLimit = 0;
    // Under nestedEntityExpansions, how many times the document's references inside entities could
    // be expanded, a bound that grows with the document; 0 under the other limits.
    qint64 expansionsAllowed = 0;

    friend bool operator==(const LimitReached&, const LimitReached&) = default;
};

} // namespace quillery
