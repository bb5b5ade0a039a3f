#pragma once

#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionReadingTimeOptions {
    qint64 wordsPerMinute = 238;

    friend bool operator==(const TextActionReadingTimeOptions&, const TextActionReadingTimeOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"WordsPerMinute", &TextActionReadingTimeOptions::wordsPerMinute},
    };
};

// Replaces the text by the time it takes to read at wordsPerMinute: "30 seconds", or
// "2 minutes, 6 seconds" from one minute on. Words are counted as Text Statistics counts them;
// 0 words per minute counts as 1. A recently added kind: new actions show the "new" badge until
// the first run of any Reading Time Calculator action.
class TextActionReadingTime : public TextActionWithOptions<TextActionReadingTimeOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::readingTimeCalculator;

    // The kind's "new" badge (its key spelled so in stored settings).
    static constexpr NewBadge kNewBadge{u"isActionReadingTimetNew", true};

    TextActionReadingTime();

    // The kind's "new" flag (true until a Reading Time Calculator action first runs).
    static bool isActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;
};

// The reading time of wordCount words at wordsPerMinute, as the action writes it.
QString readingTimeText(qint64 wordCount, qint64 wordsPerMinute);

} // namespace quillery
