#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

// Which words go.
enum class FilterWordsType : int {
    containingText = 0,      // words that contain the check text
    startingWithText = 1,    // words that start with it
    notContainingText = 2,   // words that do not contain it
    notStartingWithText = 3, // words that do not start with it
};
inline constexpr int kFilterWordsTypeCount = 4;

struct TextActionFilterWordsOptions {
    FilterWordsType filterWordsType = FilterWordsType::containingText;
    QString checkText;

    friend bool operator==(const TextActionFilterWordsOptions&, const TextActionFilterWordsOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"CheckText", &TextActionFilterWordsOptions::checkText},
        OptionField{u"FilterWordsType", &TextActionFilterWordsOptions::filterWordsType, kFilterWordsTypeCount},
    };
};

// Deletes, line by line, the words (split at blanks and line breaks) that pass a test against the
// check text, case-sensitively, canonically equivalent characters being equal. A deleted word goes
// together with the separators in front of it; line breaks and the separators after a line's last
// word stay. An empty check text is contained in no word and starts every word.
class TextActionFilterWords : public TextActionWithOptions<TextActionFilterWordsOptions> {
public:
    static constexpr TextActionType kind = TextActionType::filterWords;

    TextActionFilterWords();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
