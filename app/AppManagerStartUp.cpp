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
    // Before any other setting is read.
    preferences_.moveApiKeyToSecretStore();

    const std::optional<QString> savedInput = preferences_.savedInputString();
    preferences_.restore();
    // Against the cached cloud values; the first look at the sync folder follows as an external change.
    sync_.start();
    reconcileCustomCaseWords();

    if (preferences_.launchCount() > 0 && preferences_.showWelcomeScreen())
        viewState_.setOpenIntroScreen(true);
    const qint64 launchCount = preferences_.countLaunch();
    services_.scheduler->schedule(kReviewCheckDelay, [self = QPointer<AppManager>(this), launchCount] {
        if (self)
            self->launchReviewCheck(launchCount);
    });

    // An empty saved input is restored too; its handler saves it and asks for a run, which waits
    // for a sequence to become active.
    if (savedInput)
        runs_.setInputString(*savedInput);

    loadWorkflowsFromUserDefaults();
    buildActionSequences();
    preferences_.synchronize();
    preferences_.restoreICloudSync();
    // Also with sync off: what a crash left must not make an edit of the list as loaded look like
    // one made from another version.
    mirror_.settleHeldVersionsAtStart();
    // The active sequence is restored when the main screen becomes active, not here.
}

void AppManager::loadWorkflowsFromUserDefaults()
{
    switch (library_.loadWorkflowsFromUserDefaults()) {
    case WorkflowLibrary::LoadOutcome::unreadable:
        return;
    case WorkflowLibrary::LoadOutcome::firstStart:
        runs_.setInputString(QString());
        break;
    case WorkflowLibrary::LoadOutcome::loaded:
        setActiveSeqType(SeqType::workFlow);
        break;
    }
    setActiveSeqType(SeqType::action);
}

void AppManager::buildActionSequences()
{
    library_.buildActionSequences();
    setActiveSeqType(SeqType::action);
}

void AppManager::launchReviewCheck(qint64 launchCount)
{
    // Every second start.
    if (launchCount % 2 == 0)
        requestReviewIfNeeded();
}

void AppManager::requestReviewIfNeeded()
{
    const qint64 launchCount = preferences_.launchCount();
    const qint64 lastRequestLaunchCount = preferences_.lastRequestReviewLaunchCount();
    constexpr qint64 startsBetweenRequests = 21;
    const bool longAgo = lastRequestLaunchCount <= std::numeric_limits<qint64>::max() - startsBetweenRequests
        && launchCount >= lastRequestLaunchCount + startsBetweenRequests;
    if (lastRequestLaunchCount < 1 || longAgo)
        AppStoreReview::requestReviewIfAppropriate(services_);
}

} // namespace quillery
