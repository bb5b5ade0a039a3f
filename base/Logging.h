#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the libraries below the application. Off by default; turn on with, for
// instance, QT_LOGGING_RULES="quillery.engine.debug=true". They go to standard error, never
// standard output, which carries the command line's results.

// The engine and the action classes.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
// The format libraries (JSON, CSV, XML, YAML, HTML and Markdown) and their actions.
Q_DECLARE_LOGGING_CATEGORY(lcFormats)
// The math expression engine.
Q_DECLARE_LOGGING_CATEGORY(lcMath)
// The AI service's records and its client.
Q_DECLARE_LOGGING_CATEGORY(lcAi)
