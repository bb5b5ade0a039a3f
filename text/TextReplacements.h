#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace quillery {

// Replaces several texts at once in one left-to-right pass: at each position the longest text
// that occurs there is replaced, and the scan goes on after it, so a replacement is never searched
// again and a shorter text inside a longer one that was replaced stays replaced as a whole. Texts
// are compared unit by unit (case-sensitive, no normalization); empty ones match nothing, and of
// equal texts the first pair counts. Linear in the text times the longest text. Nothing when the
// output would pass the output limit.
[[nodiscard]] std::optional<QString> replaceTextsLongestFirst(QStringView text,
                                                              const std::vector<std::pair<QString, QString>>& pairs);

} // namespace quillery
