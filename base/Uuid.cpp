/*
 * Turns Qt's UUIDs into upper-case text without braces: random ones, or name-based ones in a fixed
 * namespace.
 */
#include "base/Uuid.h"

#include <QUuid>

namespace quillery {

QString newUuidString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString uuidStringFor(const QByteArray& name)
{
    // Changing this namespace changes every id made from a name.
    static const QUuid space(QStringLiteral("4E0C8A52-6B1D-4F3E-9A27-5D8C1B6E7F40"));
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace quillery
