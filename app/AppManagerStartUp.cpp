// The start of the app: restoring the settings, the launch counter, the saved input and the
// workflows, and the review check that follows.

#include "app/AppLogging.h"
#include "app/AppManager.h"
#include "app/AppStoreReview.h"

#include <QPointer>

#include <limits>

namespace quillery {

void AppManager::startUp()
{
    SettingsSuite& standard = *services_.standardSuite;

    // Before any other setting is read.
    moveApiKeyToSecretStore();

    const std::optional<QString> savedInput = standard.stringValue(kSavedInputStringKey.toString());

    const qint64 storedFontSize = standard.integerValue(kFontSizeKey.toString());
    if (storedFontSize >= 1 && storedFontSize <= std::numeric_limits<int>::max())
        setFontSize(int(storedFontSize));

    // The first start is the one without any value under "AutoLoadClipboard".
    if (!standard.contains(kAutoLoadClipboardKey.toString())) {
        setAutoLoadClipboard(false);
        setLiveResults(true);
        setRememberSelection(true);
    }
    // Read back and written again at every start.
    setAutoLoadClipboard(standard.boolValue(kAutoLoadClipboardKey.toString()));
    setLiveResults(standard.boolValue(kLiveResultsKey.toString()));
    setRememberSelection(standard.boolValue(kRememberSelectionKey.toString()));

    reconcileCustomCaseWords();

    const qint64 launchCount = standard.integerValue(kLaunchCountKey.toString());
    if (launchCount > 0 && showWelcomeScreen())
        setOpenIntroScreen(true);
    // A counter at the largest number stays there.
    const qint64 newLaunchCount = launchCount < std::numeric_limits<qint64>::max() ? launchCount + 1 : launchCount;
    standard.setValue(kLaunchCountKey.toString(), newLaunchCount);
    services_.scheduler->schedule(kReviewCheckDelay, [self = QPointer<AppManager>(this), newLaunchCount] {
        if (self)
            self->launchReviewCheck(newLaunchCount);
    });

    // An empty saved input is restored too; its handler saves it and asks for a run, which waits
    // for a sequence to become active.
    if (savedInput)
        setInputString(*savedInput);

    loadWorkflowsFromUserDefaults();
    buildActionSequences();
    standard.synchronize();

    setICloudSyncEnabled(standard.contains(kICloudSyncEnabledKey.toString())
                         && standard.boolValue(kICloudSyncEnabledKey.toString()));
    // The active sequence is restored when the main screen becomes active, not here.
}

void AppManager::reconcileCustomCaseWords()
{
    // The list has no copy in a shared store yet, so the local one stands as it is.
}

void AppManager::launchReviewCheck(qint64 launchCount)
{
    // Every second start.
    if (launchCount % 2 == 0)
        requestReviewIfNeeded();
}

void AppManager::requestReviewIfNeeded()
{
    const SettingsSuite& standard = *services_.standardSuite;
    const qint64 launchCount = standard.integerValue(kLaunchCountKey.toString());
    const qint64 lastRequestLaunchCount = standard.integerValue(kLastRequestReviewLaunchCountKey.toString());
    constexpr qint64 startsBetweenRequests = 21;
    const bool longAgo = lastRequestLaunchCount <= std::numeric_limits<qint64>::max() - startsBetweenRequests
        && launchCount >= lastRequestLaunchCount + startsBetweenRequests;
    if (lastRequestLaunchCount < 1 || longAgo)
        AppStoreReview::requestReviewIfAppropriate(services_);
}

} // namespace quillery
