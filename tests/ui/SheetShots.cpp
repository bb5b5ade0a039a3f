// The tour's shots of the sheets and pickers: the full-screen result, the workflow options with a
// valid and an invalid pattern, the paged symbol picker and the symbol picker, first page and
// searched.

#include "ScreenshotTour.h"

#include "engine/ActionFactory.h"
#include "ui/main/BaseView.h"
#include "ui/pickers/SFSearchBar.h"
#include "ui/pickers/SymbolPicker.h"
#include "ui/pickers/SymbolsPicker.h"
#include "ui/sheets/ResultFullScreenView.h"
#include "ui/sheets/WorkflowOptionsView.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>

namespace quillery::tour {

namespace {

// Builds a shown main window with a BaseView root that deletes itself on close. Its height is
// width × 720 / 1100 but at least 480: width 1100 gives 720, width 500 gives 454 and so 480.
MainWindow* mainWindow(TourContext& context)
{
    auto* window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(context.width, std::max(480, context.width * 720 / 1100));
    window->setRoot(new BaseView(context.manager->screenContext()));
    window->show();
    settle(*context.manager);
    return window;
}

TextActionSeqPtr savedWorkflow(TourContext& context)
{
    // One editable two-step workflow, made the library's only entry, selected, and given input
    // text, so the screens have content to draw.
    auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Tidy Pasted Text"));
    workflow->setAllowToEdit(true);
    workflow->setIcon(QStringLiteral("wand.and.stars.inverse"));
    workflow->setColor(QStringLiteral("blue"));
    workflow->setDescription(QStringLiteral("Trims the lines and joins runs of spaces."));
    workflow->setActionsArray({makeAction(TextActionType::trimLines), makeAction(TextActionType::removeMultipleSpaces)});
    context.manager->library().setWorkflowsSeqArray({workflow});
    context.manager->setSelectedworkflowSeq(workflow);
    context.manager->runs().setInputString(QStringLiteral("  Quillery   transforms text.  \n  Pick a workflow.  "));
    return workflow;
}

// The dialog fitted into the window, drawn over it.
QImage overWindow(TourContext& context, MainWindow* window, QDialog* dialog, QSize wanted)
{
    // The wanted size is bounded by the window less a 40×48 margin: 460×900 in a 1100×720 window
    // becomes 460×672.
    dialog->resize(wanted.boundedTo(window->size() - QSize(40, 48)));
    dialog->open();
    settle(*context.manager);
    return grabWithDialog(window, dialog);
}

QImage fullScreenResult(TourContext& context)
{
    MainWindow* window = mainWindow(context);
    savedWorkflow(context);
    settle(*context.manager);
    context.manager->viewState().setVewFullResultsScreen(true);
    settle(*context.manager);
    auto* sheet = window->findChild<ResultFullScreenView*>();
    // An empty QImage is returned when no full-screen sheet was found.
    return sheet ? sheet->grab().toImage() : QImage();
}

WorkflowOptionsView* optionsSheet(TourContext& context, MainWindow* window, const TextActionSeqPtr& workflow)
{
    // Parented to the window, so it closes with the window.
    return new WorkflowOptionsView(context.manager->screenContext(), workflow, WorkflowOptionsView::kInitialColor,
                                   WorkflowOptionsView::kPlaceholder, window);
}

QImage workflowOptions(TourContext& context)
{
    MainWindow* window = mainWindow(context);
    const TextActionSeqPtr workflow = savedWorkflow(context);
    return overWindow(context, window, optionsSheet(context, window, workflow), QSize(460, 900));
}

QImage workflowOptionsInvalidRegex(TourContext& context)
{
    MainWindow* window = mainWindow(context);
    const TextActionSeqPtr workflow = savedWorkflow(context);
    // Clearing the description and switching to the regex run mode brings up the pattern field the
    // shot needs.
    workflow->setDescription(QString());
    workflow->setRunToLinesType(RunToLinesType::regex);
    WorkflowOptionsView* sheet = optionsSheet(context, window, workflow);
    sheet->resize(QSize(460, 900).boundedTo(window->size() - QSize(40, 48)));
    sheet->open();
    settle(*context.manager);
    auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("filterField"));
    // As typed.
    field->setText(QStringLiteral("(\\d+"));
    // setText alone does not emit textEdited, so it is emitted by hand so that the sheet reacts as
    // it would to typing.
    emit field->textEdited(field->text());
    // The 60-pixel vertical margin keeps room below the field in view.
    sheet->findChild<QScrollArea*>()->ensureWidgetVisible(field, 0, 60);
    settle(*context.manager);
    return grabWithDialog(window, sheet);
}

QImage pagedPicker(TourContext& context, const QString& search)
{
    MainWindow* window = mainWindow(context);
    auto* picker = new SymbolsPicker(QStringLiteral("star.fill"), WorkflowOptionsView::kChooseIcon,
                                     WorkflowOptionsView::kSearchLabel, true, nullptr, window);
    // The search text is set before the picker opens, so the first drawn frame is already
    // filtered.
    if (!search.isEmpty())
        picker->findChild<SFSearchBar*>()->setSearchText(search);
    return overWindow(context, window, picker, QSize(420, 520));
}

QImage symbolPicker(TourContext& context, const QString& search)
{
    MainWindow* window = mainWindow(context);
    auto* picker = new SymbolPicker(QStringLiteral("pencil"), window);
    if (!search.isEmpty())
        picker->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(search);
    return overWindow(context, window, picker, QSize(420, 520));
}

// Assigning to a namespace-scope constant registers every shot during static initialisation, each
// name paired with the function that draws it.
const bool registered = registerTourShots({
    {QStringLiteral("sheet-full-screen-result"), fullScreenResult},
    {QStringLiteral("sheet-workflow-options"), workflowOptions},
    {QStringLiteral("sheet-workflow-options-invalid-regex"), workflowOptionsInvalidRegex},
    {QStringLiteral("picker-symbols"), [](TourContext& context) { return pagedPicker(context, {}); }},
    {QStringLiteral("picker-symbols-searched"), [](TourContext& context) { return pagedPicker(context, QStringLiteral("arrow")); }},
    {QStringLiteral("picker-symbol"), [](TourContext& context) { return symbolPicker(context, {}); }},
    {QStringLiteral("picker-symbol-searched"), [](TourContext& context) { return symbolPicker(context, QStringLiteral("arrow")); }},
});

} // namespace

} // namespace quillery::tour
