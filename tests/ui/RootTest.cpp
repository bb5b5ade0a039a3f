/*
 * Checks how the root view lays out and behaves at two window widths, 600 and 1200 pixels, passed
 * in as the test parameter. Below 800 the tests expect the phone layout, where the menu slides in
 * over a dimmed main screen; otherwise they expect the pad layout, with the menu pinned beside the
 * main screen. Each Root test gets a fresh, shown and active BaseView built from the fixture's
 * manager. It then drives that view through clicks, keys and the manager's shared view state, and
 * checks geometry, focus and the dim layer. A separate IdleWindow test checks that an idle window
 * leaves no repeating timer running.
 */
#include "UiTestSupport.h"

#include "ui/components/Animations.h"
#include "ui/main/BaseView.h"
#include "ui/main/BusyIndicator.h"
#include "ui/main/DimLayer.h"
#include "ui/main/InputResultView.h"
#include "ui/main/InputView.h"
#include "ui/main/MenuContent.h"
#include "ui/main/ResultAreaView.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/media/AudioPlayerUIView.h"
#include "ui/media/MediaViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillery {
namespace {

// Height shared by every window in this file, so expected rectangles can name it directly.
constexpr int kHeight = 700;

// Fixture parameterised by window width: every test starts from a root already sized, shown and
// active.
class Root : public test::UiTest, public testing::WithParamInterface<int> {
protected:
    // The root is shown, made the active window and given one round of events before any test
    // runs. This lets the layout, visibility and focus checks see settled geometry, and the focus
    // checks need the window to be active.
    Root() : root(manager.screenContext())
    {
        root.resize(GetParam(), kHeight);
        root.show();
        QApplication::setActiveWindow(&root);
        QApplication::processEvents();
    }

    // The 800 threshold splits the two parameter values: 600 counts as phone and 1200 as pad.
    bool phone() const { return GetParam() < 800; }

    // Where a part of the root lies, in the root's coordinates.
    QRect placed(const QWidget* part) const { return QRect(part->mapTo(&root, QPoint()), part->size()); }

    // The plain text editor sits two editor() calls inside the InputView named "input".
    QPlainTextEdit* input() const { return test::child<InputView>(&root, "input")->editor()->editor(); }
    // The root's parts, by object name.
    MenuContent* menu() const { return test::child<MenuContent>(&root, "menu"); }
    QWidget* mainScreen() const { return test::child<QWidget>(&root, "mainScreen"); }
    DimLayer* dimLayer() const { return test::child<DimLayer>(&root, "dimLayer"); }
    QToolButton* menuButton() const { return test::child<QToolButton>(&root, "sideMenuButton"); }

