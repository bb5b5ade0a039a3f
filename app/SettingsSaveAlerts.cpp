/*
 * Turns the save notices of the standard and group settings suites into alerts, and builds the
 * texts of those alerts. The constructor installs one handler per suite. A handler may run on the
 * saving thread, so it copies the notice and passes it through the scheduler to the main thread,
 * where it is presented. Every captured object is held weakly: a notice whose scheduler or
 * presenter is gone is dropped, and one that outlives this object skips the workflows-full
 * handler. The destructor removes the handlers, and the static alert builders can also be called
 * on their own.
 */
#include "app/SettingsSaveAlerts.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <iterator>

namespace quillery {

SettingsSaveAlerts::SettingsSaveAlerts(const AppServices& services)
    : standardSuite_(services.standardSuite), groupSuite_(services.groupSuite)
{
    // Without a presenter no handler is installed, so the suites' notices go unhandled.
    if (!services.alertPresenter)
        return;
    for (const std::shared_ptr<SettingsSuite>& suite : {standardSuite_, groupSuite_}) {
        if (!suite)
            continue;
        // Weak: a notice that arrives while the program winds down has nobody left to show it to.
        suite->setSaveNoticeHandler([presenter = std::weak_ptr<AlertPresenter>(services.alertPresenter),
                                     scheduler = std::weak_ptr<Scheduler>(services.scheduler),
                                     teller = std::weak_ptr<SettingsSuite>(suite),
                                     holdsWorkflows = suite == groupSuite_,
                                     workflowsFull = std::weak_ptr<std::function<void()>>(workflowsFull_)](
                                        const SettingsSaveNotice& notice) {
            const std::shared_ptr<Scheduler> mainThread = scheduler.lock();
            if (!mainThread)
                return;
            // A zero delay still queues the work for the main thread; the notice is captured by
            // value because the reference passed to the handler does not outlive it.
            mainThread->schedule(std::chrono::milliseconds(0), [presenter, teller, holdsWorkflows, workflowsFull, notice] {
                const std::shared_ptr<AlertPresenter> alerts = presenter.lock();
                if (!alerts)
                    return;
                // Deferred, recovered and too-large notices are shown as they arrive; only an
                // unreadable file needs the suite's stored report.
                if (notice.kind != SettingsSaveNotice::Kind::Unreadable) {
                    alerts->present(alertFor(notice, holdsWorkflows));
                    const std::shared_ptr<std::function<void()>> full = workflowsFull.lock();
                    // The handler runs only for the suite holding the workflows, after the
                    // full-file alert, while this object is alive and a non-empty handler has been
                    // set.
                    if (notice.kind == SettingsSaveNotice::Kind::TooLarge && holdsWorkflows && full && *full)
                        (*full)();
                    return;
                }
                // Reported once: a later notice of the same file finds nothing left to tell.
                const std::shared_ptr<SettingsSuite> owner = teller.lock();
                // If the suite is already destroyed, there is no report to take and nothing is
                // shown.
                if (const std::optional<CorruptSettingsFile> file = owner ? owner->takeCorruptFileReport() : std::nullopt)
                    alerts->present(alertFor(*file));
            });
        });
    }
}

// Only the function inside the shared holder is replaced, so handlers captured earlier see the new
// one without being reinstalled.
void SettingsSaveAlerts::setWorkflowsFullHandler(std::function<void()> handler) { *workflowsFull_ = std::move(handler); }

// Clearing the handlers stops the suites from calling in; the holder's weak pointers expire with
// this object, so notices already queued still show their alert but do not call the full handler.
SettingsSaveAlerts::~SettingsSaveAlerts()
{
    for (const std::shared_ptr<SettingsSuite>& suite : {standardSuite_, groupSuite_}) {
        if (suite)
            suite->setSaveNoticeHandler({});
    }
}

// Example: 1025 bytes gives 1.0009765625 KB, ceil(10.0098) = 11 tenths, so "1.1 KB"; 1048576 bytes
// first gives 10240 tenths of KB, which moves on to MB: "1.0 MB".
QString SettingsSaveAlerts::sizeText(qint64 bytes)
{
    const QLocale locale;
    if (bytes < 1024)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(locale.toString(bytes));
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    double amount = double(bytes) / 1024;
    std::size_t unit = 0;
    // Rounded up to a tenth: freeing what the text says is always enough.
    double tenths = std::ceil(amount * 10);
    // Steps up a unit while the rounded figure would read 1024.0 or more; TB is the largest unit,
    // so larger amounts stay in TB.
    while (tenths >= 1024 * 10 && unit + 1 < std::size(kUnits)) {
        amount /= 1024;
        ++unit;
        tenths = std::ceil(amount * 10);
    }
    return QStringLiteral("%1 %2").arg(locale.toString(tenths / 10, 'f', 1), QLatin1StringView(kUnits[unit]));
}

namespace {

// Shared by the full alerts and fullFileReason so that both use the same words.
const QString kFullTitle = QStringLiteral("Settings File Full");
const QString kNoChangeSaved = QStringLiteral("no change can be saved until workflows are removed");

// "Settings File Full" with the message, told with an OK.
Alert fullAlert(const QString& message)
{
    return {kFullTitle, message, std::nullopt,
            {{QStringLiteral("OK"), AlertButtonRole::Default, [](const std::optional<QString>&) {}}}};
}

} // namespace

Alert SettingsSaveAlerts::fullFileAlert(const QString& path, qint64 excess)
{
    return fullAlert(QStringLiteral("Your saved workflows take more room than the settings file %1 can hold. Quillery "
                                    "reads them, but %2: delete workflows to free %3.")
                         .arg(QFileInfo(path).fileName(), kNoChangeSaved, sizeText(excess)));
}

Alert SettingsSaveAlerts::noRoomAlert(const QString& path, qint64 lacking)
{
    return fullAlert(QStringLiteral("The settings file %1 has no room for this change, so it was not made: delete "
                                    "workflows to free %2, then try again.")
                         .arg(QFileInfo(path).fileName(), sizeText(lacking)));
}

Alert SettingsSaveAlerts::pulledNoRoomAlert(const QString& path, qint64 lacking)
{
    return fullAlert(QStringLiteral("Changes from your other computers do not fit in the settings file %1: delete "
                                    "workflows to free %2. They come here once there is room.")
                         .arg(QFileInfo(path).fileName(), sizeText(lacking)));
}

QString SettingsSaveAlerts::fullFileReason() { return QStringLiteral("%1: %2.").arg(kFullTitle, kNoChangeSaved); }

Alert SettingsSaveAlerts::alertFor(const SettingsSaveNotice& notice, bool holdsWorkflows)
{
    // A too-large notice from the standard suite falls through and is told as a deferral with the
    // notice's reason.
    if (notice.kind == SettingsSaveNotice::Kind::TooLarge && holdsWorkflows)
        return fullFileAlert(notice.path, notice.excess);
    const bool recovered = notice.kind == SettingsSaveNotice::Kind::Recovered;
    return {recovered ? QStringLiteral("Settings Restored") : QStringLiteral("Settings Not Saved Yet"),
            recovered ? QStringLiteral("Changes that could not be saved when Quillery last quit have been "
                                       "restored.")
                      : QStringLiteral("Your latest changes could not be saved yet (%1). Quillery keeps them "
                                       "and saves them as soon as it can.")
                            .arg(notice.reason),
            std::nullopt,
            {{QStringLiteral("OK"), AlertButtonRole::Default, [](const std::optional<QString>&) {}}}};
}

Alert SettingsSaveAlerts::alertFor(const CorruptSettingsFile& file)
{
    // A key is kept aside only for the saved workflows.
    const QString unread = file.key.isEmpty()
        ? QStringLiteral("Quillery could not read its settings file %1 (%2) and goes on without what it holds.")
              .arg(QFileInfo(file.path).fileName(), file.reason)
        : QStringLiteral("Quillery could not read the saved workflows in its settings file %1 (%2) and starts them "
                         "anew.")
              .arg(QFileInfo(file.path).fileName(), file.reason);
    // The copy's path on a line of its own, which a long path does not break in the middle of.
    const QString kept = file.keptAsidePath.isEmpty()
        ? QStringLiteral("The file is left as it is at %1 and is not overwritten.").arg(file.path)
        : QStringLiteral("The file was kept unchanged as\n%1").arg(file.keptAsidePath);
    // A blank line separates the unread message from the line saying where the file was left or
    // kept.
    return {QStringLiteral("Settings Could Not Be Read"), unread + QStringLiteral("\n\n") + kept, std::nullopt,
            {{QStringLiteral("OK"), AlertButtonRole::Default, [](const std::optional<QString>&) {}}}};
}

} // namespace quillery
