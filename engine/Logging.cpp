/*
 * Defines the engine's logging category, enabled by default for warnings and above only.
 */
#include "engine/Logging.h"

Q_LOGGING_CATEGORY(lcEngine, "quillery.engine", QtWarningMsg)
