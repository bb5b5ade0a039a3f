#include "actions/lines/TextActionRemoveEmptyLines.h"

#include "text/CharacterSets.h"
#include "text/Lines.h"

namespace quillery {

namespace {

const QString kOnlyDoubleEmptyLinesKey = QStringLiteral("OnlyDoubleEmptyLines");
const QString kTrimLinesBeforeApplyKey = QStringLiteral("TrimLinesBeforeApply");

} // namespace

TextActionRemoveEmptyLines::TextActionRemoveEmptyLines()
    : TextActionWithOptions(TextActionType::removeEmptyLines, displayName(TextActionType::removeEmptyLines))
{
}

std::shared_ptr<TextAction> TextActionRemoveEmptyLines::fromDictionary(const Dictionary& dictionary)
{
    auto action = std::make_shared<TextActionRemoveEmptyLines>();
    action->updateOptions([&](TextActionRemoveEmptyLinesOptions& options) {
        options.onlyDoubleEmptyLines = boolValue(dictionary, kOnlyDoubleEmptyLinesKey).value_or(options.onlyDoubleEmptyLines);
        options.trimLinesBeforeApply = boolValue(dictionary, kTrimLinesBeforeApplyKey).value_or(options.trimLinesBeforeApply);
    });
    return action;
}

Dictionary TextActionRemoveEmptyLines::toDictionary() const
{
    Dictionary dictionary = TextAction::toDictionary();
    const TextActionRemoveEmptyLinesOptions current = options();
    dictionary.insert_or_assign(kOnlyDoubleEmptyLinesKey, current.onlyDoubleEmptyLines);
    dictionary.insert_or_assign(kTrimLinesBeforeApplyKey, current.trimLinesBeforeApply);
    return dictionary;
}

QString TextActionRemoveEmptyLines::transform(const QString& text, const RunContext&)
{
    const TextActionRemoveEmptyLinesOptions current = options();
    LineJoiner result(text.size());
    bool previousWasEmpty = false;
    forEachLine(text, [&](QStringView line) {
        if (current.trimLinesBeforeApply)
            line = trimWhitespacesAndNewlines(line);
        if (line.isEmpty() && (!current.onlyDoubleEmptyLines || previousWasEmpty)) {
            previousWasEmpty = true;
            return;
        }
        result.append(line);
        previousWasEmpty = line.isEmpty();
    });
    return result.take();
}

} // namespace quillery
