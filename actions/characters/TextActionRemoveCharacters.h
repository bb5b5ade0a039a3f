#pragma once

#include "engine/TextActionWithOptions.h"

#include <array>

namespace quillery {

// The rules of Delete Characters. Stored as the raw value.
enum class RemoveCharactersType : int {
    deleteCharacters = 0,            // every code point listed in charactersForDelete
    removeNonAlphanumeric = 1,       // all but letters, marks, numbers, blanks and line breaks
    removeNumeric = 2,               // ASCII digits
    removeNonNumeric = 3,            // per line, all but ASCII digits
    removeTabs = 4,
    removeSpaces = 5,                // U+0020 only
    removeEmojis = 6,
    deleteAfterPosition = 7,         // per line, all after the first `position` characters
    deleteBeforePosition = 8,        // per line, the first `position` characters
    deleteAfterText = 9,             // per line, all after the first afterBeforeText
    deleteBeforeText = 10,           // per line, all before the first afterBeforeText
    lastCharacters = 11,             // per line, the last `position` characters
    nonASCII = 12,
    invisibleUnicodeCharacters = 13,
};

inline constexpr int kRemoveCharactersTypeCount = 14;

// All rules in raw-value order.
const std::array<RemoveCharactersType, kRemoveCharactersTypeCount>& allRemoveCharactersTypes();

// The label of a rule in the options panel, for example "characters after position".
QString displayName(RemoveCharactersType type);

struct TextActionRemoveCharactersOptions {
    RemoveCharactersType removeCharactersType = RemoveCharactersType::deleteCharacters;
    QString charactersForDelete;
    QString afterBeforeText;
    qint64 position = 10;  // a count of characters; a negative stored value acts as 0

    friend bool operator==(const TextActionRemoveCharactersOptions&, const TextActionRemoveCharactersOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"RemoveCharactersType", &TextActionRemoveCharactersOptions::removeCharactersType,
                    kRemoveCharactersTypeCount},
        OptionField{u"CharactersForDelete", &TextActionRemoveCharactersOptions::charactersForDelete},
        OptionField{u"AfterBeforeText", &TextActionRemoveCharactersOptions::afterBeforeText},
        OptionField{u"Position", &TextActionRemoveCharactersOptions::position},
    };
};

// Deletes characters by one of the rules above. "Characters" of the per-line position rules are
// grapheme clusters; the listed, ASCII, emoji and invisible rules work on code points, so they also
// take apart sequences such as emoji joined by U+200D.
class TextActionRemoveCharacters : public TextActionWithOptions<TextActionRemoveCharactersOptions> {
public:
    static constexpr TextActionType kind = TextActionType::removeCharacters;

    TextActionRemoveCharacters();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
