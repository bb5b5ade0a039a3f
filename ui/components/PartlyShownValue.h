#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QMenu;
class QWidget;

namespace quillery {

// A user's value that a text view shows by its start alone when it is longer than a bound: Qt lays
// out a paragraph whole, in time and memory that grow with it (about 1.5 µs and 40 bytes a unit),
// so a value of megabytes would hold the window for seconds. The rest of the value is kept, and the
// user's edits of the shown start apply to the whole value:
// - an edit within the start keeps the rest after it;
// - an edit that replaces a selection reaching the end of the start (Select All, Shift+End) takes
//   the rest with it, and so do Copy and Cut of such a selection;
// - the view's own history knows only the shown start, so the value keeps the history of its edits
//   while it is shown in part or has been.
// A value given that the user leaves untouched is given back unchanged.
class PartlyShownValue {
public:
    explicit PartlyShownValue(qsizetype longestShown) : longestShown_(longestShown) {}

    // Takes a value from the program; returns the text to show.
    QString take(const QString& value);

    [[nodiscard]] const QString& value() const { return value_; }
    [[nodiscard]] bool showsPart() const { return !rest_.isEmpty(); }
    [[nodiscard]] qsizetype shownLength() const { return value_.size() - rest_.size(); }
    [[nodiscard]] QString rest() const { return rest_.view().toString(); }

    // Whether the text's selection from start to end, shown as it is now, reaches the hidden rest.
    [[nodiscard]] bool reachesTheRest(qsizetype start, qsizetype end) const
    {
        return showsPart() && start < end && end == shownLength();
    }
    // The user's edit made the shown text `text`, replacing the selection from start to end as it
    // was before; returns the whole value.
    const QString& edited(const QString& text, qsizetype start, qsizetype end);

    // The tool tip of a view that shows part of the value.
    [[nodiscard]] QString partShownToolTip() const;

    // Whether undo and redo are the value's (not the view's own).
    [[nodiscard]] bool keepsHistory() const { return showsPart() || !undo_.empty() || !redo_.empty(); }
    [[nodiscard]] bool canUndo() const { return !undo_.empty(); }
    [[nodiscard]] bool canRedo() const { return !redo_.empty(); }
    // A step back or forward through the edits; the text to show, or nothing when there is none.
    std::optional<QString> undo() { return step(undo_, redo_); }
    std::optional<QString> redo() { return step(redo_, undo_); }

private:
    // The part of a value after its shown start, as a place in that value: taking a value of
    // megabytes copies none of it.
    struct Rest {
        QString source;
        qsizetype from = 0;

        [[nodiscard]] QStringView view() const { return QStringView(source).sliced(from); }
        [[nodiscard]] qsizetype size() const { return source.size() - from; }
        [[nodiscard]] bool isEmpty() const { return size() == 0; }
    };
    struct State {
        QString shown;
        Rest rest;
    };
    // The shown text followed by the rest.
    [[nodiscard]] static QString joined(const QString& shown, const Rest& rest);
    std::optional<QString> step(std::vector<State>& from, std::vector<State>& to);

    qsizetype longestShown_;
    QString value_;
    // The part of the value after the shown text; empty while it is shown whole.
    Rest rest_;
    std::vector<State> undo_;
    std::vector<State> redo_;
};

// What a view of a value that may be shown in part does with it.
namespace partly_shown {

// Says in the view's tool tip that part of the value shows, or takes back what it said (said
// remembers whether it did).
void updateToolTip(QWidget& view, const PartlyShownValue& value, bool& said);

// Points the view's standard context menu at the value's own Undo and Redo while it keeps the
// history, and at copy(cut) for Copy and Cut while the selection reaches the rest (copies).
void retargetEditActions(QMenu& menu, QWidget& view, const PartlyShownValue& value, bool editable, bool copies,
                         const std::function<void(bool back)>& step, const std::function<void(bool cut)>& copy);

// Handles the view's Undo and Redo keys with the value's history while it keeps one, and Copy and
// Cut with copy(cut) while the selection reaches the rest (copies); true when the key was handled
// (and accepted), false when the view's own handling should follow.
bool handleEditKey(QKeyEvent& event, const PartlyShownValue& value, bool editable, bool copies,
                   const std::function<void(bool back)>& step, const std::function<void(bool cut)>& copy);

} // namespace partly_shown

} // namespace quillery
