// The tour's shots of the side menu's lists: both tabs, a search, a row's context menu, edit mode,
// the badges of new actions, the choose-action sheet and popover, and the request sheet.

#include "ScreenshotTour.h"

#include "ui/components/NavigationStack.h"
#include "ui/components/SheetHost.h"
#include "ui/editor/ChooseActionPopover.h"
#include "ui/editor/ChooseActionSheet.h"
#include "ui/editor/ChooseActionView.h"
#include "ui/library/ActionsAndWorkFlowsSeqListView.h"
#include "ui/library/SeqListView.h"
#include "ui/main/BaseView.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace quillery::tour {

namespace {

// The pieces each shot needs: the window it grabs, the root view it searches for buttons and
// sheets, and the side menu's list that it drives.
struct ListScreen {
    MainWindow* window = nullptr;
    BaseView* root = nullptr;
    ActionsAndWorkFlowsSeqListView* list = nullptr;
};

// Runs several rounds of pending events before a grab, since handling one event can post others,
// such as relayouts, repaints or a popup's show.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Fills the library and picks the tab before the window is built. It then shows the window, opens
// the side menu, looks up the list and lets events settle, so the returned window is ready to
// grab.
ListScreen listScreen(TourContext& context, SeqType tab)
{
    AppManager& manager = *context.manager;
    manager.buildActionSequences();
    // A few kinds carry their "new" badge.
    for (const TextActionSeqPtr& sequence : manager.library().actionsSeqArray()) {
        const ActionList actions = sequence->actionsArray();
        // An empty sequence has no first action to flag, so it keeps no badge.
        if (actions.empty())
            continue;
        const TextActionType kind = actions.front()->type();
        // Each other first action is set back to not new, so a flag left over from an earlier shot
        // does not show.
        actions.front()->setIsNew(kind == TextActionType::chatGPT || kind == TextActionType::generateImage ||
                                  kind == TextActionType::textToSpeech || kind == TextActionType::addDate ||
                                  kind == TextActionType::addPrefix);
    }
    struct Sample {
        const char* name;
        const char* icon;
        const char* color;
    };
    // The samples cover an empty icon and color, non-ASCII names, a name longer than the menu is
    // wide, and an icon name labelled unknown. All of them replace whatever workflows the library
    // held.
    const Sample samples[] = {
        {"Clean up pasted mail", "text.badge.minus", "blue"},
        {"CSV to table", "tablecells", "green2"},
        {"Release notes → HTML", "", ""},
        {"Straße & Résumé fixer", "wand.and.stars", "purple"},
        {"日本語の整形", "textformat.abc", "orange"},
        {"A workflow with a very long name that does not fit into the side menu", "star.fill", "red"},
        {"Unknown icon", "no.such.symbol", "greenBlue"},
    };
    SequenceList workflows;
    for (const Sample& sample : samples) {
        auto workflow = std::make_shared<TextActionSeq>(QString::fromUtf8(sample.name));
        workflow->setIcon(QString::fromUtf8(sample.icon));
        workflow->setColor(QString::fromUtf8(sample.color));
        workflow->setAllowToEdit(true);
        workflows.push_back(workflow);
    }
    manager.library().setWorkflowsSeqArray(workflows);
    manager.setActiveSeqType(tab);

    ListScreen screen;
    screen.window = new MainWindow;
    screen.window->setAttribute(Qt::WA_DeleteOnClose);
    // The height follows the width at 720 to 1100, with a floor of 480. A width of 1100 gives 720,
    // while a width of 600 gives 392, so the height becomes 480.
    screen.window->resize(context.width, std::max(480, context.width * 720 / 1100));
    screen.root = new BaseView(manager.screenContext());
    screen.window->setRoot(screen.root);
    screen.window->show();
    manager.viewState().setShowMenu(true);
    // Every shot reads this list through the object name "seqList", so a null result there would
    // end the shot.
    screen.list = screen.root->findChild<ActionsAndWorkFlowsSeqListView*>(QStringLiteral("seqList"));
    settle();
    return screen;
}

// Draws a separate top-level window (a menu, a popover) where it stands over the window.
void drawOver(QImage& picture, QWidget* window, QWidget* popup)
{
    // The pixmap is sized in device pixels, so the popup's size is taken device-independently to
    // match the window grab's coordinates.
    const QPixmap drawn = popup->grab();
    const QSize size = drawn.deviceIndependentSize().toSize();
    // A top-level popup's position is global, so it is mapped into the window's coordinates.
    QPoint at = window->mapFromGlobal(popup->pos());
    // The popup is kept inside the picture: at x 950, a 300-wide popup in an 1100-wide picture is
    // moved to 800. The max with 0 keeps the upper bound from falling below the lower one when the
    // popup is larger than the picture.
    at.setX(std::clamp(at.x(), 0, std::max(0, picture.width() - size.width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, picture.height() - size.height())));
    drawFramed(picture, drawn, at);
}

QImage actionsTab(TourContext& context)
{
    ListScreen screen = listScreen(context, SeqType::action);
    return screen.window->grab().toImage();
}

QImage workflowsTab(TourContext& context)
{
    ListScreen screen = listScreen(context, SeqType::workFlow);
    return screen.window->grab().toImage();
}

QImage search(TourContext& context)
{
    ListScreen screen = listScreen(context, SeqType::workFlow);
    screen.list->findChild<QLineEdit*>(QStringLiteral("workflowsSearch"))->setText(QStringLiteral("TO"));
    settle();
    return screen.window->grab().toImage();
}

QImage actionsBadges(TourContext& context)
{
    ListScreen screen = listScreen(context, SeqType::action);
    screen.list->findChild<QLineEdit*>(QStringLiteral("actionsSearch"))->setText(QStringLiteral("te"));
    settle();
    return screen.window->grab().toImage();
}

QImage contextMenu(TourContext& context)
{
    ListScreen screen = listScreen(context, SeqType::workFlow);
    auto* view = screen.list->findChild<SeqListView*>(QStringLiteral("workflowsList"));
    // Row 1 is the second sample workflow. It is made current first, so the menu opens for a
    // selected row at its centre.
    const QRect row = view->visualRect(view->model()->index(1, 0));
    view->setCurrentIndex(view->model()->index(1, 0));
    QMenu* menu = screen.list->openContextMenu(SeqType::workFlow, 1, view->viewport()->mapToGlobal(row.center()));
    settle();
    // The window grab does not hold the menu, which is a separate top-level window, so it is drawn
    // over the picture.
    QImage picture = screen.window->grab().toImage();
    drawOver(picture, screen.window, menu);
    // Closing the menu keeps it from staying open after the shot.
    menu->close();
    return picture;
}

QImage editMode(TourContext& context)
{
    ListScreen screen = listScreen(context, SeqType::workFlow);
    screen.list->setEditing(true);
    settle();
    return screen.window->grab().toImage();
}

QImage chooseAction(TourContext& context)
{
    ListScreen screen = listScreen(context, SeqType::workFlow);
    // front() needs a non-empty list; the seven samples that listScreen stores provide one.
    context.manager->setSelectedworkflowSeq(context.manager->library().workflowsSeqArray().front());
    QWidget* opened = ChooseActionPopover::open(context.manager->screenContext(), screen.root->findChild<QToolButton*>(QStringLiteral("createButton")));
    settle();
    QImage picture;
    // open may return a popover, drawn over the window's grab, or some other window, which is
    // passed with the main window to grabWithDialog.
    if (auto* popover = qobject_cast<ChooseActionPopover*>(opened)) {
        picture = screen.window->grab().toImage();
        drawOver(picture, screen.window, popover);
    } else {
        picture = grabWithDialog(screen.window, opened);
    }
    opened->close();
    return picture;
}

QImage requestSheet(TourContext& context)
{
    ListScreen screen = listScreen(context, SeqType::action);
    screen.list->setIsShowingWishView(true);
    settle();
    // The sheet opened by the flag is found through the SheetHost named "sheets", by the property
    // name that drives it.
    QDialog* sheet = screen.list->findChild<SheetHost*>(QStringLiteral("sheets"))->dialog(screen.list, "isShowingWishView");
    QImage picture = grabWithDialog(screen.window, sheet);
    // The flag is reset after the grab, so the sheet's state does not outlast the shot.
    screen.list->setIsShowingWishView(false);
    return picture;
}

// The registration runs when this file's statics are initialized, tying each shot name to the
// function that builds it.
const bool registered = registerTourShots({
    {QStringLiteral("list-actions"), actionsTab},
    {QStringLiteral("list-workflows"), workflowsTab},
    {QStringLiteral("list-search"), search},
    {QStringLiteral("list-badges"), actionsBadges},
    {QStringLiteral("list-context-menu"), contextMenu},
    {QStringLiteral("list-edit-mode"), editMode},
    {QStringLiteral("choose-action"), chooseAction},
    {QStringLiteral("list-request-sheet"), requestSheet},
});

} // namespace

} // namespace quillery::tour
