#pragma once

#include "app/AppServices.h"
#include "platform/SettingsSuite.h"

#include <QDateTime>
#include <QStringView>

#include <chrono>

namespace quillery {

// The two usage values that the standard suite keeps for the review prompt.
struct UsageDefaults {
    static constexpr QStringView kNumberOfUsagesKey = u"numberOfUsages";
    static constexpr QStringView kLastReviewRequestedAtKey = u"lastReviewRequestedAt";

    // Starts of the app counted by the launch callback; 0 when absent.
    static qint64 numberOfUsages(const SettingsSuite& suite);
    static void setNumberOfUsages(SettingsSuite& suite, qint64 count);
    // Stored as whole seconds since 1970; the first instant of 1970 when absent. Invalid when the
    // stored number lies beyond the dates a QDateTime can hold.
    static QDateTime lastReviewRequestedAt(const SettingsSuite& suite);
    // Stores the date's seconds since 1970, cut toward zero; an invalid date stores nothing.
    static void setLastReviewRequestedAt(SettingsSuite& suite, const QDateTime& date);
};

// The store's review prompt, asked for at most once a month and only from the second start on.
class AppStoreReview {
public:
    static constexpr std::chrono::milliseconds kPromptDelay{1000};

    // With at least 2 usages and more than one calendar month since the last request, records now
    // as the last request and asks for the prompt a second later. Main thread.
    static void requestReviewIfAppropriate(const AppServices& services);
};

// What the app does when the platform reports that it has finished launching.
class AppDelegate {
public:
    // Counts the start under "numberOfUsages". Returns true: the launch goes on.
    static bool configureAtLaunch(SettingsSuite& standardSuite);
};

} // namespace quillery
