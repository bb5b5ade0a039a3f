#pragma once

#include <QByteArray>
#include <QStringView>

namespace quillery {

// What tells a workflow's text from the one this device held: XXH3's 128-bit hash of its UTF-16
// units, little-endian whatever the machine, in the canonical byte order (16 bytes). Fast enough
// for the longest texts on the main thread: a few milliseconds for 16 MiB, where a cryptographic
// hash takes a tenth of a second. The hashes never leave this device.
[[nodiscard]] QByteArray textHash(QStringView text);

// The hash the mirror database kept before, which a crafted block of text could fool: only to
// recognise the texts held under it when the database is brought up to date.
[[nodiscard]] QByteArray legacyTextHash(QStringView text);

} // namespace quillery
