#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quillery {

struct FileChooserRequest {
    // Folder: an existing folder.
    enum class Mode { Open, Save, Folder };
    Mode mode = Mode::Open;
    QString title;
    // A QFileDialog name filter, e.g. "Text or JSON (*.txt *.json);;All files (*)".
    QString filter;
    // Save: the file name offered at first.
    QString suggestedName;
    // Save: added when the user types a name without one (no dot).
    QString defaultSuffix;
    // The folder the dialog opens in; the home folder when empty or gone.
    QString directory;
};

// Asks the user for one file or folder in a window-modal QFileDialog shown with open(), never exec(). Tests
// script the answers instead. Main thread. Asked for a file to open, a folder the user opens is the
// answer too (the caller says it cannot be read), rather than a place the dialog goes into.
class FileChooser {
public:
    // The chosen path, or nothing when the user cancelled.
    using Completion = std::function<void(const std::optional<QString>& path)>;
    // Answers requests in place of the dialog; an empty function brings the dialog back.
    using Script = std::function<std::optional<QString>(const FileChooserRequest&)>;

    // Shows the dialog over parent's window and calls completion once, after it closed, unless
    // parent is gone by then (the answer may come after the screen that asked). Scripted:
    // completion runs from the event loop, as after a real dialog.
    static void choose(QWidget* parent, const FileChooserRequest& request, Completion completion);

    static void setScript(Script script);
};

} // namespace quillery
