#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the format conversions. Off by default; turn on with
// QT_LOGGING_RULES="quillery.formats.debug=true". They go to standard error, never standard output.
Q_DECLARE_LOGGING_CATEGORY(lcFormats)
