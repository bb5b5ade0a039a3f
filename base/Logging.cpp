/*
 * Defines the four logging categories, each showing only warnings and worse by default.
 */
#include "base/Logging.h"

Q_LOGGING_CATEGORY(lcEngine, "quillery.engine", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFormats, "quillery.formats", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMath, "quillery.math", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAi, "quillery.ai", QtWarningMsg)
