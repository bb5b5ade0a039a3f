#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the application state. Off by default; turn on with
// QT_LOGGING_RULES="quillery.app.debug=true". They go to standard error, never standard output.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
