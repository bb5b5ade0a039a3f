// The window as a desktop user meets it: the keyboard in the searches, popups that stay on the
// screen, titles that fit.

#include "UiTestSupport.h"

#include "app/WorkflowListModel.h"
#include "engine/ActionFactory.h"
#include "ui/components/ElidedLabel.h"
#include "ui/components/ScreenPlacement.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/editor/ChooseActionPopover.h"
#include "ui/editor/ChooseActionSheet.h"
#include "ui/editor/ChooseActionView.h"
#include "ui/components/ShareMenu.h"
#include "ui/library/ActionsAndWorkFlowsSeqListView.h"
#include "ui/library/SeqListView.h"
#include "ui/library/WishViewSheetView.h"
#include "ui/main/BaseView.h"
#include "ui/main/InputView.h"
#include "ui/main/MenuContent.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillery {
namespace {

class Desktop : public test::UiTest {
protected:
    TextActionSeqPtr addWorkflows(std::initializer_list<const char*> names)
    {
        SequenceList workflows;
        for (const char* name : names) {
            auto workflow = std::make_shared<TextActionSeq>(QString::fromUtf8(name));
            workflow->setAllowToEdit(true);
            workflows.push_back(workflow);
        }
        manager.library().setWorkflowsSeqArray(workflows);
        return workflows.front();
    }

    void showRoot(int width)
    {
        root = std::make_unique<BaseView>(manager.screenContext());
        root->resize(width, 700);
        root->show();
        QApplication::setActiveWindow(root.get());
        QApplication::processEvents();
    }

    // The names of the rows the window's lists highlight.
    QStringList highlightedNames() const
    {
        QStringList names;
        for (const SeqListView* view : root->findChildren<SeqListView*>())
            for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
                names << index.data(WorkflowListModel::NameRole).toString();
        return names;
    }

