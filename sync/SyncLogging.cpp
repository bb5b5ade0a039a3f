/*
 * Defines both sync logging categories; lcSync logs only critical messages by default.
 */
#include "sync/SyncLogging.h"

Q_LOGGING_CATEGORY(lcSync, "quillery.sync", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSyncProblems, "quillery.sync.problems", QtWarningMsg)
