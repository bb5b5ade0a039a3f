#include "text/OutputLimit.h"

#include "base/Logging.h"

namespace quillery {

QString unchangedOverOutputLimit(const QString& input, std::string_view action)
{
    qCDebug(lcEngine).noquote() << QString::fromUtf8(action.data(), qsizetype(action.size()))
                                << QStringLiteral(": the output would pass %1 UTF-16 units; the input is returned unchanged")
                                       .arg(kOutputLimit);
    return input;
}

} // namespace quillery
