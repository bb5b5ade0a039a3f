#pragma once

#include "app/AlertPresenter.h"
#include "app/ReviewRequester.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"
#include "platform/SecretStore.h"
#include "platform/SettingsSuite.h"

#include <QString>

#include <memory>

namespace quillery {

// Cancels the web requests that are in flight. The AI service client implements it; the app calls
// it when the active sequence changes and from the "Cancel" command of the processing notice.
class WebTaskCanceller {
public:
    virtual ~WebTaskCanceller() = default;
    // Cancels every running request; may return before they have stopped. Any thread.
    virtual void cancelRunningTasks() = 0;
};

// What the application state takes from its surroundings. The program installs the real ones
// (settings files, keyring, Qt timers); tests install memory ones and a virtual clock.
struct AppServices {
    std::shared_ptr<SettingsSuite> standardSuite;
    std::shared_ptr<SettingsSuite> groupSuite;
    std::shared_ptr<SecretStore> secretStore;
    std::shared_ptr<Scheduler> scheduler;
    // May be empty while no web client exists.
    std::shared_ptr<WebTaskCanceller> webTasks;
    // The workflows shipped with the app, seeded into the list on the first start.
    QString bundledWorkflowsPath = QStringLiteral(":/workflows.json");
    // Empty while there are no screens: then no alert is shown and no review is asked for.
    std::shared_ptr<AlertPresenter> alertPresenter;
    std::shared_ptr<ReviewRequester> reviewRequester;
    // The app's own folder for files it writes for the user, such as exported workflows
    // (DataLocation::documentsFolder()). Empty: nothing can be exported.
    QString documentsFolder;
    // The general clipboard. Empty: copying a result and the clipboard offer do nothing.
    std::shared_ptr<Pasteboard> pasteboard;
    // Pixels per point of the screen results are shown on; the app passes the primary screen's
    // device pixel ratio.
    double screenScale = 1.0;
};

} // namespace quillery
