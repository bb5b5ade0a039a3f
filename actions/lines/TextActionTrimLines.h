#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionTrimLinesOptions {
    bool leftSide = true;
    bool rightSide = true;

    friend bool operator==(const TextActionTrimLinesOptions&, const TextActionTrimLinesOptions&) = default;
};

// Trims every line; the number of lines never changes.
//   - both sides: blanks and line breaks (isWhitespaceOrNewline) off both ends;
//   - left only: leading blank characters, whole characters as a reader sees them (a blank
//     carrying a combining mark is not blank); a line of nothing but blanks stays as it is;
//   - right only: trailing "\s" characters of the regex engine (isRegexWhitespace), so a line of
//     blanks becomes empty.
class TextActionTrimLines : public TextActionWithOptions<TextActionTrimLinesOptions> {
public:
    TextActionTrimLines();

    static std::shared_ptr<TextAction> fromDictionary(const Dictionary& dictionary);

    QString transform(const QString& text, const RunContext& context) override;
    Dictionary toDictionary() const override;
};

} // namespace quillery
