/*
 * Gives threaded actions the process's thread pool and their run's cancellation state.
 */
#include "engine/RunThreads.h"

#include "engine/RunContext.h"
#include "text/UserRegex.h"

namespace quillery {

QThreadPool& threadPool(const RunContext&) { return *QThreadPool::globalInstance(); }

bool isSuperseded(const RunContext& context) { return context.regexBudget().isCancelled(); }

} // namespace quillery
