#pragma once

#include <QString>

namespace quillery {

// A fresh random UUID as upper-case hexadecimal in 8-4-4-4-12 groups, the form ids are stored in.
QString newUuidString();
// A UUID made from name (version 5, in a namespace of this program's own), in the same form: the
// same name gives the same one on every computer, and different names different ones.
QString uuidStringFor(const QByteArray& name);

} // namespace quillery
