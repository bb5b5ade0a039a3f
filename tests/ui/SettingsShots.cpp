// The tour's shots of the settings sheet (top and bottom) and of the what's-new page.

#include "ScreenshotTour.h"

#include "app/ViewState.h"
#include "ui/components/SheetHost.h"
#include "ui/components/WebView.h"
#include "ui/main/BaseView.h"
#include "ui/main/InputResultView.h"
#include "ui/sheets/SettingsView.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QEventLoop>
#include <QTimer>

namespace quillery::tour {

namespace {

// Unlike the header's settle(AppManager&), this only processes events: always one pass, then more
// in slices of up to 20 ms until the given milliseconds have passed.
void settle(int milliseconds = 0)
{
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (clock.elapsed() < milliseconds);
}

MainWindow* mainWindow(const TourContext& context)
{
    auto* window = new MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Height is width*720/1100 but at least 480: width 600 gives 392, so 480; width 1200 gives
    // 785.
    window->resize(context.width, std::max(480, context.width * 720 / 1100));
    window->setRoot(new BaseView(context.manager->screenContext()));
    window->show();
    settle();
    return window;
}

// The main screen's sheets.
SheetHost* sheetsOf(MainWindow* window)
{
    // The sheets are those of the InputResultView inside the window, found by object name.
    return window->findChild<InputResultView*>()->findChild<SheetHost*>(QStringLiteral("sheets"));
}

QImage settings(TourContext& context, bool bottom)
{
    MainWindow* window = mainWindow(context);
    context.manager->preferences().setApiKey(QStringLiteral("sk-proj-tour-0123456789"));
    if (bottom) {
        // The rows a build with its addresses set shows.
        AppManager* manager = context.manager;
        // For the bottom shot the sheet's factory is registered before the flag is set below, so
        // the sheet that opens is this SettingsView with links.
        sheetsOf(window)->registerSheet(
            &manager->viewState(), "openSettingOnStart", [manager](QWidget* parent) {
                const SettingsLinks links{QStringLiteral("Quillery Developers"),
                                          QUrl(QStringLiteral("https://quillery.example/")),
                                          QUrl(QStringLiteral("https://quillery.example/support")),
                                          QUrl(QStringLiteral("https://quillery.example/project"))};
                return new SettingsView(manager->screenContext(), parent, links);
            });
    }
    context.manager->viewState().setOpenSettingOnStart(true);
    settle();
    QDialog* sheet = sheetsOf(window)->dialog(&context.manager->viewState(), "openSettingOnStart");
    auto* view = qobject_cast<SettingsView*>(sheet);
    // A sheet that is not a SettingsView returns a null image, which skips the shot.
    if (!view)
        return {};
    if (bottom) {
        QScrollBar* bar = view->findChild<QScrollArea*>(QStringLiteral("settingsForm"))->verticalScrollBar();
        // Scrolling the form to its maximum gives the bottom shot.
        bar->setValue(bar->maximum());
    }
    settle();
    return grabWithDialog(window, view);
}

QImage settingsTop(TourContext& context) { return settings(context, false); }
QImage settingsBottom(TourContext& context) { return settings(context, true); }

QImage whatsNew(TourContext& context)
{
    // The flag is set before the window is built, so the intro page is already open once
    // mainWindow() returns.
    context.manager->viewState().setOpenIntroScreen(true);
    MainWindow* window = mainWindow(context);
    QDialog* page = sheetsOf(window)->dialog(&context.manager->viewState(), "openIntroScreen");
    if (!page)
        return {};
    if (auto* web = page->findChild<WebView*>()) {
        // Waits until the web view reports its load finished or 60 seconds pass, whichever comes
        // first.
        QEventLoop loop;
        QObject::connect(web, &WebView::loadFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Chromium paints a moment after the load.
    settle(1500);
    return grabWithDialog(window, page);
}

// Runs at static initialisation and registers the three shots; none sets perWidth, so each is
// taken at every width.
const bool registered = registerTourShots({
    {QStringLiteral("settings-top"), settingsTop},
    {QStringLiteral("settings-bottom"), settingsBottom},
    {QStringLiteral("whats-new"), whatsNew},
});

} // namespace

} // namespace quillery::tour
