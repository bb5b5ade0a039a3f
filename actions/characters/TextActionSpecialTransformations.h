#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

enum class SpecialTransformationsType : int {
    unstyle = 0,
    circleLetters = 1,
    circleLettersFilled = 2,
    squareLetters = 3,
    squareLettersFilled = 4,
    bold = 5,
    italic = 6,
    boldItalic = 7,
    upsideDown = 8,
    monospace = 9,
    cursive = 10,
    gothic = 11,
    fullwidth = 12,
};
inline constexpr int kSpecialTransformationsTypeCount = 13;

// The label the options panel shows for a style, mostly written in that style.
QString displayName(SpecialTransformationsType type);

struct TextActionSpecialTransformationsOptions {
    SpecialTransformationsType transformationType = SpecialTransformationsType::circleLetters;

    friend bool operator==(const TextActionSpecialTransformationsOptions&,
                           const TextActionSpecialTransformationsOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"TransformationType", &TextActionSpecialTransformationsOptions::transformationType,
                    kSpecialTransformationsTypeCount},
    };
};

// Writes the digits, the basic Latin letters and "?!&,_." in look-alike Unicode letters (circled,
// squared, mathematical bold, upside down, ...), or maps such letters back to plain ones
// (unstyle). Only a user-perceived character made of exactly one mapped code point changes: an
// "e" carrying a combining accent or a keycap "1" stays as it is. Upside-down text keeps its order.
class TextActionSpecialTransformations : public TextActionWithOptions<TextActionSpecialTransformationsOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::specialTransformations;

    TextActionSpecialTransformations();

    QString transform(const QString& text, const RunContext& context) override;
};

// The text in the given style (unstyle: back to plain letters). Past the run's output limit the text
// comes back unchanged and the step has reached the limit.
QString styledText(const QString& text, SpecialTransformationsType type, const RunContext& context);

} // namespace quillery
