#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the window and its screens. Off by default; turn on with
// QT_LOGGING_RULES="quillery.ui.debug=true". They go to standard error, never standard output.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
