// The tour's shots of the workflow editor: empty, with rows open, disabled and highlighted, the
// row menu, a one-action sequence and the description box.

#include "ScreenshotTour.h"

#include "engine/ActionFactory.h"
#include "ui/components/NavigationStack.h"
#include "ui/editor/ActionRowView.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/editor/DemoDragRelocateView.h"
#include "ui/main/BaseView.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace quillery::tour {

// Waits for the run workers to finish, then processes pending events in calls of up to 20 ms each
// until at least 50 ms have passed. The do-while makes at least one pass, so work queued by the
// workers is handled before a caller grabs the window.
void settle(AppManager& manager)
{
    manager.runs().waitForRunWorkers();
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (clock.elapsed() < 50);
}

// The window with the side menu open on the editor of the sequence, as a list row opens it.
EditorScreen openEditor(TourContext& context, const TextActionSeqPtr& sequence)
{
    AppManager& manager = *context.manager;
    // Only a sequence that allows editing is put in the library, as its single entry; one that
    // doesn't is shown in the editor without being added.
    if (sequence->allowToEdit())
        manager.library().setWorkflowsSeqArray({sequence});
    manager.runs().setInputString(QStringLiteral("Quillery transforms text.\nPick a workflow and read the result."));
    EditorScreen screen;
    screen.window = new MainWindow;
    // The window deletes itself when closed, so the screen's raw pointers stay valid only until
    // then.
    screen.window->setAttribute(Qt::WA_DeleteOnClose);
    // The height follows the width at 720/1100, but never goes below 480. A width of 1100 gives
    // 720, while a width of 550 gives 360, which is raised to 480.
    screen.window->resize(context.width, std::max(480, context.width * 720 / 1100));
    auto* root = new BaseView(manager.screenContext());
    screen.window->setRoot(root);
    screen.editor = new ActionSeqDetailView(manager.screenContext(), sequence);
    // The editor goes on the root's stack named menuStack, titled with the sequence's name and
    // carrying the editor's menu button, just as a list row opens it.
    root->findChild<NavigationStack*>(QStringLiteral("menuStack"))->push(screen.editor, sequence->name(), screen.editor->menuButton());
    manager.viewState().setShowMenu(true);
    screen.window->show();
    settle(manager);
    return screen;
}

// Builds an editable sequence with one fresh action per kind, in the order given; an empty list
// gives a sequence with no actions.
TextActionSeqPtr workflowOf(const QString& name, std::initializer_list<TextActionType> kinds)
{
    auto workflow = std::make_shared<TextActionSeq>(name);
    workflow->setAllowToEdit(true);
    ActionList actions;
    for (const TextActionType kind : kinds)
        actions.push_back(makeAction(kind));
    workflow->setActionsArray(actions);
    return workflow;
}

