#pragma once

#include <QString>

#include <vector>

namespace quillery {

// User-perceived characters (extended grapheme clusters, ICU, root locale).

// The number of grapheme clusters of the text.
qsizetype graphemeCount(const QString& text);

// The UTF-16 offsets at which clusters start, followed by text.size(); {0} for an empty text.
std::vector<qsizetype> graphemeBoundaries(const QString& text);

} // namespace quillery