    std::unique_ptr<BaseView> root;
};

struct ChooseCase {
    const char* query;
    bool adds; // the query's first match
};

TEST_F(Desktop, EnterInTheChooseActionSheetAddsTheHighlightedMatchOrNothing)
{
    const TextActionSeqPtr workflow = addWorkflows({"W"});
    manager.setSelectedworkflowSeq(workflow);
    finishRuns();
    QWidget window;
    window.resize(600, 700);
    auto* anchor = new QToolButton(&window);
    window.show();
    QApplication::setActiveWindow(&window);

    for (const ChooseCase& c : {ChooseCase{"sort", true}, ChooseCase{"SORT", true}, ChooseCase{"zzqx", false},
                                ChooseCase{"", false}}) {
        const QString query = QString::fromUtf8(c.query);
        QPointer<ChooseActionSheet> sheet = ChooseActionSheet::open(manager.screenContext(), anchor);
        QApplication::processEvents();
        auto* search = test::child<QLineEdit>(sheet, "search");
        QTest::keyClicks(search, query);
        const std::vector<TextActionType> matches = ChooseActionView::kindsFor(query);
        const QList<QListWidgetItem*> highlighted = test::child<QListWidget>(sheet, "kinds")->selectedItems();
        // A search highlights its first match as it is typed; the full list highlights nothing.
        ASSERT_EQ(highlighted.size(), query.isEmpty() || matches.empty() ? 0 : 1) << c.query;
        if (!highlighted.isEmpty()) {
            EXPECT_EQ(highlighted.front()->text(), displayName(matches.front()));
        }

        const std::size_t before = workflow->actionsArray().size();
        QTest::keyClick(search, Qt::Key_Return);
        QApplication::processEvents();
        if (c.adds) {
            ASSERT_EQ(workflow->actionsArray().size(), before + 1) << c.query;
            EXPECT_EQ(workflow->actionsArray().back()->type(), matches.front());
            EXPECT_TRUE(!sheet || !sheet->isVisible());
        } else {
            // Nothing to add: the sheet stays open, Enter is not its Cancel.
            EXPECT_EQ(workflow->actionsArray().size(), before) << c.query;
            ASSERT_TRUE(sheet && sheet->isVisible()) << c.query;
            sheet->reject();
        }
        finishRuns();
    }
}

struct ListSearchCase {
    const char* query;
    const char* opens; // nullptr: nothing
};

TEST_F(Desktop, CtrlFThenEnterOpensTheOnlyOrFirstMatchOfTheListSearch)
{
    addWorkflows({"alpha test", "Beta", "GAMMA ray", "delta"});
    manager.setActiveSeqType(SeqType::workFlow);
    for (const int width : {600, 1200}) {
        for (const ListSearchCase& c : {ListSearchCase{"gam", "GAMMA ray"}, ListSearchCase{"ta", "Beta"},
                                        ListSearchCase{"zz", nullptr}}) {
            showRoot(width);
            manager.setSelectedworkflowSeq(nullptr);
            QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
            // The search has the focus from anywhere, on the narrow layout with the menu opened.
            auto* search = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_NE(search, nullptr) << width;
            EXPECT_TRUE(test::child<MenuContent>(root.get(), "menu")->isAncestorOf(search));
            EXPECT_EQ(manager.viewState().showMenu(), width < 800);
            QTest::keyClicks(search, QString::fromUtf8(c.query));
            QTest::keyClick(search, Qt::Key_Return);
            QApplication::processEvents();
            ActionSeqDetailView* editor = root->findChild<ActionSeqDetailView*>();
            if (c.opens) {
                ASSERT_NE(editor, nullptr) << c.query;
                ASSERT_NE(manager.activeActionsSeq(), nullptr);
                EXPECT_EQ(manager.activeActionsSeq()->name(), QString::fromUtf8(c.opens));
                // Ctrl+F in the editor goes back to the list and its search.
                QTest::keyClick(root.get(), Qt::Key_F, Qt::ControlModifier);
                QApplication::processEvents();
                EXPECT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
                EXPECT_FALSE(editor->isVisible());
            } else {
                EXPECT_EQ(editor, nullptr) << c.query;
            }
            root.reset();
            manager.viewState().setShowMenu(false);
        }
    }
}

TEST_F(Desktop, TheActiveSequenceIsHighlightedInItsListFromTheStart)
{
    addWorkflows({"alpha test", "Beta"});
    manager.setSelectedworkflowSeq(manager.library().workflowsSeqArray()[1]);
    manager.setActiveSeqType(SeqType::workFlow);
    showRoot(1200);
    EXPECT_EQ(highlightedNames(), QStringList{"Beta"});

    manager.setSelectedworkflowSeq(manager.library().workflowsSeqArray()[0]);
    EXPECT_EQ(highlightedNames(), QStringList{"alpha test"});
    manager.setSelectedworkflowSeq(nullptr);
    EXPECT_EQ(highlightedNames(), QStringList());
}

struct PlacementCase {
    const char* what;
    QRect anchor;
    QRect expected;
};

TEST(PopupPlacement, BelowTheAnchorElseAboveInsideTheWindowAndTheScreen)
{
    const QRect screen(0, 0, 1400, 900);
    const QRect window(100, 50, 1200, 800);
    const QSize wanted(305, 600);
    for (const PlacementCase& c : {
             PlacementCase{"room below: centred under it", QRect(600, 100, 40, 30), QRect(467, 130, 305, 600)},
             PlacementCase{"too little room below: above it", QRect(600, 700, 40, 30), QRect(467, 100, 305, 600)},
             PlacementCase{"little room on either side: the larger, shrunk", QRect(600, 400, 40, 30),
                           QRect(467, 430, 305, 470)},
             PlacementCase{"at the window's left edge: inside the window", QRect(105, 100, 30, 30),
                           QRect(100, 130, 305, 600)},
             PlacementCase{"at the window's right edge: inside the window", QRect(1280, 100, 20, 30),
                           QRect(995, 130, 305, 600)},
             PlacementCase{"anchor off the screen: on the screen", QRect(-200, 950, 30, 30),
                           QRect(100, 300, 305, 600)},
         }) {
        const QRect placed = popupGeometry(wanted, c.anchor, window, screen);
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_TRUE(screen.contains(placed)) << c.what;
    }
    // A window narrower than the popup: centred on the anchor, inside the screen.
    EXPECT_EQ(popupGeometry(wanted, QRect(20, 100, 30, 30), QRect(0, 0, 200, 800), screen),
              QRect(0, 130, 305, 600));
}

TEST_F(Desktop, TheChooseActionPopoverOpensInsideTheScreenAboveALowAnchor)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(available);
    auto* anchor = new QToolButton(&window);
    anchor->setGeometry(window.width() / 2, window.height() - 60, 30, 30);
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_GE(window.width(), 800); // the popover, not the sheet

    QPointer<QWidget> popover = ChooseActionPopover::open(manager.screenContext(), anchor);
    ASSERT_TRUE(qobject_cast<ChooseActionPopover*>(popover));
    const QRect placed = popover->geometry();
    const QRect anchorRect(anchor->mapToGlobal(QPoint()), anchor->size());
    EXPECT_TRUE(available.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                            << placed.height();
    EXPECT_EQ(placed.bottom(), anchorRect.top() - 1);
    EXPECT_EQ(placed.width(), ChooseActionPopover::kSize.width());
    popover->close();
}

TEST_F(Desktop, TheEditorTitleEndsInAnEllipsisWithTheWholeNameAsTooltip)
{
    const QString name = QStringLiteral("Markdown Table from CSV, then trimmed, numbered and sorted by date");
    const TextActionSeqPtr workflow = addWorkflows({"short"});
    manager.library().editWorkflow(workflow, [&](TextActionSeq& w) { w.setName(name); });
    manager.setActiveSeqType(SeqType::workFlow);
    showRoot(1200);
    manager.setSelectedworkflowSeq(workflow);
    manager.viewState().setPushActive(true);
    QApplication::processEvents();

    const ElidedLabel* title = nullptr;
    for (const ElidedLabel* label : root->findChildren<ElidedLabel*>(QStringLiteral("title")))
        if (label->text() == name)
            title = label;
    ASSERT_NE(title, nullptr);
    const QString shown = title->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), title->contentsRect().width());
    EXPECT_LT(title->width(), BaseView::kMenuWidth);
    EXPECT_EQ(title->toolTip(), name);
}

