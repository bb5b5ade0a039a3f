#pragma once

#include "engine/TextAction.h"

namespace quillery {

// text with every run of two or more spaces (U+0020 only) shrunk to one space. Tabs, no-break
// spaces and the other blanks are left alone and break runs.
QString collapseSpaceRuns(const QString& text);

// Shrinks runs of spaces to one. No options.
class TextActionRemoveMultipleSpaces : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeMultipleSpaces;

    TextActionRemoveMultipleSpaces();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
