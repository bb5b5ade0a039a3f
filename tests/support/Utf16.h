#pragma once

#include <QString>
#include <QStringView>

namespace quillery::test {

// The text of a UTF-16 literal, every unit as written: QString::fromUtf16 would take a leading
// U+FEFF for a byte order mark and drop it.
inline QString u16(const char16_t* text) { return QStringView(text).toString(); }

} // namespace quillery::test