TEST_F(Desktop, TheDraggedSidebarWidthIsKeptWithinItsLimitsAndRemembered)
{
    const auto menuWidth = [this] {
        auto* splitter = test::child<QSplitter>(root.get(), "sidebarSplitter");
        return splitter->sizes().front() + splitter->handleWidth();
    };
    const auto drag = [this](int by) {
        QSplitterHandle* handle = test::child<QSplitter>(root.get(), "sidebarSplitter")->handle(1);
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        QTest::mouseMove(handle, from + QPoint(by, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(by, 0));
        QApplication::processEvents();
    };

    showRoot(1200);
    EXPECT_EQ(menuWidth(), BaseView::kMenuWidth);
    drag(300);
    // The drag's first pixels go to the divider's grab area.
    const int dragged = menuWidth();
    EXPECT_NEAR(dragged, BaseView::kMenuWidth + 300, 3);
    EXPECT_EQ(standard->integerValue(BaseView::kMenuWidthKey.toString()), dragged);

    // The next window starts with it; a narrower window keeps room for the main screen.
    showRoot(1200);
    EXPECT_EQ(menuWidth(), dragged);
    root->resize(900, 700);
    EXPECT_EQ(menuWidth(), 900 - BaseView::kMinimumMainWidth);
    root->resize(1200, 700);
    EXPECT_EQ(menuWidth(), dragged);

    // Neither side can be dragged away.
    drag(-1000);
    EXPECT_EQ(menuWidth(), BaseView::kMinimumMenuWidth);
    drag(2000);
    EXPECT_EQ(menuWidth(), 1200 - BaseView::kMinimumMainWidth);

    // The narrow layout slides the menu in at its own width.
    showRoot(600);
    manager.viewState().setShowMenu(true);
    EXPECT_EQ(menuWidth(), BaseView::kMenuWidth);
}

TEST_F(Desktop, ClearInputLeavesTheEmptyEditorUnfocused)
{
    showRoot(1200);
    QPlainTextEdit* input = root->findChild<InputView*>()->findChild<QPlainTextEdit*>();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("some text"));
    test::child<QAction>(root.get(), "clearInput")->trigger();
    EXPECT_EQ(manager.runs().inputString(), QString());
    EXPECT_FALSE(input->hasFocus()); // which is when the placeholder shows
}

TEST_F(Desktop, CtrlTabMovesOnFromEveryControl)
{
    activate(test::sequenceOf(QStringLiteral("Wrap"), {test::wrapIn(QStringLiteral("<"), QStringLiteral(">"))}));
    showRoot(1200);
    QPlainTextEdit* input = root->findChild<InputView*>()->findChild<QPlainTextEdit*>();
    input->setFocus();
    QSet<QWidget*> visited;
    for (int press = 0; press < 12; ++press) {
        QWidget* before = QApplication::focusWidget();
        ASSERT_NE(before, nullptr);
        visited.insert(before);
        QTest::keyClick(before, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_NE(QApplication::focusWidget(), before) << "stuck on " << before->metaObject()->className() << " "
                                                       << before->accessibleName().toStdString();
    }
    EXPECT_GE(visited.size(), 6);
    // And back.
    QWidget* before = QApplication::focusWidget();
    QTest::keyClick(before, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), before);
}

TEST_F(Desktop, AnExportedWorkflowIsOfferedUnderItsName)
{
    const TextActionSeqPtr workflow = addWorkflows({"Tidy: Pasted/Text"});
    showRoot(1200);
    auto* list = root->findChild<ActionsAndWorkFlowsSeqListView*>();
    list->exportWorkflow(workflow, root->mapToGlobal(QPoint(20, 20)));
    const ShareMenu* menu = nullptr;
    for (const ShareMenu* candidate : list->findChildren<ShareMenu*>())
        if (candidate->item().kind == ShareItem::Kind::File)
            menu = candidate;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->item().fileName, QStringLiteral("Tidy- Pasted-Text.json"));
    EXPECT_TRUE(menu->item().filePath.endsWith(QStringLiteral("/workflow.json")));
}

TEST(RequestSheet, OffersTheProjectPageOrPromisesNoWayToTell)
{
    const QString page = QStringLiteral("https://example.org/quillery/requests");
    WishViewSheetView withPage(nullptr, page);
    EXPECT_TRUE(test::child<QLabel>(&withPage, "link")->isVisibleTo(&withPage));
    EXPECT_TRUE(test::child<QLabel>(&withPage, "link")->text().contains(page));

    WishViewSheetView without(nullptr, QString());
    EXPECT_FALSE(test::child<QLabel>(&without, "link")->isVisibleTo(&without));
    const QString text = test::child<QLabel>(&without, "text")->text();
    EXPECT_FALSE(text.contains(QStringLiteral("Tell us"))) << text.toStdString();
    EXPECT_NE(test::child<QLabel>(&withPage, "text")->text(), text);
}

} // namespace
} // namespace quillery
