/*
 * Builds the Authorization header value and a fresh multipart boundary for the request
 * descriptions.
 */
#include "ai/client/Requests.h"

#include "base/Uuid.h"

namespace quillery::ai {

QByteArray bearer(const QString& token)
{
    return "Bearer " + token.toUtf8();
}

QByteArray newBoundary()
{
    return newUuidString().toLatin1();
}

} // namespace quillery::ai
