#pragma once

#include "base/Limits.h"
#include "engine/TextAction.h"

namespace quillery {

// Replaces the text by a report: its characters (user-perceived), lines, words and distinct words,
// and a table of how often each lower-cased word occurs, most frequent first, words of equal count
// in the order they first occur. No options.
class TextActionStats : public TextAction {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::stats;

    TextActionStats();

    QString transform(const QString& text, const RunContext& context) override;

    // The report; when the distinct words would take more than memoryLimit bytes, the text
    // unchanged, and the step has reached the working-memory limit.
    static QString report(const QString& text, const RunContext& context, qint64 memoryLimit = kWorkingMemoryLimit);
};

} // namespace quillery
