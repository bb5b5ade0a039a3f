#pragma once

#include <QString>
#include <QStringView>

namespace quillery {

// text without every code point of the invisible-character list (no-break and zero-width spaces,
// joiners, soft hyphen, fillers, BOM, invisible operators and the like).
QString removeInvisibleCharacters(QStringView text);

// text with only the code points below U+0080.
QString keepASCII(QStringView text);

// text without diacritical marks: each character is decomposed, its nonspacing diacritic marks
// are dropped and the rest is composed again ("é" gives "e", "ệ" gives "e"). Letters without a
// separable mark ("ß", "ø", "ł") and characters that carry no such mark are left exactly as they
// were. Viramas stay, as they join consonants rather than mark them.
QString removeDiacritics(const QString& text);

// text with every run of two or more spaces (U+0020 only) shrunk to one space. Tabs, no-break
// spaces and the other blanks are left alone and break runs.
QString collapseSpaceRuns(const QString& text);

// The lines of text (split at "\n") with the empty ones dropped and the rest joined without
// separator: every line feed goes, a "\r" stays.
QString removeLineBreaks(const QString& text);

} // namespace quillery
