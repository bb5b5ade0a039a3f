#pragma once

#include <QByteArray>
#include <QString>

namespace quillery {

// The bytes of a file that anyone may have put in its place: a FIFO, a device or a folder must not
// hang the reader nor be read. Its type is looked at before it is opened, it is opened without
// blocking, and only a regular file no larger than maxSize is read (at most one byte past it, in
// case it grows meanwhile).
struct RegularFileRead {
    enum class Outcome {
        Read,    // bytes holds the whole file
        Absent,  // nothing is there (a folder on the way that cannot be searched is not absent)
        Refused, // something is there but was not read; problem says why
    };
    Outcome outcome = Outcome::Absent;
    QByteArray bytes;
    QString problem;
};

RegularFileRead readRegularFile(const QString& path, qint64 maxSize);

} // namespace quillery
