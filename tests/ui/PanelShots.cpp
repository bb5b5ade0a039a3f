// The tour's shots of the options panels, each open in its row of the workflow editor, with the
// Delete Lines menu open and a Find text that did not compile.

#include "ScreenshotTour.h"

#include "actions/characters/TextActionRemoveCharacters.h"
#include "actions/lines/TextActionBreakLines.h"
#include "actions/words/TextActionExtractText.h"
#include "actions/words/TextActionReplaceString.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/window/MainWindow.h"

#include <QMenu>
#include <QToolButton>

namespace quillery::tour {

namespace {

// The editor of a workflow whose one action of the kind is open, its options changed first.
template <typename Action = TextAction>
std::function<QImage(TourContext&)> panelShot(TextActionType kind, std::function<void(Action&)> change = {})
{
    return [kind, change](TourContext& context) {
        TextActionSeqPtr workflow = workflowOf(displayName(kind), {kind});
        TextAction& action = *workflow->actionsArray().front();
        action.setShowDetails(true);
        if (change)
            change(static_cast<Action&>(action));
        EditorScreen screen = openEditor(context, workflow);
        return screen.window->grab().toImage();
    };
}

QImage deleteLinesMenu(TourContext& context)
{
    TextActionSeqPtr workflow = workflowOf(displayName(TextActionType::deleteRows), {TextActionType::deleteRows});
    EditorScreen screen = openEditor(context, workflow);
    auto* button = screen.editor->findChild<QToolButton*>(QStringLiteral("DeleteLinesType"));
    return grabWithMenu(screen.window, button->menu(), button);
}

const bool registered = registerTourShots({
    {QStringLiteral("panel-break-lines"),
     panelShot<TextActionBreakLines>(TextActionType::breakLines,
                                     [](auto& action) {
                                         action.updateOptions([](auto& options) {
                                             options.actionType = BreakLinesActionTypes::atMaxPosition;
                                         });
                                     })},
    {QStringLiteral("panel-delete-characters"),
     panelShot<TextActionRemoveCharacters>(TextActionType::removeCharacters,
                                           [](auto& action) {
                                               action.updateOptions([](auto& options) {
                                                   options.removeCharactersType = RemoveCharactersType::lastCharacters;
                                               });
                                           })},
    {QStringLiteral("panel-delete-lines"), panelShot(TextActionType::deleteRows)},
    {QStringLiteral("panel-delete-lines-menu"), deleteLinesMenu},
    {QStringLiteral("panel-extract-text"),
     panelShot<TextActionExtractText>(TextActionType::extractText,
                                      [](auto& action) {
                                          action.updateOptions([](auto& options) { options.regex = QStringLiteral("(\\d+"); });
                                      })},
    {QStringLiteral("panel-filter-words"), panelShot(TextActionType::filterWords)},
    {QStringLiteral("panel-number-lines"), panelShot(TextActionType::numberLines)},
    {QStringLiteral("panel-remove-duplicates"), panelShot(TextActionType::removeDuplicates)},
    {QStringLiteral("panel-remove-empty-lines"), panelShot(TextActionType::removeEmptyLines)},
    {QStringLiteral("panel-repeat-text"), panelShot(TextActionType::repeatText)},
    {QStringLiteral("panel-replace-text"),
     panelShot<TextActionReplaceString>(TextActionType::replaceString,
                                        [](auto& action) {
                                            action.updateOptions([](auto& options) {
                                                options.replaceString = QStringLiteral("colour");
                                                options.withString = QStringLiteral("color");
                                            });
                                        })},
    {QStringLiteral("panel-replace-text-invalid"),
     panelShot<TextActionReplaceString>(TextActionType::replaceString,
                                        [](auto& action) {
                                            action.updateOptions([](auto& options) {
                                                options.replaceString = QStringLiteral("(colou?r");
                                                options.isRegEx = true;
                                            });
                                            action.setNotValidRegEx(true);
                                        })},
    {QStringLiteral("panel-trim-lines"), panelShot(TextActionType::trimLines)},
});

} // namespace

} // namespace quillery::tour
