/*
 * Defines the platform category, with messages from warnings upward enabled by default.
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "quillery.platform", QtWarningMsg)
