#pragma once

#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

#include <unicode/locid.h>

namespace quillery {

// A separator choice; its text is "" (none), "." (point) or "," (comma).
enum class NumberFormatSeparator : int { none = 0, point = 1, comma = 2 };
inline constexpr int kNumberFormatSeparatorCount = 3;

struct TextActionFormatNumbersOptions {
    NumberFormatSeparator decimalSeparator = NumberFormatSeparator::point;
    NumberFormatSeparator groupingSeparator = NumberFormatSeparator::comma;
    qint64 minimumFractionDigits = 0;
    qint64 maximumFractionDigits = 3;
    QString numberPrefix{};
    QString numberSuffix{};

    friend bool operator==(const TextActionFormatNumbersOptions&, const TextActionFormatNumbersOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"MinimumFractionDigits", &TextActionFormatNumbersOptions::minimumFractionDigits},
        OptionField{u"MaximumFractionDigits", &TextActionFormatNumbersOptions::maximumFractionDigits},
        OptionField{u"NumberPrefix", &TextActionFormatNumbersOptions::numberPrefix},
        OptionField{u"NumberSuffix", &TextActionFormatNumbersOptions::numberSuffix},
        OptionField{u"DecimalSeparator", &TextActionFormatNumbersOptions::decimalSeparator,
                    kNumberFormatSeparatorCount},
        OptionField{u"GroupingSeparator", &TextActionFormatNumbersOptions::groupingSeparator,
                    kNumberFormatSeparatorCount},
    };
};

// Rewrites every number of the text with the chosen separators and fraction digits (surplus
// digits cut off, towards zero) in the locale's grouping, between a prefix and a suffix. A token
// that holds digits but is no number keeps its text, still between prefix and suffix; "1,5" and
// "1,234" read as decimal commas, a comma that occurs twice or before a point as grouping.
// A recently added kind: its "new" flag clears at the first run (new actions do not show it).
class TextActionFormatNumbers : public TextActionWithOptions<TextActionFormatNumbersOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::formatNumbers;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isTextActionFormatNumbersNew", true};

    TextActionFormatNumbers();

    static bool isTextActionFormatNumbersNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;

    // What one token holding a digit becomes, prefix and suffix included.
    static QString formattedToken(QStringView token, const TextActionFormatNumbersOptions& options,
                                  const icu::Locale& locale);
};

} // namespace quillery
