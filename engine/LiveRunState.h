#pragma once

#include <QByteArray>

namespace quillery {

// What a run's actions show while the run still goes on, or after it ended whatever became of its
// result: the busy state of a web request and a downloaded image. Unlike reports (RunReporter),
// each call reaches the application state at once: the app posts it to the main thread. Whoever
// shows nothing (the command line) gives none, and the calls go nowhere. Any thread.
class LiveRunState {
public:
    virtual ~LiveRunState() = default;
    // An action's web request opened (true) or ended (false).
    virtual void setLoadingWebResults(bool loading) = 0;
    // The bytes of the image an action downloaded.
    virtual void setImageData(const QByteArray& data) = 0;
};

} // namespace quillery
