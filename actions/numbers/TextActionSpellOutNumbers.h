#pragma once

#include "engine/TextAction.h"

#include <unicode/locid.h>

namespace quillery {

// Writes every number of the text out in words in the run's language ("42" → "forty-two").
// Only whole integers and plain floating-point numbers are numbers here: "1,5" and "3rd" stay.
// No options.
class TextActionSpellOutNumbers : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::spellOutNumbers;

    TextActionSpellOutNumbers();

    QString transform(const QString& text, const RunContext& context) override;

    // What one token holding a digit becomes.
    static QString spelledToken(QStringView token, const icu::Locale& locale);
};

} // namespace quillery