namespace {

// Three actions: the first open, the second disabled, the third folded.
TextActionSeqPtr threeActions()
{
    TextActionSeqPtr workflow = workflowOf(QStringLiteral("Tidy Pasted Text"),
                                           {TextActionType::trimLines, TextActionType::removeMultipleSpaces,
                                            TextActionType::convertCase});
    const ActionList actions = workflow->actionsArray();
    actions[0]->setShowDetails(true);
    actions[1]->setEnabled(false);
    actions[2]->setShowDetails(false);
    return workflow;
}

QImage emptyWorkflow(TourContext& context)
{
    EditorScreen screen = openEditor(context, workflowOf(QStringLiteral("New Workflow"), {}));
    return screen.window->grab().toImage();
}

QImage rows(TourContext& context)
{
    EditorScreen screen = openEditor(context, threeActions());
    return screen.window->grab().toImage();
}

QImage rowMenu(TourContext& context)
{
    EditorScreen screen = openEditor(context, threeActions());
    // Takes the first row of the editor's drag view; its tool button named menuButton is passed
    // with its menu so the shot shows the menu open.
    ActionRowView* row = screen.editor->findChild<DemoDragRelocateView*>()->rows().front();
    QToolButton* button = row->findChild<QToolButton*>("menuButton");
    return grabWithMenu(screen.window, row->menu(), button);
}

// The third action dragged onto the first row: it moved there and is highlighted.
QImage dragHighlight(TourContext& context)
{
    TextActionSeqPtr workflow = workflowOf(QStringLiteral("Numbered List"),
                                           {TextActionType::removeEmptyLines, TextActionType::trimLines,
                                            TextActionType::numberLines, TextActionType::addPrefix});
    // All four rows start folded before the editor is built.
    for (const TextActionPtr& action : workflow->actionsArray())
        action->setShowDetails(false);
    EditorScreen screen = openEditor(context, workflow);
    DragRelocateDelegate& drag = screen.editor->findChild<DemoDragRelocateView*>()->dragDelegate();
    // Starts dragging the third action (numberLines) and enters the first row. The grab comes
    // after settle and before dropped(), while the drag is still under way.
    drag.dragStarted(workflow->actionsArray()[2]);
    drag.entered(workflow->actionsArray()[0]);
    settle(*context.manager);
    QImage picture = screen.window->grab().toImage();
    drag.dropped();
    return picture;
}

QImage oneActionSequence(TourContext& context)
{
    // setAllowToEdit is never called on this sequence, so openEditor leaves the library unchanged;
    // it is named by the display name of its one action.
    auto sequence = std::make_shared<TextActionSeq>(displayName(TextActionType::convertCase));
    sequence->setActionsArray({makeAction(TextActionType::convertCase)});
    EditorScreen screen = openEditor(context, sequence);
    return screen.window->grab().toImage();
}

// A name longer than the bar: its title ends in an ellipsis, the rows' names too.
QImage longName(TourContext& context)
{
    EditorScreen screen = openEditor(
        context, workflowOf(QStringLiteral("Markdown Table from CSV, then trimmed, numbered and sorted by date"),
                            {TextActionType::csvToMarkdown, TextActionType::removeMultipleSpaces}));
    return screen.window->grab().toImage();
}

QImage descriptionBox(TourContext& context)
{
    TextActionSeqPtr workflow = threeActions();
    workflow->setDescription(QStringLiteral("Trims every line, folds runs of spaces and puts the text in upper case."));
    // The description is set to stay visible, so the box shows without any interaction.
    workflow->setIsDescriptionAlwaysVisible(true);
    EditorScreen screen = openEditor(context, workflow);
    return screen.window->grab().toImage();
}

// The first row's disclosure arrow focused from the keyboard: the arrow shows inside its ring.
QImage focusedDisclosure(TourContext& context)
{
    EditorScreen screen = openEditor(context, threeActions());
    ActionRowView* row = screen.editor->findChild<DemoDragRelocateView*>()->rows().front();
    // Activating the window and setting WA_KeyboardFocusChange makes the focus count as coming
    // from the keyboard, and the tab reason on setFocus keeps to that.
    QApplication::setActiveWindow(screen.window);
    screen.window->setAttribute(Qt::WA_KeyboardFocusChange);
    row->findChild<QToolButton*>("disclosure")->setFocus(Qt::TabFocusReason);
    settle(*context.manager);
    return screen.window->grab().toImage();
}

// The constant is initialized during static initialization, so every shot is registered by name
// with its function before the tour runs them.
const bool registered = registerTourShots({
    {QStringLiteral("editor-empty"), emptyWorkflow},
    {QStringLiteral("editor-rows"), rows},
    {QStringLiteral("editor-row-menu"), rowMenu},
    {QStringLiteral("editor-drag-highlight"), dragHighlight},
    {QStringLiteral("editor-one-action"), oneActionSequence},
    {QStringLiteral("editor-description"), descriptionBox},
    {QStringLiteral("editor-long-name"), longName},
    {QStringLiteral("editor-focused-disclosure"), focusedDisclosure, false},
});

} // namespace

} // namespace quillery::tour
