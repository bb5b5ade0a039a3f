#pragma once

#include "engine/TextAction.h"

namespace quillery {

// The lines of text (split at "\n") with the empty ones dropped and the rest joined without
// separator: every line feed goes, a "\r" stays.
QString removeLineBreaks(const QString& text);

// Joins the non-empty lines without separator. No options.
class TextActionRemoveLineBreaks : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeLineBreaks;

    TextActionRemoveLineBreaks();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
