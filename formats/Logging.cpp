/*
 * Defines the logging category for format conversions; warnings and above are enabled by default.
 */
#include "formats/Logging.h"

Q_LOGGING_CATEGORY(lcFormats, "quillery.formats", QtWarningMsg)
