#pragma once

#include <QString>

namespace quillery {

// A fresh random UUID as upper-case hexadecimal in 8-4-4-4-12 groups, the form ids are stored in.
QString newUuidString();

} // namespace quillery
