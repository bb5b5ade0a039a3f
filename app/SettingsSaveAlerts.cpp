#include "app/SettingsSaveAlerts.h"

#include <QFileInfo>

namespace quillery {

SettingsSaveAlerts::SettingsSaveAlerts(const AppServices& services)
    : standardSuite_(services.standardSuite), groupSuite_(services.groupSuite)
{
    if (!services.alertPresenter)
        return;
    for (const std::shared_ptr<SettingsSuite>& suite : {standardSuite_, groupSuite_}) {
        if (!suite)
            continue;
        // Weak: a notice that arrives while the program winds down has nobody left to show it to.
        suite->setSaveNoticeHandler([presenter = std::weak_ptr<AlertPresenter>(services.alertPresenter),
                                     scheduler = std::weak_ptr<Scheduler>(services.scheduler),
                                     teller = std::weak_ptr<SettingsSuite>(suite)](const SettingsSaveNotice& notice) {
            const std::shared_ptr<Scheduler> mainThread = scheduler.lock();
            if (!mainThread)
                return;
            mainThread->schedule(std::chrono::milliseconds(0), [presenter, teller, notice] {
                const std::shared_ptr<AlertPresenter> alerts = presenter.lock();
                if (!alerts)
                    return;
                if (notice.kind != SettingsSaveNotice::Kind::Unreadable) {
                    alerts->present(alertFor(notice));
                    return;
                }
                // Reported once: a later notice of the same file finds nothing left to tell.
                const std::shared_ptr<SettingsSuite> owner = teller.lock();
                if (const std::optional<CorruptSettingsFile> file = owner ? owner->takeCorruptFileReport() : std::nullopt)
                    alerts->present(alertFor(*file));
            });
        });
    }
}

SettingsSaveAlerts::~SettingsSaveAlerts()
{
    for (const std::shared_ptr<SettingsSuite>& suite : {standardSuite_, groupSuite_}) {
        if (suite)
            suite->setSaveNoticeHandler({});
    }
}

Alert SettingsSaveAlerts::alertFor(const SettingsSaveNotice& notice)
{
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
    const QString unread = QStringLiteral("Quillery could not read its settings file %1 (%2) and goes on without what "
                                          "it holds.")
                               .arg(QFileInfo(file.path).fileName(), file.reason);
    // The copy's path on a line of its own, which a long path does not break in the middle of.
    const QString kept = file.keptAsidePath.isEmpty()
        ? QStringLiteral("The file is left as it is at %1 and is not overwritten.").arg(file.path)
        : QStringLiteral("The file was kept unchanged as\n%1").arg(file.keptAsidePath);
    return {QStringLiteral("Settings Could Not Be Read"), unread + QStringLiteral("\n\n") + kept, std::nullopt,
            {{QStringLiteral("OK"), AlertButtonRole::Default, [](const std::optional<QString>&) {}}}};
}

} // namespace quillery
