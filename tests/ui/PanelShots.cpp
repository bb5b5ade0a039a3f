// The tour's shots of the options panels, each open in its row of the workflow editor, with the
// Delete Lines menu open, a Find text that did not compile, the text generator's bounds open, the
// date symbols popup, Convert Case's word list, the AI panels with and without a key, the password hidden and revealed, and
// the Call Workflow menu open.

#include "ScreenshotTour.h"

#include "actions/ai/TextActionTextToSpeech.h"
#include "actions/characters/TextActionConvertCase.h"
#include "actions/characters/TextActionRemoveCharacters.h"
#include "actions/dates/TextActionAddDate.h"
#include "actions/dates/TextActionDateConverter.h"
#include "actions/encoding/TextActionEncryption.h"
#include "actions/insert/TextActionInsertText.h"
#include "actions/lines/TextActionBreakLines.h"
#include "actions/words/TextActionExtractText.h"
#include "actions/words/TextActionReplaceString.h"
#include "ui/components/SecretField.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/panels/characters/ConvertActionPanelView.h"
#include "ui/panels/dates/DateConverterHelpSheetView.h"
#include "ui/window/MainWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace quillery::tour {

namespace {

// The editor of a workflow whose one action of the kind is open, its options changed first.
template <typename Action = TextAction>
std::function<QImage(TourContext&)> panelShot(TextActionType kind, std::function<void(Action&)> change = {})
{
    // The returned shot builds a one-action workflow named after the kind, expands that action's
    // row, and applies change if one was given. It then opens the workflow in the editor and grabs
    // the window. change receives the action through an unchecked static_cast, so the Action type
    // given must be the class of the action workflowOf makes for kind. The lambda captures kind
    // and change by value, so it can run after panelShot returns.
    return [kind, change](TourContext& context) {
        TextActionSeqPtr workflow = workflowOf(displayName(kind), {kind});
        TextAction& action = *workflow->actionsArray().front();
        action.setShowDetails(true);
        if (change)
            change(static_cast<Action&>(action));
        // Options are changed before the editor opens, so the panel first appears with them
        // already set.
        EditorScreen screen = openEditor(context, workflow);
        return screen.window->grab().toImage();
    };
}

QImage deleteLinesMenu(TourContext& context)
{
    TextActionSeqPtr workflow = workflowOf(displayName(TextActionType::deleteRows), {TextActionType::deleteRows});
    EditorScreen screen = openEditor(context, workflow);
    // The Delete Lines type button carries a menu. grabWithMenu is given the window, that menu and
    // the button the menu belongs to.
    auto* button = screen.editor->findChild<QToolButton*>(QStringLiteral("DeleteLinesType"));
    return grabWithMenu(screen.window, button->menu(), button);
}

// The Text Generator's row with its bounds open.
QImage textGeneratorBounds(TourContext& context)
{
    TextActionSeqPtr workflow = workflowOf(displayName(TextActionType::textGenerator), {TextActionType::textGenerator});
    EditorScreen screen = openEditor(context, workflow);
    // The MoreOptions button is clicked and the manager settled before the grab, so the bounds
    // show open in the picture.
    screen.editor->findChild<QPushButton*>(QStringLiteral("MoreOptions"))->click();
    settle(*context.manager);
    return screen.window->grab().toImage();
}

// The Style Text row with its menu open: every entry in its own letters, none drawn as boxes.
QImage styleMenu(TourContext& context)
{
    const TextActionType kind = TextActionType::specialTransformations;
    TextActionSeqPtr workflow = workflowOf(displayName(kind), {kind});
    workflow->actionsArray().front()->setShowDetails(true);
    EditorScreen screen = openEditor(context, workflow);
    auto* picker = screen.editor->findChild<QComboBox*>(QStringLiteral("TransformationType"));
    // The combo's popup list is a window of its own, so grabbing the main window leaves it out. It
    // is grabbed separately and painted over the picture at its position mapped from the screen
    // into window coordinates.
    picker->showPopup();
    QApplication::processEvents();
    QWidget* popup = picker->view()->window();
    QImage picture = screen.window->grab().toImage();
    {
        const QPixmap drawn = popup->grab();
        QPainter painter(&picture);
        painter.drawPixmap(screen.window->mapFromGlobal(popup->pos()), drawn);
    }
    // The popup is hidden once its picture is taken.
    picker->hidePopup();
    return picture;
}

// The Date Converter's row with the symbols popup open, drawn where it stands over the window.
QImage dateSymbols(TourContext& context)
{
    TextActionSeqPtr workflow = workflowOf(displayName(TextActionType::dateConverter), {TextActionType::dateConverter});
    EditorScreen screen = openEditor(context, workflow);
    auto* help = screen.editor->findChild<QToolButton*>(QStringLiteral("DateFormatHelp"));
    // The help button opens the symbols sheet as a child of that button. It is looked up after
    // events are processed.
    help->click();
    QApplication::processEvents();
    auto* sheet = help->findChild<DateConverterHelpSheetView*>();
    QImage picture = screen.window->grab().toImage();
    const QPixmap drawn = sheet->grab();
    // The popup stays on the screen, which is larger than the shot's window: lifted into the picture
    // so that it shows whole, "Done" and all.
    QPoint at = screen.window->mapFromGlobal(sheet->pos());
    // Keeps the sheet's whole height inside the picture. For a 600-pixel picture and a 300-pixel
    // sheet standing at y 450, the upper bound is 300 and the sheet is drawn at 300. A sheet
    // taller than the picture gets a bound of 0 and is drawn at the top.
    at.setY(std::clamp(at.y(), 0, std::max(0, picture.height() - drawn.deviceIndependentSize().toSize().height())));
    drawFramed(picture, drawn, at);
    sheet->close();
    return picture;
}

// Convert Case's row under title case with the word-list sheet open over the window.
QImage caseWordList(TourContext& context)
{
    TextActionSeqPtr workflow = workflowOf(displayName(TextActionType::convertCase), {TextActionType::convertCase});
    auto& action = static_cast<TextActionConvertCase&>(*workflow->actionsArray().front());
    action.setShowDetails(true);
    // Title case is set before the editor opens. The dictionary button is then clicked and the
    // manager settled so the sheet is up before the grab.
    action.updateOptions([](auto& options) { options.caseType = ConvertCaseType::titleCase; });
    EditorScreen screen = openEditor(context, workflow);
    screen.editor->findChild<QToolButton*>(QStringLiteral("CapitalizationDictionary"))->click();
    settle(*context.manager);
    auto* panel = screen.editor->findChild<ConvertActionPanelView*>();
    // The panel or its sheet may be missing. The picture is taken either way, and only an existing
    // sheet is rejected to close it.
    QDialog* sheet = panel ? panel->sheet() : nullptr;
    QImage picture = grabWithDialog(screen.window, sheet);
    if (sheet)
        sheet->reject();
    return picture;
}

// The shot with an AI key stored.
std::function<QImage(TourContext&)> withKey(std::function<QImage(TourContext&)> shot)
{
    return [shot = std::move(shot)](TourContext& context) {
        // The key is stored in preferences before the wrapped shot builds its workflow and editor,
        // so the panel is built with a key present.
        context.manager->preferences().setApiKey(QStringLiteral("sk-tour"));
        return shot(context);
    };
}

QImage encryptionRevealed(TourContext& context)
{
    TextActionSeqPtr workflow = workflowOf(displayName(TextActionType::encryption), {TextActionType::encryption});
    static_cast<TextActionEncryption&>(*workflow->actionsArray().front()).updateOptions([](auto& options) {
        options.password = QStringLiteral("correct horse");
    });
    EditorScreen screen = openEditor(context, workflow);
    // The password is set through the options, and the Password field is switched to revealed only
    // after the editor opens. The shot therefore shows it in clear text, unlike panel-encryption,
    // which uses the same password.
    screen.editor->findChild<SecretField*>(QStringLiteral("Password"))->setRevealed(true);
    return screen.window->grab().toImage();
}

// The editor of a workflow that calls another, with the picker's list open below it.
QImage callWorkflowMenu(TourContext& context)
{
    TextActionSeqPtr workflow = workflowOf(displayName(TextActionType::useWorkflow), {TextActionType::useWorkflow});
    EditorScreen screen = openEditor(context, workflow);
    // The list starts with the workflow being edited, followed by four that each hold one Trim
    // Lines action. The names go through fromUtf8 so the non-ASCII one keeps its letters.
    SequenceList workflows{workflow};
    for (const char* name : {"Tidy Pasted Text", "clean quotes", "Äpfel", "Summarise"})
        workflows.push_back(workflowOf(QString::fromUtf8(name), {TextActionType::trimLines}));
    // The library and the selection are set after the editor opens. settle lets the picker take up
    // the new list before its popup opens.
    context.manager->library().setWorkflowsSeqArray(workflows);
    context.manager->setSelectedworkflowSeq(workflow);
    settle(*context.manager);
    auto* picker = screen.editor->findChild<QComboBox*>(QStringLiteral("WorkflowID"));
    picker->showPopup();
    QApplication::processEvents();
    QWidget* popup = picker->view()->window();
    QImage picture = screen.window->grab().toImage();
    // The popup is painted just below the picker, at its bottom-left corner mapped into window
    // coordinates.
    drawFramed(picture, popup->grab(), picker->mapTo(screen.window, QPoint(0, picker->height())));
    picker->hidePopup();
    return picture;
}

// Each entry pairs a shot name with the function that makes its picture. Registration happens
// while this namespace-scope constant is initialized; the flag itself is not read in this file.
const bool registered = registerTourShots({
    {QStringLiteral("panel-ai-conversion"), withKey(panelShot(TextActionType::chatGPT))},
    {QStringLiteral("panel-ai-conversion-no-key"), panelShot(TextActionType::chatGPT)},
    {QStringLiteral("panel-add-prefix"), panelShot(TextActionType::addPrefix)},
    {QStringLiteral("panel-add-suffix"), panelShot(TextActionType::addSuffix)},
    {QStringLiteral("panel-break-lines"),
     panelShot<TextActionBreakLines>(TextActionType::breakLines,
                                     [](auto& action) {
                                         action.updateOptions([](auto& options) {
                                             options.actionType = BreakLinesActionTypes::atMaxPosition;
                                         });
                                     })},
    {QStringLiteral("panel-convert-case"),
     panelShot<TextActionConvertCase>(TextActionType::convertCase,
                                      [](auto& action) {
                                          action.updateOptions([](auto& options) { options.caseType = ConvertCaseType::titleCase; });
                                      })},
    {QStringLiteral("panel-convert-case-word-list"), caseWordList},
    {QStringLiteral("panel-csv-to-markdown"), panelShot(TextActionType::csvToMarkdown)},
    {QStringLiteral("panel-date-converter"),
     panelShot<TextActionDateConverter>(TextActionType::dateConverter,
                                        [](auto& action) {
                                            action.updateOptions([](auto& options) {
                                                options.dateConverterType = DateConverterType::dateFormat;
                                            });
                                        })},
    {QStringLiteral("panel-date-converter-symbols"), dateSymbols},
    {QStringLiteral("panel-call-workflow-menu"), callWorkflowMenu},
    {QStringLiteral("panel-delete-characters"),
     panelShot<TextActionRemoveCharacters>(TextActionType::removeCharacters,
                                           [](auto& action) {
                                               action.updateOptions([](auto& options) {
                                                   options.removeCharactersType = RemoveCharactersType::lastCharacters;
                                               });
                                           })},
    {QStringLiteral("panel-delete-lines"), panelShot(TextActionType::deleteRows)},
    {QStringLiteral("panel-delete-lines-menu"), deleteLinesMenu},
    {QStringLiteral("panel-encoder"), panelShot(TextActionType::encodeDecode)},
    {QStringLiteral("panel-encryption"),
     panelShot<TextActionEncryption>(TextActionType::encryption,
                                     [](auto& action) {
                                         action.updateOptions([](auto& options) { options.password = QStringLiteral("correct horse"); });
                                     })},
    {QStringLiteral("panel-encryption-revealed"), encryptionRevealed},
    {QStringLiteral("panel-extract-text"),
     panelShot<TextActionExtractText>(TextActionType::extractText,
                                      [](auto& action) {
                                          // The pattern with an unclosed group is only stored;
                                          // nothing in this shot marks it invalid.
                                          action.updateOptions([](auto& options) { options.regex = QStringLiteral("(\\d+"); });
                                      })},
    {QStringLiteral("panel-filter-words"), panelShot(TextActionType::filterWords)},
    {QStringLiteral("panel-format-numbers"), panelShot(TextActionType::formatNumbers)},
    {QStringLiteral("panel-format-json-csv"), panelShot(TextActionType::JSONtoCSV)},
    {QStringLiteral("panel-format-yaml"), panelShot(TextActionType::yaml)},
    {QStringLiteral("panel-insert-date"),
     panelShot<TextActionAddDate>(TextActionType::addDate,
                                  [](auto& action) {
                                      action.updateOptions([](auto& options) {
                                          options.textPosition = AddTextPositionType::replaceText;
                                          options.insetBeforeAfterText = QStringLiteral("TODAY");
                                      });
                                  })},
    {QStringLiteral("panel-generate-image"), withKey(panelShot(TextActionType::generateImage))},
    {QStringLiteral("panel-generate-image-no-key"), panelShot(TextActionType::generateImage)},
    {QStringLiteral("panel-insert-text"),
     panelShot<TextActionInsertText>(TextActionType::incertText,
                                     [](auto& action) {
                                         action.updateOptions([](auto& options) {
                                             options.insertType = InsertTextType::afterText;
                                             options.insetText = QStringLiteral("— ");
                                             options.insetBeforeAfterText = QStringLiteral("Note:");
                                         });
                                     })},
    {QStringLiteral("panel-number-lines"), panelShot(TextActionType::numberLines)},
    {QStringLiteral("panel-quotes"), panelShot(TextActionType::quotesConverter)},
    {QStringLiteral("panel-reading-time"), panelShot(TextActionType::readingTimeCalculator)},
    {QStringLiteral("panel-remove-markdown"), panelShot(TextActionType::removeMarkdown)},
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
                                            // setNotValidRegEx marks the pattern invalid directly.
                                            // As the panel tests show, a stored pattern otherwise
                                            // turns red only after a run.
                                            action.setNotValidRegEx(true);
                                        })},
    {QStringLiteral("panel-shuffle-text"), panelShot(TextActionType::shuffle)},
    {QStringLiteral("panel-sort-lines"), panelShot(TextActionType::reorderLines)},
    {QStringLiteral("panel-style-text"), panelShot(TextActionType::specialTransformations)},
    {QStringLiteral("panel-style-text-menu"), styleMenu},
    {QStringLiteral("panel-text-generator"), textGeneratorBounds},
    {QStringLiteral("panel-text-to-speech"),
     withKey(panelShot<TextActionTextToSpeech>(TextActionType::textToSpeech,
                                               [](auto& action) {
                                                   // withKey wraps the whole panelShot, so the key is
                                                   // stored before the workflow with the changed voice
                                                   // and speed is built.
                                                   action.updateOptions([](auto& options) {
                                                       options.voice = AudioSpeechVoiceType::nova;
                                                       options.speed = 0.7f;
                                                   });
                                               }))},
    {QStringLiteral("panel-text-to-speech-no-key"), panelShot(TextActionType::textToSpeech)},
    {QStringLiteral("panel-trim-lines"), panelShot(TextActionType::trimLines)},
});

} // namespace

} // namespace quillery::tour
