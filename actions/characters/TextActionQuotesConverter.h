#pragma once

#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

namespace quillery {

enum class QuotesConverterType : int { toCurly = 0, toStraight = 1 };
inline constexpr int kQuotesConverterTypeCount = 2;

struct TextActionQuotesConverterOptions {
    QuotesConverterType conversion = QuotesConverterType::toCurly;

    friend bool operator==(const TextActionQuotesConverterOptions&, const TextActionQuotesConverterOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Conversion", &TextActionQuotesConverterOptions::conversion, kQuotesConverterTypeCount},
    };
};

// Turns typewriter quotes into typographic ones (smartQuotes), or typographic quotes back into
// typewriter ones. A recently added kind: its "new" flag is cleared by the options panel when it
// first shows such an action; new actions do not show the badge.
class TextActionQuotesConverter : public TextActionWithOptions<TextActionQuotesConverterOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::quotesConverter;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isQuotesConverterActionNew", true};

    TextActionQuotesConverter();

    // The kind's "new" flag (true until an options panel of the kind was shown).
    static bool isQuotesConverterActionNew() { return kNewBadge.isSet(); }
    // For the options panel, on the main thread, when it shows `shown`: clears the kind's flag and
    // the action's isNew.
    static void clearNewFlag(TextAction& shown);

    QString transform(const QString& text, const RunContext& context) override;
};

// Straight quotes to curly ones by their neighbours: "…" to “…”, '…' to ‘…’, apostrophes in words
// and before two-digit years to ’, a double quote after a digit to “ and an apostrophe after a
// digit to a prime (′). Linear in the text, whatever its quotes. The text unchanged when a step's
// matching ran out of its work or its backtracking memory, or would need more working memory than
// the limit: the step has then reached that limit.
QString smartQuotes(const QString& text, const RunContext& context);

// “ ” to " and ‘ ’ to '; a prime stays.
QString straightQuotes(const QString& text);

} // namespace quillery
