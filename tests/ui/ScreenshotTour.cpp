// The screenshot tour: draws the screens and components in light and dark at 600 and 1200 pixels
// wide into PNG files for people to look at. Not a test; ctest does not run it.
//
//   screenshot_tour [FOLDER]     (default: screenshots/ in the current folder)

#include "ScreenshotTour.h"

#include "tests/app/AppTestSupport.h"

#include "ui/components/Animations.h"
#include "ui/components/Appearance.h"
#include "ui/components/WebView.h"
#include "ui/media/MediaViews.h"

#include "actions/catalog/ActionCatalog.h"
#include "base/Environment.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QStandardPaths>
#include <QTimeZone>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace quillery::tour {

namespace {
// A function-local static, so shots registered from other files' static initialisers find the list
// already built, whatever order those files initialise in.
std::vector<TourShot>& allShots()
{
    static std::vector<TourShot> shots;
    return shots;
}
} // namespace

// Appends in the given order and always returns true, so callers can use it to initialise a
// namespace-scope bool.
bool registerTourShots(std::vector<TourShot> shots)
{
    for (TourShot& shot : shots)
        allShots().push_back(std::move(shot));
    return true;
}

void drawFramed(QImage& picture, const QPixmap& drawn, QPoint at)
{
    QPainter painter(&picture);
    painter.setPen(QColor(0, 0, 0, 90));
    // The rect is grown one pixel up and left, so the translucent outline frames the pixmap drawn
    // over it.
    painter.drawRect(QRect(at, drawn.deviceIndependentSize().toSize()).adjusted(-1, -1, 0, 0));
    painter.drawPixmap(at, drawn);
}

QImage grabWithMenu(QWidget* window, QMenu* menu, QWidget* anchor)
{
    // Unlike commandsMenu, the menu is placed at the anchor's left edge and clamped on both axes
    // to fit the picture.
    const QPoint below = anchor->mapTo(window, QPoint(0, anchor->height()));
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    QApplication::processEvents();
    QApplication::processEvents();
    QImage picture = window->grab().toImage();
    {
        const QPixmap drawn = menu->grab();
        const QSize size = drawn.deviceIndependentSize().toSize();
        const QPoint at(std::clamp(below.x(), 0, std::max(0, picture.width() - size.width())),
                        std::clamp(below.y(), 0, std::max(0, picture.height() - size.height())));
        drawFramed(picture, drawn, at);
    }
    menu->hide();
    return picture;
}

QImage grabWithDialog(QWidget* window, QWidget* dialog)
{
    QApplication::processEvents();
    QImage picture = window->grab().toImage();
    // Without a visible dialog the plain window grab is returned.
    if (dialog && dialog->isVisible()) {
        // A veil like the window manager's, then the dialog in a frame.
        QPainter(&picture).fillRect(picture.rect(), QColor(0, 0, 0, 60));
        const QPixmap drawn = dialog->grab();
        const QSize size = drawn.deviceIndependentSize().toSize();
        drawFramed(picture, drawn,
                   QPoint((window->width() - size.width()) / 2, qMax(24, (window->height() - size.height()) / 3)));
    }
    return picture;
}

} // namespace quillery::tour

using namespace quillery;

int main(int argc, char* argv[])
{
    // The web engine variables and the shared-context attribute are set, and the preview scheme
    // registered, before the QApplication is built.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-dev-shm-usage --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebView::registerPreviewScheme();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillery-tour"));
    // Test mode keeps standard paths apart from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    installAllActionKinds();
    registerMediaViews();
    // A pinned time keeps the shots the same from run to run.
    Environment::install(Environment::pinned(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()), 42));
    setAnimationsEnabled(false);

    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "screenshot_tour: cannot make %s\n", qPrintable(folder));
        return 1;
    }

    int written = 0;
    // Every shot is taken in light and in dark; only perWidth shots are also taken at 1200.
    for (const bool dark : {false, true}) {
        Appearance::apply(dark ? Appearance::Mode::Dark : Appearance::Mode::Light);
        for (const int width : {600, 1200}) {
            for (const tour::TourShot& shot : tour::allShots()) {
                if (!shot.perWidth && width != 600)
                    continue;
                // A fresh state on memory settings for every shot.
                AppServices services;
                services.standardSuite = std::make_shared<MemorySettingsSuite>();
                services.groupSuite = std::make_shared<MemorySettingsSuite>();
                services.secretStore = std::make_shared<test::MemorySecretStore>();
                services.scheduler = std::make_shared<QtScheduler>();
                AppManager manager(services);
                tour::TourContext context{dark, width, &manager};
                // After each shot the run workers finish, every top-level window is closed and
                // events run once, so the next shot starts without them.
                const QImage picture = shot.take(context);
                manager.runs().waitForRunWorkers();
                for (QWidget* widget : QApplication::topLevelWidgets())
                    widget->close();
                QApplication::processEvents();
                // A null picture writes no file and does not count.
                if (picture.isNull())
                    continue;
                // A per-width shot named main-card at 1200 in dark becomes
                // main-card-dark-1200.png; a shot that is not per width drops the width.
                const QString name = shot.perWidth
                    ? QStringLiteral("%1-%2-%3.png").arg(shot.name, dark ? u"dark" : u"light").arg(width)
                    : QStringLiteral("%1-%2.png").arg(shot.name, dark ? u"dark" : u"light");
                const QString path = QDir(folder).filePath(name);
                // The first failed write stops the tour with status 1.
                if (!picture.save(path)) {
                    std::fprintf(stderr, "screenshot_tour: cannot write %s\n", qPrintable(path));
                    return 1;
                }
                std::fprintf(stderr, "%s\n", qPrintable(path));
                ++written;
            }
        }
    }
    // Status 1 as well when no shot produced a picture.
    return written > 0 ? 0 : 1;
}
