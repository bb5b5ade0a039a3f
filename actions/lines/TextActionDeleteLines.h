#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

// Which lines Delete Lines deletes. Stored as the raw value.
enum class DeleteLinesType : int {
    containingText = 0,      // the line contains checkText
    startingWithText = 1,    // the line starts with checkText
    notContainingText = 2,
    notStartingWithText = 3,
    afterLineNumber = 4,     // all but the first lineNumber lines
    firstLineNumber = 5,     // the first lineNumber lines
    lastNumberLines = 6,     // the last lineNumber lines
};

inline constexpr int kDeleteLinesTypeCount = 7;

struct TextActionDeleteLinesOptions {
    DeleteLinesType deleteLinesType = DeleteLinesType::containingText;
    QString checkText;      // for the four text tests
    qint64 lineNumber = 1;  // for the three positions

    friend bool operator==(const TextActionDeleteLinesOptions&, const TextActionDeleteLinesOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"DeleteLinesType", &TextActionDeleteLinesOptions::deleteLinesType, kDeleteLinesTypeCount},
        OptionField{u"CheckText", &TextActionDeleteLinesOptions::checkText},
        OptionField{u"LineNumber", &TextActionDeleteLinesOptions::lineNumber},
    };
};

// Deletes whole lines chosen by a text test or by position. The text tests compare characters as
// a reader sees them (canonically equivalent, case-sensitive); an empty text is contained in no
// line but is a prefix of every line.
class TextActionDeleteLines : public TextActionWithOptions<TextActionDeleteLinesOptions> {
public:
    static constexpr TextActionType kind = TextActionType::deleteRows;

    TextActionDeleteLines();

    QString transform(const QString& text, const RunContext& context) override;
    QString transformTaking(QString&& text, const RunContext& context) override;
};

} // namespace quillery
