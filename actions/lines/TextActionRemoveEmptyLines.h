#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionRemoveEmptyLinesOptions {
    bool onlyDoubleEmptyLines = false;  // keep the first empty line of each run of them
    bool trimLinesBeforeApply = true;   // trim blanks and line breaks off every line first

    friend bool operator==(const TextActionRemoveEmptyLinesOptions&, const TextActionRemoveEmptyLinesOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"OnlyDoubleEmptyLines", &TextActionRemoveEmptyLinesOptions::onlyDoubleEmptyLines},
        OptionField{u"TrimLinesBeforeApply", &TextActionRemoveEmptyLinesOptions::trimLinesBeforeApply},
    };
};

// Removes empty lines (or only the repeated ones). With trimming on, lines of blanks count as
// empty and every kept line comes out trimmed.
class TextActionRemoveEmptyLines : public TextActionWithOptions<TextActionRemoveEmptyLinesOptions> {
public:
    static constexpr TextActionType kind = TextActionType::removeEmptyLines;

    TextActionRemoveEmptyLines();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;
};

} // namespace quillery
