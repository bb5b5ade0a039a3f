#pragma once

#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

namespace quillery {

// Where Insert Date puts the date.
enum class AddTextPositionType : int {
    atFirstLine = 0, // a new first line
    atLastLine = 1,  // a new last line
    atPosition = 2,  // inside every line, before its `position`th character
    beforeText = 3,  // before every occurrence of the search text
    afterText = 4,   // after every occurrence
    replaceText = 5, // in place of every occurrence
};
inline constexpr int kAddTextPositionTypeCount = 6;

struct TextActionAddDateOptions {
    QString format = QStringLiteral("MM/dd/yyyy");
    qint64 position = 1; // 1-based, in user-perceived characters
    QString insetBeforeAfterText{};
    AddTextPositionType textPosition = AddTextPositionType::atFirstLine;

    friend bool operator==(const TextActionAddDateOptions&, const TextActionAddDateOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Format", &TextActionAddDateOptions::format},
        OptionField{u"Position", &TextActionAddDateOptions::position},
        OptionField{u"InsetBeforeAfterText", &TextActionAddDateOptions::insetBeforeAfterText},
        OptionField{u"InsertPosition", &TextActionAddDateOptions::textPosition, kAddTextPositionTypeCount},
    };
};

// Writes the run's current date and time with `format` (locale and time zone of the run) into
// the text: as a first or last line, at a character position of every line (a position past the
// end puts it at the end, one below 1 at the start), or before, after or in place of every
// occurrence of a text (case-sensitive, no overlaps; an empty search text finds nothing). A format
// ICU rejects leaves the text unchanged. A recently added kind: while its "new" flag holds, new
// actions show the badge; the first run clears it.
class TextActionAddDate : public TextActionWithOptions<TextActionAddDateOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::addDate;

    // The kind's "new" badge.
    static constexpr NewBadge kNewBadge{u"isAddDateActionNew", true};

    TextActionAddDate();

    static bool isActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
