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

QString unchangedOverWorkingMemory(const QString& input, std::string_view action)
{
    qCDebug(lcEngine).noquote() << QString::fromUtf8(action.data(), qsizetype(action.size()))
                                << QStringLiteral(": the work would take more than %1 MiB of memory; the input is returned unchanged")
                                       .arg(kWorkingMemoryLimit >> 20);
    return input;
}

} // namespace quillery
