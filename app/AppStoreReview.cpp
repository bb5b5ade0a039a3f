#include "app/AppStoreReview.h"

#include "app/AppLogging.h"
#include "base/Environment.h"

#include <QTimeZone>

#include <limits>

namespace quillery {

qint64 UsageDefaults::numberOfUsages(const SettingsSuite& suite)
{
    return suite.integerValue(kNumberOfUsagesKey.toString());
}

void UsageDefaults::setNumberOfUsages(SettingsSuite& suite, qint64 count)
{
    suite.setValue(kNumberOfUsagesKey.toString(), count);
}

QDateTime UsageDefaults::lastReviewRequestedAt(const SettingsSuite& suite)
{
    return QDateTime::fromSecsSinceEpoch(suite.integerValue(kLastReviewRequestedAtKey.toString()), QTimeZone::utc());
}

void UsageDefaults::setLastReviewRequestedAt(SettingsSuite& suite, const QDateTime& date)
{
    if (!date.isValid())
        return;
    // Milliseconds divided in C++ cut toward zero, also before 1970.
    suite.setValue(kLastReviewRequestedAtKey.toString(), date.toMSecsSinceEpoch() / 1000);
}

void AppStoreReview::requestReviewIfAppropriate(const AppServices& services)
{
    SettingsSuite& standard = *services.standardSuite;
    if (UsageDefaults::numberOfUsages(standard) < 2)
        return;

    const std::shared_ptr<const Environment> environment = Environment::current();
    const QDateTime now = environment->now();
    const QDateTime last = UsageDefaults::lastReviewRequestedAt(standard);
    // A month on the user's calendar: from the 31st of January to the last day of February.
    const QTimeZone zone(environment->timeZoneId.toUtf8());
    const QDateTime due = last.toTimeZone(zone.isValid() ? zone : QTimeZone::utc()).addMonths(1);
    // A stored number beyond every date: a request in the far past or the far future.
    const bool isDue = due.isValid() ? now > due
                                     : standard.integerValue(UsageDefaults::kLastReviewRequestedAtKey.toString()) < 0;
    if (!isDue)
        return;

    UsageDefaults::setLastReviewRequestedAt(standard, now);
    qCDebug(lcApp) << "review prompt requested";
    services.scheduler->schedule(kPromptDelay, [requester = services.reviewRequester] {
        if (requester)
            requester->requestReview();
    });
}

bool AppDelegate::configureAtLaunch(SettingsSuite& standardSuite)
{
    const qint64 usages = UsageDefaults::numberOfUsages(standardSuite);
    // A counter at the largest number stays there.
    if (usages < std::numeric_limits<qint64>::max())
        UsageDefaults::setNumberOfUsages(standardSuite, usages + 1);
    return true;
}

} // namespace quillery
