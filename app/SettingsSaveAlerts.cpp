#include "app/SettingsSaveAlerts.h"

namespace quillery {

SettingsSaveAlerts::SettingsSaveAlerts(const AppServices& services)
    : standardSuite_(services.standardSuite), groupSuite_(services.groupSuite)
{
    // Weak: a notice that arrives while the program winds down has nobody left to show it to.
    const auto handler = [presenter = std::weak_ptr<AlertPresenter>(services.alertPresenter),
                          scheduler = std::weak_ptr<Scheduler>(services.scheduler)](const SettingsSaveNotice& notice) {
        if (const std::shared_ptr<Scheduler> mainThread = scheduler.lock()) {
            mainThread->schedule(std::chrono::milliseconds(0), [presenter, notice] {
                if (const std::shared_ptr<AlertPresenter> alerts = presenter.lock())
                    alerts->present(alertFor(notice));
            });
        }
    };
    if (!services.alertPresenter)
        return;
    for (const std::shared_ptr<SettingsSuite>& suite : {standardSuite_, groupSuite_}) {
        if (suite)
            suite->setSaveNoticeHandler(handler);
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

} // namespace quillery
