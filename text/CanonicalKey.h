#pragma once

#include <QString>
#include <QStringView>

namespace quillery {

// The key under which canonically equivalent texts are equal: the text in Unicode normalization
// form C (ICU). "é" precomposed and "e" + U+0301 give the same key; case, compatibility forms
// ("ﬁ", full-width letters) and blanks still count. Keys compare and hash as plain QStrings, so
// a hash set of keys finds repeated lines or words in linear time.
//
// Most text is already in form C: its quick check passes and the key is a copy of the text, found
// in one pass; only from the first character the check is unsure of is the rest normalized. A lone
// surrogate stays as it is, and so does a text beyond 2^31 − 1 units, which ICU cannot take.
QString canonicalKey(QStringView text);

} // namespace quillery
