#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

// How Sort Lines orders the lines. Stored as the raw value.
enum class ReorderLinesType : int {
    original = 0,     // unchanged
    reverse = 1,      // last line first
    alphabetical = 2, // the environment's collation, digit runs by value
    random = 3,       // a uniform random permutation
    length = 4,       // by the number of characters, shortest first
};

inline constexpr int kReorderLinesTypeCount = 5;

struct TextActionReorderLinesOptions {
    ReorderLinesType reorderType = ReorderLinesType::alphabetical;

    friend bool operator==(const TextActionReorderLinesOptions&, const TextActionReorderLinesOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"ReorderType", &TextActionReorderLinesOptions::reorderType, kReorderLinesTypeCount},
    };
};

// Reorders the lines: the output always has as many lines as the input, an empty last line
// (after a final line break) taking part like any other. Both sorts are stable.
//
// Alphabetical order is the collation of the environment's collationLocale() with digit runs
// compared by value: letter case and width decide only between lines that are otherwise equal,
// whatever the locale. Random order draws from one generator per run, seeded from the
// environment's random source.
class TextActionReorderLines : public TextActionWithOptions<TextActionReorderLinesOptions> {
public:
    static constexpr TextActionType kind = TextActionType::reorderLines;

    TextActionReorderLines();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;
};

} // namespace quillery
