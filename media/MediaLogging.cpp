/*
 * Defines lcMedia; QtWarningMsg keeps its debug and info lines off until enabled.
 */
#include "media/MediaLogging.h"

Q_LOGGING_CATEGORY(lcMedia, "quillery.media", QtWarningMsg)
