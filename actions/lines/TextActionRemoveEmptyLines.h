#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionRemoveEmptyLinesOptions {
    bool onlyDoubleEmptyLines = false;  // keep the first empty line of each run of them
    bool trimLinesBeforeApply = true;   // trim blanks and line breaks off every line first

    friend bool operator==(const TextActionRemoveEmptyLinesOptions&, const TextActionRemoveEmptyLinesOptions&) = default;
};

// Removes empty lines (or only the repeated ones). With trimming on, lines of blanks count as
// empty and every kept line comes out trimmed.
class TextActionRemoveEmptyLines : public TextActionWithOptions<TextActionRemoveEmptyLinesOptions> {
public:
    TextActionRemoveEmptyLines();

    static std::shared_ptr<TextAction> fromDictionary(const Dictionary& dictionary);

    QString transform(const QString& text, const RunContext& context) override;
    Dictionary toDictionary() const override;
};

} // namespace quillery