    // Declared after the UiTest base, so the base's manager already exists when it supplies the
    // screen context.
    BaseView root;
};

TEST_P(Root, PlacesMenuAndMainScreenAndTheMenuButton)
{
    const int width = GetParam();
    EXPECT_EQ(root.isPadLayout(), !phone());
    EXPECT_EQ(menuButton()->isVisible(), phone());
    // On a phone the menu sits entirely left of x 0, one pixel narrower than kMenuWidth, and the
    // main screen fills the window. On a pad the menu is pinned at x 0 and the main screen takes
    // the rest; at 1200 px it is 1200 - kMenuWidth wide.
    if (phone()) {
        EXPECT_EQ(placed(menu()), QRect(-BaseView::kMenuWidth, 0, BaseView::kMenuWidth - 1, kHeight));
        EXPECT_EQ(placed(mainScreen()), QRect(0, 0, width, kHeight));
    } else {
        EXPECT_EQ(placed(menu()), QRect(0, 0, BaseView::kMenuWidth - 1, kHeight));
        EXPECT_EQ(placed(mainScreen()),
                  QRect(BaseView::kMenuWidth, 0, width - BaseView::kMenuWidth, kHeight));
    }
    // At rest nothing is slid and no dimming shows, in either layout.
    EXPECT_EQ(root.offset(), 0);
    EXPECT_FALSE(dimLayer()->isVisible());
}

TEST_P(Root, OpensAndClosesTheMenuOnlyOnANarrowWindow)
{
    if (phone()) {
        // The button sets showMenu in the shared view state. That slides both the menu and the
        // main screen right by kMenuWidth and raises the dim layer at opacity 0.4.
        QTest::mouseClick(menuButton(), Qt::LeftButton);
        EXPECT_TRUE(manager.viewState().showMenu());
        EXPECT_EQ(root.offset(), BaseView::kMenuWidth);
        EXPECT_DOUBLE_EQ(dimLayer()->opacity(), 0.4);
        EXPECT_TRUE(dimLayer()->isVisible());
        EXPECT_EQ(placed(menu()).left(), 0);
        EXPECT_EQ(placed(mainScreen()).left(), BaseView::kMenuWidth);

        // The dimmed screen takes the click and closes the menu.
        const QPoint onDim = dimLayer()->geometry().center();
        // The dim layer must be the topmost child at its centre, above the slid main screen, so
        // that clicks there land on it.
        EXPECT_EQ(root.childAt(onDim), dimLayer());
        QTest::mouseClick(dimLayer(), Qt::LeftButton);
        EXPECT_FALSE(manager.viewState().showMenu());
        EXPECT_EQ(root.offset(), 0);
        EXPECT_FALSE(dimLayer()->isVisible());

        // Set from elsewhere, and the keys.
        manager.viewState().setShowMenu(true);
        // Setting the state directly slides the root just as the button does; Escape then closes
        // the menu and F9 opens it again.
        EXPECT_EQ(root.offset(), BaseView::kMenuWidth);
        QTest::keyClick(&root, Qt::Key_Escape);
        EXPECT_EQ(root.offset(), 0);
        QTest::keyClick(&root, Qt::Key_F9);
        EXPECT_EQ(root.offset(), BaseView::kMenuWidth);
    } else {
        // On a pad the state change is accepted, but nothing slides and the dim layer stays fully
        // transparent.
        manager.viewState().setShowMenu(true);
        EXPECT_EQ(root.offset(), 0);
        EXPECT_DOUBLE_EQ(dimLayer()->opacity(), 0.0);
        EXPECT_EQ(placed(menu()).left(), 0);
    }
}

TEST_P(Root, ClicksReachTheInputWhileTheMenuIsClosed)
{
    // The centre of the editor's viewport, mapped into root coordinates, is where a user would
    // click.
    const QPoint inInput = input()->viewport()->mapTo(&root, input()->viewport()->rect().center());
    QWidget* hit = root.childAt(inInput);
    ASSERT_NE(hit, nullptr);
    // The hit may be the viewport itself or any widget inside the editor; either shows that
    // neither the hidden dim layer nor the menu covers the input. The hit widget's class is
    // printed on failure.
    EXPECT_TRUE(hit == input()->viewport() || input()->isAncestorOf(hit)) << hit->metaObject()->className();
    // The click goes to the hit widget in its own coordinates, as the window system would deliver
    // it.
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&root, inInput));
    EXPECT_TRUE(input()->hasFocus());
}

TEST_P(Root, EveryChangeOfTheMenuClearsTheFocus)
{
    // Open, close, open again, each time starting from a focused input; after every change no
    // widget may keep focus.
    for (const bool show : {true, false, true}) {
        input()->setFocus();
        ASSERT_TRUE(input()->hasFocus());
        manager.viewState().setShowMenu(show);
        EXPECT_EQ(QApplication::focusWidget(), nullptr) << "show " << show;
    }
}

TEST_P(Root, TheCardOpensTheMenuOrBesideAShownMenuFocusesItsSearch)
{
    auto* card = test::child<QAbstractButton>(&root, "infoCard");
    ASSERT_TRUE(card->isVisible());
    // The card has two roles. On a phone its click opens the menu; on a pad it leaves showMenu
    // false and moves focus to a line edit inside the already visible menu.
    QTest::mouseClick(card, Qt::LeftButton);
    // One more round of events lets a posted focus change land before the checks.
    QApplication::processEvents();
    EXPECT_EQ(manager.viewState().showMenu(), phone());
    auto* search = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (phone()) {
        EXPECT_EQ(search, nullptr);
    } else {
        ASSERT_NE(search, nullptr);
        EXPECT_TRUE(menu()->isAncestorOf(search));
    }
}

