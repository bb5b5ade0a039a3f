#pragma once

#include <QLoggingCategory>

// Diagnostic lines of the platform layer (settings files, keyring). Warnings are on by default;
// debug lines with QT_LOGGING_RULES="quillery.platform.debug=true". Secrets are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
