// The window program, which `quillery` starts when it is given no arguments. Keeping it apart
// keeps Qt Widgets and WebEngine out of the command line's start-up.

#include "ui/components/AppIconChoice.h"
#include "ui/components/Appearance.h"
#include "ui/components/IconLibrary.h"
#include "ui/components/WebView.h"
#include "ui/components/WindowAlertPresenter.h"
#include "ui/main/BaseView.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/media/MediaViews.h"
#include "ui/window/MainWindow.h"
#include "ui/window/ReviewPromptDialog.h"
#include "ui/window/SingleWindowInstance.h"

#include "actions/catalog/ActionCatalog.h"
#include "ai/network/QtHttpSession.h"
#include "app/AppManager.h"
#include "app/AppStoreReview.h"
#include "app/SessionTaskCanceller.h"
#include "base/Environment.h"
#include "platform/DataLocation.h"
#include "platform/KeychainSecretStore.h"
#include "platform/Pasteboard.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/Scheduler.h"
#include "platform/SettingsLocation.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <memory>
#include <optional>

using namespace quillery;

namespace {

// The window's size, position and maximised state (QWidget::saveGeometry), as Base64 text in the
// standard settings.
const QString kWindowGeometryKey = QStringLiteral("WindowGeometry");

} // namespace

int main(int argc, char* argv[])
{
    // First of all: the allocator's thresholds then hold for every block the program makes.
    SizedTextEditor::keepLargeBlocksInTheHeap();
    // Before the application object exists: WebEngine shares its GL contexts, the preview's own
    // URL scheme must be known to every profile, and as root the preview can have no sandbox.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebView::registerPreviewScheme();
    WebView::disableSandboxForRoot();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillery"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillery"));
    QApplication::setDesktopFileName(QStringLiteral("quillery"));
    QApplication::setWindowIcon(IconLibrary::appIcon());
    Appearance::applyFromEnvironment();

    // Start-up, in order: the environment, the action kinds, the launch count, the services.
    Environment::install(Environment::fromProcess());
    installAllActionKinds();

    const auto scheduler = std::make_shared<QtScheduler>();
    const SettingsLocation location = SettingsLocation::fromEnvironment();
    // One window program per settings folder: a later start hands its request to the first.
    SingleWindowInstance instance(location.folder);
    switch (instance.start()) {
    case SingleWindowInstance::Start::first:
        break;
    case SingleWindowInstance::Start::handedOver:
        return 0;
    case SingleWindowInstance::Start::unanswered:
        std::fprintf(stderr, "quillery-window: the window open on %s (process %lld) does not answer\n",
                     qUtf8Printable(instance.folder()), static_cast<long long>(instance.holderProcess()));
        return 1;
    case SingleWindowInstance::Start::nameTaken:
        std::fprintf(stderr,
                     "quillery-window: the window open on %s (process %lld) cannot be reached: another user (uid %lld) "
                     "holds the name %s it answers at; close that window and start Quillery again\n",
                     qUtf8Printable(instance.folder()), static_cast<long long>(instance.holderProcess()),
                     static_cast<long long>(instance.nameHolder()), qUtf8Printable(instance.serverName()));
        return 1;
    case SingleWindowInstance::Start::otherNetwork:
        std::fprintf(stderr,
                     "quillery-window: the window open on %s (process %lld) cannot be reached from this network "
                     "namespace: it answers at %s in its own; start Quillery from there, or close that window and "
                     "start Quillery again\n",
                     qUtf8Printable(instance.folder()), static_cast<long long>(instance.holderProcess()),
                     qUtf8Printable(instance.serverName()));
        return 1;
    case SingleWindowInstance::Start::notListening:
        std::fprintf(stderr,
                     "quillery-window: the window open on %s (process %lld) does not listen for later starts; switch "
                     "to it, or close it and start Quillery again\n",
                     qUtf8Printable(instance.folder()), static_cast<long long>(instance.holderProcess()));
        return 1;
    }
    const auto standardSuite = std::make_shared<PlistSettingsSuite>(
        location.standardSuitePath(), PlistSettingsSuite::Options{.scheduler = scheduler.get()});
    const auto groupSuite = std::make_shared<PlistSettingsSuite>(
        location.groupSuitePath(), PlistSettingsSuite::Options{.scheduler = scheduler.get()});
    AppDelegate::configureAtLaunch(*standardSuite);

    const auto session = std::make_shared<ai::QtHttpSession>();
    ai::installSharedHttpSession(session);

    registerMediaViews();
    MainWindow window;
    if (const std::optional<Value> geometry = standardSuite->value(kWindowGeometryKey))
        window.restoreSavedGeometry(QByteArray::fromBase64(geometry->toString().value_or(QString()).toLatin1()));
    const auto alerts = std::make_shared<WindowAlertPresenter>(&window);
    const auto reviews = std::make_shared<ReviewPromptDialog>(&window);

    AppServices services;
    services.standardSuite = standardSuite;
    services.groupSuite = groupSuite;
    services.secretStore = std::make_shared<KeychainSecretStore>(*groupSuite, makeDesktopKeyring());
    services.scheduler = scheduler;
    services.webTasks = std::make_shared<SessionTaskCanceller>(session);
    services.documentsFolder = DataLocation::fromEnvironment().documentsFolder();
    services.pasteboard = std::make_shared<ClipboardPasteboard>();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        services.screenScale = screen->devicePixelRatio();
    services.alertPresenter = alerts;
    services.reviewRequester = reviews;
    // The mirror database, the key-value cache and the sync lock live beside the settings files.
    services.sync.configFolder = location.folder;
    AppManager::installSharedServices(std::move(services));

    AppManager& manager = AppManager::shared();
    // The icon the user chose in the settings.
    AppIconChoice::apply(manager.preferences().alternateIconName());
    window.setRoot(new BaseView(manager.screenContext()));
    QObject::connect(&instance, &SingleWindowInstance::activationRequested, &window, [&window] { bringToFront(window); });
    // Changes of the workflows that no save can write are not dropped without asking.
    window.setCloseGuard([&window, &manager] {
        return manager.library().confirmQuit(
            [&window] { QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection); });
    });
    // Coming back to the window is when other devices' changes are looked for.
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &manager,
                     [&manager](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             manager.appBecameActive();
                     });

    // On quit: remember the window, cancel the web requests and let running workflows end, then
    // write both settings files and tell what their saves kept apart. The suites outlive this
    // function (the shared manager holds them), so what cannot be written now is kept beside them
    // for the next start; changes that cannot be kept either are not lost without a word.
    bool settingsLost = false;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&] {
        standardSuite->setValue(kWindowGeometryKey, QString::fromLatin1(window.saveGeometry().toBase64()));
        // Or a request left running would hold the exit until it is answered.
        manager.runs().cancelTask();
        manager.runs().waitForRunWorkers();
        QStringList lost;
        for (const auto& suite : {standardSuite, groupSuite}) {
            if (!suite->saveBeforeQuit() && !(suite == groupSuite && manager.library().changesGivenUp()))
                lost.push_back(suite->filePath());
        }
        // Workflows these saves, or earlier ones, kept apart are told now rather than at the next start.
        if (const std::optional<Alert> keptApart = manager.library().takeKeptApartBeforeQuit())
            QMessageBox::information(window.isVisible() ? &window : nullptr, keptApart->title, keptApart->message);
        if (!lost.isEmpty()) {
            settingsLost = true;
            QMessageBox::critical(nullptr, QStringLiteral("Settings Not Saved"),
                                  QStringLiteral("Your latest changes could not be saved to %1, nor kept for the "
                                                 "next start.")
                                      .arg(lost.join(QStringLiteral(", "))));
        }
        ai::installSharedHttpSession(nullptr);
        session->shutDown();
    });

    window.show();
    const int status = application.exec();
    return settingsLost ? 1 : status;
}
