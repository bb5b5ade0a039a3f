#pragma once

#include "base/Limits.h"
#include "engine/TextActionWithOptions.h"

namespace quillery {

// What Remove Duplicates compares. Stored as the raw value.
enum class RemoveDuplicatesType : int {
    duplicatesLines = 0, // repeated lines are removed
    duplicatesWords = 1, // repeated words are removed
};

inline constexpr int kRemoveDuplicatesTypeCount = 2;

struct TextActionRemoveDuplicatesOptions {
    RemoveDuplicatesType duplicatesType = RemoveDuplicatesType::duplicatesLines;

    friend bool operator==(const TextActionRemoveDuplicatesOptions&, const TextActionRemoveDuplicatesOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"DuplicatesType", &TextActionRemoveDuplicatesOptions::duplicatesType, kRemoveDuplicatesTypeCount},
    };
};

// Keeps the first occurrence of every line, or of every word, and removes later repetitions.
// Lines and words are equal when canonically equivalent; case and blanks count.
class TextActionRemoveDuplicates : public TextActionWithOptions<TextActionRemoveDuplicatesOptions> {
public:
    static constexpr TextActionType kind = TextActionType::removeDuplicates;

    TextActionRemoveDuplicates();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;

    // A repeated line goes with its line break. The separator of a kept line depends on the output
    // being non-empty, so empty lines before the first non-empty one leave nothing behind.
    // When the keys of the lines or words seen would take more than memoryLimit bytes, the text
    // comes back unchanged and the step has reached the working-memory limit.
    static QString removeDuplicateLines(QString&& text, const RunContext& context,
                                        qint64 memoryLimit = kWorkingMemoryLimit);

    // A repeated word goes together with the blanks and line breaks just before it; a new word
    // keeps them. The separators after the last word stay.
    static QString removeDuplicateWords(const QString& text, const RunContext& context,
                                        qint64 memoryLimit = kWorkingMemoryLimit);
};

} // namespace quillery
