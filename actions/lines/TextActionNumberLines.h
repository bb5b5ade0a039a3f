#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

// Where Number Lines puts the label. Stored as the raw value.
enum class NumberLinePositionType : int {
    addNumberOnStart = 0, // label before the line
    addNumberOnEnd = 1,   // label after the line
};

inline constexpr int kNumberLinePositionTypeCount = 2;

struct TextActionNumberLinesOptions {
    qint64 numberOfDigits = 1; // minimum width of a decimal number; negative: blanks after it
    qint64 startValue = 1;
    qint64 stepValue = 1;      // may be zero or negative
    NumberLinePositionType numberPositionType = NumberLinePositionType::addNumberOnStart;
    QString numberPrefix;
    QString numberSuffix = QStringLiteral(". ");
    bool romanNumerals = false;
    bool ignoreEmptyLines = false; // lines of blanks get no number

    friend bool operator==(const TextActionNumberLinesOptions&, const TextActionNumberLinesOptions&) = default;

    // Stored workflows without a suffix were made when the suffix defaulted to an underscore.
    static constexpr std::tuple fields{
        OptionField{u"NumberOfDigits", &TextActionNumberLinesOptions::numberOfDigits},
        OptionField{u"StartValue", &TextActionNumberLinesOptions::startValue},
        OptionField{u"StepValue", &TextActionNumberLinesOptions::stepValue},
        OptionField{u"NumberLinePositionType", &TextActionNumberLinesOptions::numberPositionType,
                    kNumberLinePositionTypeCount},
        OptionField{u"NumberPrefix", &TextActionNumberLinesOptions::numberPrefix},
        OptionField{u"NumberSuffix", &TextActionNumberLinesOptions::numberSuffix}.whenMissing(u"_"),
        OptionField{u"RomanNumerals", &TextActionNumberLinesOptions::romanNumerals},
        OptionField{u"IgnoreEmptyLines", &TextActionNumberLinesOptions::ignoreEmptyLines},
    };
};

// Puts a running number with a literal prefix and suffix at the start or the end of every line.
// The counter starts at startValue and moves by stepValue after each numbered line, stopping at
// the limits of a 64-bit integer rather than wrapping.
//
// Decimal numbers take a minus sign when negative and zeros after the sign up to a width of
// numberOfDigits (2 or more); a negative numberOfDigits appends blanks up to its magnitude instead.
// Roman numerals ignore the width and give "" for 0 and below and "??" above 3999.
class TextActionNumberLines : public TextActionWithOptions<TextActionNumberLinesOptions> {
public:
    static constexpr TextActionType kind = TextActionType::numberLines;

    TextActionNumberLines();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;
};

} // namespace quillery
