#pragma once

#include <QLoggingCategory>

// Diagnostic lines of sync. Off by default, also for warnings: they carry workflow texts. Turn on
// with QT_LOGGING_RULES="quillery.sync.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSync)

// Lasting sync problems (the folder missing or unwritable, the database set aside, a workflow too
// large to sync, a file of the folder skipped): on by default, once each, naming paths, reasons and
// workflows but no workflow text.
Q_DECLARE_LOGGING_CATEGORY(lcSyncProblems)
