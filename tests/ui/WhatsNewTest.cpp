/*
 * Tests the page shown at start-up over the main screen. It checks the page's HTML for the light
 * and dark appearance and the release notes it carries. It checks that the page follows appearance
 * changes and which ways of ending it mark it as seen. `open()` asks for the page through the view
 * state, shows the screen and looks the page up among the sheet host's dialogs; each test calls it
 * before using the page.
 */
#include "UiTestSupport.h"

#include "app/ViewState.h"
#include "ui/components/Appearance.h"
#include "ui/components/SheetHost.h"
#include "ui/main/InputResultView.h"
#include "ui/sheets/WelcomeScreenViewV2.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QCloseEvent>
#include <QSpontaneKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace quillery {
namespace {

// Each page text must begin with one space and then this text, ahead of its head.
const QString kViewport = QStringLiteral("        <html>\n            <meta name=\"viewport\" "
                                         "content=\"width=device-width, shrink-to-fit=YES\">");

class WhatsNew : public test::UiTest {
protected:
    // The page as start-up asks for it, over the shown main screen.
    WelcomeScreenViewV2* open()
    {
        manager.viewState().setOpenIntroScreen(true);
        screen.show();
        // Lets the sheet host react to the flag before the dialog is looked up; the cast yields
        // null if the dialog is missing or of another type.
        QApplication::processEvents();
        return qobject_cast<WelcomeScreenViewV2*>(sheets()->dialog(&manager.viewState(), "openIntroScreen"));
    }

    SheetHost* sheets() const { return test::child<SheetHost>(&screen, "sheets"); }

    // Built from the base fixture's manager, which already exists because a base is constructed
    // before members.
    InputResultView screen{manager.screenContext()};
};

TEST_F(WhatsNew, ThePageHasTheHeadOfItsAppearanceAndTheViewportAfterHtml)
{
    const QString light = WelcomeScreenViewV2::pageText(false);
    const QString dark = WelcomeScreenViewV2::pageText(true);
    EXPECT_TRUE(light.startsWith(u' ' + kViewport + QStringLiteral("<head></head><style>")));
    EXPECT_TRUE(dark.startsWith(u' ' + kViewport + QStringLiteral("\n <head>\n   <meta name=\"color-scheme\" content=\"light dark\">\n </head><style>")));
    for (const QString& page : {light, dark}) {
        EXPECT_EQ(page.count(QStringLiteral("<html>")), 1);
        EXPECT_TRUE(page.endsWith(QStringLiteral("</body>\n</html>\n")));
    }

    // The notes: our own product, seven sections, the contact paragraph hidden in a comment.
    const QString& notes = WelcomeScreenViewV2::releaseNotes();
    EXPECT_GT(notes.size(), 4000);
    EXPECT_TRUE(notes.contains(u"Quillery"));
    EXPECT_EQ(notes.count(QStringLiteral("<h2>")), 7);
    EXPECT_EQ(notes.count(QStringLiteral("<h3>")), 2);
    EXPECT_EQ(notes.count(QStringLiteral("<code>")), 2);
    // The non-greedy match, with dots matching newlines, takes out each comment on its own, even
    // one spread over several lines, and leaves the text between comments.
    const QString visible = QString(notes).remove(QRegularExpression(QStringLiteral("<!--.*?-->"),
                                                                     QRegularExpression::DotMatchesEverythingOption));
    // The contact link must be only inside a comment, so the reader never sees it.
    EXPECT_FALSE(visible.contains(u"mailto:"));
    EXPECT_TRUE(notes.contains(u"mailto:"));
}

TEST_F(WhatsNew, StartUpOpensItOverTheWindowAndItFollowsTheAppearance)
{
    WelcomeScreenViewV2* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Quillery 2.0"));
    EXPECT_FALSE(page->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    ASSERT_FALSE(htmlViews.empty());
    test::RecordingHtmlView* view = htmlViews.back();
    // Opening loads the page once, in the appearance of that moment.
    ASSERT_EQ(view->pages.size(), 1);
    EXPECT_EQ(view->pages.last(), WelcomeScreenViewV2::pageText(Appearance::isDark()));

    const bool wasDark = Appearance::isDark();
    Appearance::apply(wasDark ? Appearance::Mode::Light : Appearance::Mode::Dark);
    Appearance::apply(wasDark ? Appearance::Mode::Dark : Appearance::Mode::Light);
    // Each apply reloads the page. With wasDark false, the pages are light, dark, light.
    ASSERT_EQ(view->pages.size(), 3);
    EXPECT_EQ(view->pages[1], WelcomeScreenViewV2::pageText(!wasDark));
    EXPECT_EQ(view->pages[2], WelcomeScreenViewV2::pageText(wasDark));
}

TEST_F(WhatsNew, CloseAndEscEndItAndItThenStaysAwayAtTheNextStart)
{
    // Starts from a stored true, so the false checked after each ending comes from that ending.
    standard->setValue(Preferences::kShowWelcomeScreenKey.toString(), true);
    WelcomeScreenViewV2* page = open();
    ASSERT_NE(page, nullptr);

    QCloseEvent windowManagerClose;
    QSpontaneKeyEvent::setSpontaneous(&windowManagerClose);
    // Delivered as the platform delivers it: sendEvent() would clear the flag.
    QCoreApplication::instance()->notify(page, &windowManagerClose);
    QApplication::processEvents();
    // The window manager's close is refused: it is not accepted, the page stays up and the request
    // stands.
    EXPECT_FALSE(windowManagerClose.isAccepted());
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(manager.viewState().openIntroScreen());

    // Quitting the application closes it, without marking it seen.
    page->close();
    QApplication::processEvents();
    EXPECT_FALSE(manager.viewState().openIntroScreen());
    // The preference is untouched, so the next start shows the page again.
    EXPECT_TRUE(manager.preferences().showWelcomeScreen());

    const std::pair<const char*, std::function<void(WelcomeScreenViewV2*)>> endings[] = {
        {"Close", [](WelcomeScreenViewV2* shown) { test::child<QPushButton>(shown, "close")->click(); }},
        {"Esc", [](WelcomeScreenViewV2* shown) { QTest::keyClick(shown, Qt::Key_Escape); }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        // Set again each round, so each ending must turn it off by itself.
        manager.preferences().setShowWelcomeScreen(true);
        page = open();
        ASSERT_NE(page, nullptr);
        end(page);
        QApplication::processEvents();
        EXPECT_FALSE(manager.viewState().openIntroScreen());
        // The sheet host no longer holds the page once the request is cleared.
        EXPECT_EQ(sheets()->dialog(&manager.viewState(), "openIntroScreen"), nullptr);
        EXPECT_EQ(standard->value(Preferences::kShowWelcomeScreenKey.toString()), Value(false));
        EXPECT_FALSE(manager.preferences().showWelcomeScreen());
    }
}

} // namespace
} // namespace quillery
