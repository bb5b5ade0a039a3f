#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

// Where Break Lines puts its line breaks. Stored as the raw value.
enum class BreakLinesActionTypes : int {
    afterEveryWord = 0,     // one word per line, blanks and punctuation dropped
    afterEverySentence = 1, // one sentence per line, the terminators dropped
    afterChar = 2,          // after every occurrence of characterForBreak
    beforeChar = 3,         // before every occurrence of characterForBreak
    afterEveryChar = 4,     // after every character that is not a line break
    atMaxPosition = 5,      // every `position` characters of each line
};

inline constexpr int kBreakLinesActionTypesCount = 6;

struct TextActionBreakLinesOptions {
    BreakLinesActionTypes actionType = BreakLinesActionTypes::afterEveryWord;
    QString characterForBreak; // any text, not only one character
    qint64 position = 15;      // characters per line

    friend bool operator==(const TextActionBreakLinesOptions&, const TextActionBreakLinesOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"ActionType", &TextActionBreakLinesOptions::actionType, kBreakLinesActionTypesCount},
        OptionField{u"CharacterForBreak", &TextActionBreakLinesOptions::characterForBreak},
        OptionField{u"Position", &TextActionBreakLinesOptions::position},
    };
};

// Inserts line breaks: one word or one sentence per line, around every occurrence of a text,
// after every character, or a hard break every `position` characters of each line. Characters
// are user-perceived characters; a position of 0 or less leaves the lines unchanged.
class TextActionBreakLines : public TextActionWithOptions<TextActionBreakLinesOptions> {
public:
    static constexpr TextActionType kind = TextActionType::breakLines;

    TextActionBreakLines();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;
};

} // namespace quillery
