/*
 * Turns each CSV error kind into a short English description for diagnostics.
 */
#include "formats/csv/CSVError.h"

namespace quillery::csv {

QString CSVError::description() const
{
    switch (kind_) {
    case Kind::streamErrorHasOccurred:
        // For a stream message of "disk full", this gives "stream error: disk full".
        return QStringLiteral("stream error: ") + streamError_;
    case Kind::cannotOpenFile:
        return QStringLiteral("cannot open file");
    case Kind::cannotReadFile:
        return QStringLiteral("cannot read file");
    case Kind::cannotWriteStream:
        return QStringLiteral("cannot write stream");
    case Kind::unicodeDecoding:
        return QStringLiteral("invalid Unicode sequence");
    case Kind::cannotReadHeaderRow:
        return QStringLiteral("cannot read header row");
    case Kind::stringEncodingMismatch:
        return QStringLiteral("stream ends inside a code unit");
    case Kind::stringEndianMismatch:
        return QStringLiteral("byte order unknown or contradicted");
    }
    // Reached only for a value outside the listed kinds, and then gives an empty string.
    return QString();
}

} // namespace quillery::csv
