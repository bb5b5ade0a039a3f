#pragma once

#include <QString>

namespace quillery {

// Re-lays out JSON text character by character (user-perceived characters), without parsing it
// into values: drops blanks and tabs outside strings, puts each member and element on a line of
// its own indented by its depth, keeps empty containers as "{}" and "[]", and writes a separator
// after each colon. Line breaks outside strings are kept as they are.
//
// It never fails and never rejects its input: text that is not JSON is laid out by the same rules.
// An unterminated string runs to the end of the text (a line break inside it ends it and is
// dropped); a closing bracket without an open container stays at depth zero.
class JSONFormatter {
public:
    // With `unescape`, each complete string token is decoded and written again with slashes and
    // non-ASCII characters raw ("a\/b" becomes "a/b", "\u00e9" becomes "é"); a token that does not
    // decode is kept as read.
    static QString format(const QString& text, const QString& indentUnit, const QString& newline,
                          const QString& separator, bool unescape);

    // Newline "\n" and separator " ".
    static QString beautify(const QString& text, const QString& indentUnit, bool unescape);

    // No indentation, line breaks or separators of its own.
    static QString minify(const QString& text, bool unescape);
};

} // namespace quillery
