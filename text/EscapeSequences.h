#pragma once

#include <QString>

namespace quillery {

// Resolves the line-break and tab escapes that users type into option texts:
//   1. if the text holds backslash, backslash, "n", each such triple becomes the two characters
//      backslash, "n"; otherwise each backslash, "n" becomes a line feed;
//   2. then the same for "t" and the tab, deciding by whether the typed text held backslash,
//      backslash, "t".
// The doubled form is the way to keep a literal backslash-n, and its presence switches the line
// feed conversion off for the whole text. Replacements are literal and case-sensitive; any other
// backslash sequence stays as typed.
QString resolveTypedEscapes(const QString& typed);

// The plain rule, without a doubled form: every backslash, "n" becomes a line feed, then every
// backslash, "t" a tab, literally, left to right. So backslash, backslash, "n" gives a backslash
// and a line feed. Any other backslash sequence stays as typed.
QString resolvePlainEscapes(const QString& typed);

} // namespace quillery
