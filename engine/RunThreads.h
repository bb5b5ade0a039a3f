#pragma once

#include <QThreadPool>

namespace quillery {

class RunContext;

// What an action that spreads the work on a large text over threads uses of its run.

// The threads the run's actions share (the process's pool).
QThreadPool& threadPool(const RunContext& context);
// True once a newer run began: work done in pieces stops between them. Any thread.
bool isSuperseded(const RunContext& context);

} // namespace quillery
