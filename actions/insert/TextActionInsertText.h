#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

// Where Insert Text puts its text. Stored as the raw value.
enum class InsertTextType : int {
    atFirstLine = 0,         // as a new line before the input
    atLastLine = 1,          // as a new line after the input
    atPosition = 2,          // into every line, before the character at `position`
    beforeEveryWord = 3,     // in front of every word of every line
    afterEveryWord = 4,      // behind every word of every line
    beforeText = 5,          // in front of every occurrence of insetBeforeAfterText
    afterText = 6,           // behind every occurrence of insetBeforeAfterText
    afterEveryCharacter = 7, // behind every character of the input
};

inline constexpr int kInsertTextTypeCount = 8;

struct TextActionInsertTextOptions {
    InsertTextType insertType = InsertTextType::atFirstLine;
    QString insetText;            // the text that is inserted
    QString insetBeforeAfterText; // the search text of beforeText and afterText
    qint64 position = 10;         // 1-based character position of atPosition

    friend bool operator==(const TextActionInsertTextOptions&, const TextActionInsertTextOptions&) = default;

    // The stored keys are spelled "Inset".
    static constexpr std::tuple fields{
        OptionField{u"InsertType", &TextActionInsertTextOptions::insertType, kInsertTextTypeCount},
        OptionField{u"InsetText", &TextActionInsertTextOptions::insetText},
        OptionField{u"InsetBeforeAfterText", &TextActionInsertTextOptions::insetBeforeAfterText},
        OptionField{u"Position", &TextActionInsertTextOptions::position},
    };
};

// Inserts one fixed text: as a first or last line, at a character position of every line (a
// position below 1 means the start, one past the end the end), around every blank-separated word,
// around every occurrence of a search text (whole characters, canonically equivalent,
// case-sensitive, without overlap) or after every character. Characters are user-perceived
// characters.
class TextActionInsertText : public TextActionWithOptions<TextActionInsertTextOptions> {
public:
    static constexpr TextActionType kind = TextActionType::incertText;

    TextActionInsertText();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
