#pragma once

#include "app/AlertPresenter.h"
#include "app/AppServices.h"

#include <functional>
#include <memory>

namespace quillery {

// Tells the user through the alert presenter when settings changes could not be written yet (the
// settings suite keeps them and tries again), when the saved workflows take more than a save of
// their file may write (at start, or when a save is refused), when changes of an earlier session
// that could not be written at its end were taken back, and whenever a settings file could not be
// read and was kept aside (or left where it is), naming that copy. Listens to both suites while it exists; the
// alerts are shown on the main thread, whichever thread saved.
class SettingsSaveAlerts {
public:
    explicit SettingsSaveAlerts(const AppServices& services);
    ~SettingsSaveAlerts();

    SettingsSaveAlerts(const SettingsSaveAlerts&) = delete;
    SettingsSaveAlerts& operator=(const SettingsSaveAlerts&) = delete;

    // Runs on the main thread after the alert that the suite holding the workflows takes more than
    // a save may write (at start, or when a save was refused for its size).
    void setWorkflowsFullHandler(std::function<void()> handler);

    // The alerts of deferred, refused and recovered saves. A file too large to be saved is told
    // as full when it holds the workflows, else as a deferral.
    static Alert alertFor(const SettingsSaveNotice& notice, bool holdsWorkflows);
    static Alert alertFor(const CorruptSettingsFile& file);
    // "Settings File Full": the saved workflows take excess bytes more than the settings file at
    // path can hold, so no change can be saved until workflows are removed.
    static Alert fullFileAlert(const QString& path, qint64 excess);
    // "Settings File Full" for one change: the settings file at path lacks that many bytes for it,
    // so it was not made.
    static Alert noRoomAlert(const QString& path, qint64 lacking);
    // "Settings File Full" for changes from the user's other computers: the settings file at path
    // lacks that many bytes for them, so they wait there.
    static Alert pulledNoRoomAlert(const QString& path, qint64 lacking);
    // The reason a saved workflow is shown read-only meanwhile, in that alert's words.
    static QString fullFileReason();
    // An amount of storage as the alerts say it ("1.3 MB"), rounded up.
    static QString sizeText(qint64 bytes);

private:
    std::shared_ptr<SettingsSuite> standardSuite_;
    std::shared_ptr<SettingsSuite> groupSuite_;
    // Shared with the notices on their way to the main thread, which hold it weakly.
    std::shared_ptr<std::function<void()>> workflowsFull_ = std::make_shared<std::function<void()>>();
};

} // namespace quillery
