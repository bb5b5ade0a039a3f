#include "sync/SyncLogging.h"

Q_LOGGING_CATEGORY(lcSync, "quillery.sync", QtCriticalMsg)
