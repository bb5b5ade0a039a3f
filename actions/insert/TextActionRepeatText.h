#pragma once

#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

namespace quillery {

struct TextActionRepeatTextOptions {
    qint64 repetitionsNumber = 10;             // copies in all; fewer than 1 leaves the input
    QString delimiter = QStringLiteral("\\n"); // as typed: "\n" and "\t" are resolved by the run

    friend bool operator==(const TextActionRepeatTextOptions&, const TextActionRepeatTextOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"RepetitionsNumber", &TextActionRepeatTextOptions::repetitionsNumber},
        OptionField{u"Delimiter", &TextActionRepeatTextOptions::delimiter},
    };
};

// Writes the whole input repetitionsNumber times with the delimiter between the copies. In the
// delimiter every typed backslash-n becomes a line feed, then every backslash-t a tab. A recently
// added kind: its "new" badge shows until the first run of any Repeat Text action.
class TextActionRepeatText : public TextActionWithOptions<TextActionRepeatTextOptions> {
public:
    static constexpr TextActionType kind = TextActionType::repeatText;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isActionRepeatTextNew", true};

    TextActionRepeatText();

    // The kind's "new" flag (true until a Repeat Text action first runs).
    static bool isActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
