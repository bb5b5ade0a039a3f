#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the QR-code images and the text they hold. Off by default; turn on with
// QT_LOGGING_RULES="quillery.media.debug=true". They go to standard error.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