TEST_P(Root, TheCommandsMenuOpensInsideTheWindow)
{
    // The window ends 200 px short of the screen's right edge: a menu kept only on the screen
    // would open past the window.
    const QRect screen = root.screen()->availableGeometry();
    // Places the window so that its right edge is 200 px left of the available area's right edge.
    // For example, with an area starting at 0 and 1920 wide and a 600 px window, x is 1120 and the
    // window ends at 1720.
    root.move(screen.left() + screen.width() - 200 - GetParam(), screen.top());
    QApplication::processEvents();
    QToolButton* button = test::child<InputResultView>(&root, "inputResult")->commandsButton();
    auto* commands = test::child<QMenu>(&root, "commandsMenu");
    QRect opened;
    // The button's menu runs a loop of its own until it closes.
    QTimer::singleShot(0, commands, [&] {
        // Reads the geometry from inside the menu's loop once it has shown, then closes the menu
        // so that showMenu returns.
        opened = commands->geometry();
        commands->close();
    });
    // Blocks until the timer above closes the menu.
    button->showMenu();

    const QRect window(root.mapToGlobal(QPoint()), root.size());
    const QRect buttonRect(button->mapToGlobal(QPoint()), button->size());
    ASSERT_TRUE(window.contains(buttonRect));
    // The 200 px gap only tests something if the menu is wider than the gap.
    ASSERT_GT(opened.width(), 200);
    EXPECT_TRUE(window.contains(opened)) << opened.x() << "," << opened.y() << " " << opened.width() << "x"
                                         << opened.height();
    // Right-aligned to the button and directly below it: QRect::bottom is top + height - 1, so the
    // menu's top is the next pixel.
    EXPECT_EQ(opened.right(), buttonRect.right());
    EXPECT_EQ(opened.top(), buttonRect.bottom() + 1);
}

using IdleWindow = test::UiTest;

// An idle window wakes for nothing: built and shown with nothing running, none of its timers repeats,
// though the processing card holds an indicator that runs, nor with a speech result's player shown.
// An indicator turns only while it runs and shows, and stops while its window is minimised.
TEST_F(IdleWindow, RunsNoRepeatingTimer)
{
    // Animations are on and media views registered for this test only; both guards undo this even
    // when an assertion returns early.
    setAnimationsEnabled(true);
    const auto animationsOff = qScopeGuard([] { setAnimationsEnabled(false); });
    registerMediaViews();
    const auto unregister = qScopeGuard([] { ResultAreaView::unregisterMediaViews(); });
    const struct {
        const char* active;
        TextActionSeqPtr sequence;
    } rows[] = {
        {"the first start's workflow", nullptr},
        {"a speech step",
         test::sequenceOf(QStringLiteral("Speak"), {std::make_shared<test::FunctionAction>(
                                                       [](const QString& text) { return text; },
                                                       TextActionType::textToSpeech)})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.active);
        // For the speech row a one-step speak workflow is activated and its runs finished first,
        // so the window opens on the spoken result.
        if (row.sequence) {
            activate(row.sequence);
            finishRuns();
        }
        // A fresh window for each row, 800 wide, which the Root fixture would count as pad layout.
        BaseView window(manager.screenContext());
        window.resize(800, kHeight);
        window.show();
        QApplication::processEvents();
        // At least one indicator must exist, so the timer check below cannot pass merely because
        // there is none.
        ASSERT_FALSE(window.findChildren<BusyIndicator*>().isEmpty());
        if (row.sequence) {
            auto* player = window.findChild<AudioPlayerUIView*>();
            ASSERT_TRUE(player && player->isVisible());
        }
        // Active single-shot timers are allowed; only a running repeating timer fails, and the
        // failure names its parent's class.
        for (const QTimer* timer : window.findChildren<QTimer*>())
            EXPECT_FALSE(timer->isActive() && !timer->isSingleShot()) << timer->parent()->metaObject()->className();
    }

    // The indicator's first QTimer child is taken as the timer that turns it.
    const auto turns = [](const BusyIndicator& indicator) { return indicator.findChild<QTimer*>()->isActive(); };
    QWidget holder;
    auto* indicator = new BusyIndicator(&holder);
    indicator->start();
    // Started, but its holder has not been shown yet.
    EXPECT_FALSE(turns(*indicator)) << "in a window not shown";
    holder.show();
    EXPECT_TRUE(turns(*indicator)) << "shown";
    holder.showMinimized();
    EXPECT_FALSE(turns(*indicator)) << "minimised";
    holder.showNormal();
    EXPECT_TRUE(turns(*indicator)) << "restored";
    indicator->stop();
    EXPECT_FALSE(turns(*indicator)) << "stopped";
}

// Names each case by its width, e.g. Widths/Root.PlacesMenuAndMainScreenAndTheMenuButton/600px.
INSTANTIATE_TEST_SUITE_P(Widths, Root, testing::Values(600, 1200),
                         [](const testing::TestParamInfo<int>& width) { return std::to_string(width.param) + "px"; });

} // namespace
} // namespace quillery
