/*
 * Defines lcUi, whose warnings and more severe messages show by default.
 */
#include "ui/components/UiLogging.h"

Q_LOGGING_CATEGORY(lcUi, "quillery.ui", QtWarningMsg)
