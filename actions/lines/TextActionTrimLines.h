#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionTrimLinesOptions {
    bool leftSide = true;
    bool rightSide = true;

    friend bool operator==(const TextActionTrimLinesOptions&, const TextActionTrimLinesOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"LeftSide", &TextActionTrimLinesOptions::leftSide},
        OptionField{u"RightSide", &TextActionTrimLinesOptions::rightSide},
    };
};

// Trims every line; the number of lines never changes.
//   - both sides: blanks and line breaks (isWhitespaceOrNewline) off both ends;
//   - left only: leading blank characters, whole characters as a reader sees them (a blank
//     carrying a combining mark is not blank); a line of nothing but blanks stays as it is;
//   - right only: trailing "\s" characters of the regex engine (isRegexWhitespace), so a line of
//     blanks becomes empty.
class TextActionTrimLines : public TextActionWithOptions<TextActionTrimLinesOptions> {
public:
    static constexpr TextActionType kind = TextActionType::trimLines;

    TextActionTrimLines();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;
};

} // namespace quillery
