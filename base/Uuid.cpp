#include "base/Uuid.h"

#include <QUuid>

namespace quillery {

QString newUuidString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

} // namespace quillery
