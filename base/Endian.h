#pragma once

namespace quillery {

// Byte order of 16- and 32-bit code units. `unknown`: none chosen or detected yet; each reader or
// writer says how it treats that.
enum class Endian {
    big,
    little,
    unknown,
};

} // namespace quillery
