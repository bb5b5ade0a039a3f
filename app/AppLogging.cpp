/*
 * Defines lcApp, which passes warnings and above unless logging rules enable more.
 */
#include "app/AppLogging.h"

Q_LOGGING_CATEGORY(lcApp, "quillery.app", QtWarningMsg)
