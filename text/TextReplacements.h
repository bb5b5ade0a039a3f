#pragma once

#include "base/Limits.h"


#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quillery {

// Texts to replace at once in one left-to-right pass: at each position the longest text that
// occurs there is replaced, and the scan goes on after it, so a replacement is never searched
// again and a shorter text inside a longer one that was replaced stays replaced as a whole. Texts
// are compared unit by unit (case-sensitive, no normalization); empty ones match nothing, and of
// equal texts the first pair counts. Pairs are added one at a time, and the set says about how much
// memory it holds, so that a caller gathering pairs from a long text can stop before they outgrow
// its working memory.
class LongestFirstReplacements {
public:
    void add(QStringView text, QString replacement);

    // The bytes the pairs take, their look-up table included (an estimate from above).
    qint64 memoryBytes() const;

    // text with every pair replaced; linear in the text times the longest text. Nothing, with
    // passedLimit, when the output would pass the limit.
    LimitedText<QString> applyTo(QStringView text, OutputLimit limit) const;

private:
    // A trie of the texts to replace. The root's children are a table indexed by the first unit, so
    // positions where no text starts cost one look-up; deeper nodes keep short sorted child lists.
    struct Node {
        std::vector<std::pair<char16_t, int32_t>> children; // sorted by unit
        int32_t replacement = -1;
    };

    // The replacement of the longest text starting at text[start], with that text's length.
    std::optional<std::pair<int32_t, qsizetype>> longestAt(QStringView text, qsizetype start) const;
    int32_t child(int32_t node, char16_t unit) const;
    int32_t childOrNew(int32_t node, char16_t unit);
    int32_t newNode();

    std::vector<int32_t> rootChildren_; // by first unit; made with the first pair
    std::vector<Node> nodes_;
    std::vector<QString> replacements_;
    qint64 replacementBytes_ = 0;
};

// text with the pairs replaced as LongestFirstReplacements does. Nothing, with passedLimit, when the
// output would pass the limit.
LimitedText<QString> replaceTextsLongestFirst(QStringView text, const std::vector<std::pair<QString, QString>>& pairs,
                                              OutputLimit limit);

} // namespace quillery
