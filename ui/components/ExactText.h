#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

class QKeyEvent;
class QMenu;
class QWidget;

namespace quillery {

// A user's text kept exactly beside the view that shows it: every character as it came (CR LF, a
// lone CR, U+00A0, U+2028, U+2029, U+FEFF, …), whatever the view makes of it. The view is never
// read back as a whole; each of its changes is applied here, and what the program or an undo
// changes here goes to the view as an edit.
// - The view may show only the text's start: a long value (Qt lays out a paragraph whole, in time
//   and memory that grow with it, about 1.5 µs and 40 bytes a unit), or a text still loading. The
//   rest is kept; the start is never cut inside a surrogate pair or a CR LF.
// - A text document (crLfIsOnePosition) makes one paragraph break of a CR LF that comes in one
//   insertion, and one of each other line break (LF, CR, U+2029, U+FDD0, U+FDD1); it keeps every
//   other character as it is. The text keeps where the view holds such a CR LF, and maps the
//   view's positions to its own. A one-line field counts every unit.
// - Edits have a history of their own, each step the change it made (what went, what came), typing
//   and erasing at one place merged into one step as Qt's own editors merge them.
class ExactText {
public:
    // Text positions: at position, `removed` gave way to `inserted`.
    struct Change {
        qsizetype position = 0;
        QString removed;
        QString inserted;
    };
    // What brings the view in line with a change: its positions from…to replaced by text, in one
    // insertion.
    struct ViewEdit {
        qsizetype from = 0;
        qsizetype to = 0;
        QString text;
    };
    // What made a change, for merging it into the step before. partOfLast joins the step before
    // whatever it was (a move is a removal and an insertion).
    enum class EditKind { typing, erasing, other, partOfLast };
    // A step taken back or again: the view edits of its changes in turn, or showAnew when one of
    // them reached past what the view shows or takes at once; cursor is the text position after
    // the step.
    struct Stepped {
        std::vector<ViewEdit> edits;
        bool showAnew = false;
        qsizetype cursor = 0;
    };

    static constexpr qsizetype kWhole = std::numeric_limits<qsizetype>::max();

    explicit ExactText(bool crLfIsOnePosition) : crLfIsOnePosition_(crLfIsOnePosition) {}

    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] qsizetype shownLength() const { return shown_; }
    [[nodiscard]] bool showsPart() const { return shown_ < text_.size(); }
    [[nodiscard]] QStringView shown() const { return QStringView(text_).first(shown_); }
    [[nodiscard]] QStringView rest() const { return QStringView(text_).sliced(shown_); }
    // Positions of the shown start in the view.
    [[nodiscard]] qsizetype viewLength() const { return shown_ - qsizetype(pairs_.size()); }

    // A text from the program; its history starts anew. The view shows its first `longest` units;
    // returns them.
    QStringView take(const QString& text, qsizetype longest = kWhole);
    // The view shows the start anew, up to `longest` units; the history stays. Returns it.
    QStringView showStart(qsizetype longest);
    // The view appends the units up to `end` (which must not cut a CR LF); returns them.
    QStringView showMore(qsizetype end);

    // Between a view position and a text position. A text position inside a CR LF that the view
    // holds as one position maps to that position.
    [[nodiscard]] qsizetype toText(qsizetype viewPosition) const;
    [[nodiscard]] qsizetype toView(qsizetype textPosition) const;
    // The shown text from…to (view positions) as a text document holds it: each line break one
    // U+2029.
    [[nodiscard]] QString viewForm(qsizetype from, qsizetype to) const;
    // A view's own text back in the text's terms: a paragraph break typed is a line feed.
    [[nodiscard]] static QString typedForm(QString viewText);

    // The view's positions from…to were replaced by `inserted` in one insertion; withRest: the rest
    // went too (an edit of a selection reaching the end of the start). Recorded as a step of kind.
    void viewChanged(qsizetype from, qsizetype to, const QString& inserted, bool withRest, EditKind kind);
    // The text from…to (text positions) replaced by `inserted`, recorded as a step of kind. Returns
    // the view's edit, or nothing when the change reaches past the shown start or its edit would be
    // longer than the view takes at once (the view then shows the start anew).
    std::optional<ViewEdit> replace(qsizetype from, qsizetype to, const QString& inserted, EditKind kind);

    // The longest text a view edit may insert (by default any).
    void setLargestViewEdit(qsizetype units) { largestViewEdit_ = units; }

    // While off, no history is kept (a masked secret's); turning it off drops the history.
    void setKeepsHistory(bool keeps);
    [[nodiscard]] bool canUndo() const { return !undo_.empty(); }
    [[nodiscard]] bool canRedo() const { return !redo_.empty(); }
    // A step back or forward; nothing when there is none.
    std::optional<Stepped> undo() { return step(undo_, redo_, true); }
    std::optional<Stepped> redo() { return step(redo_, undo_, false); }

private:
    struct Step {
        std::vector<Change> changes;
        EditKind kind = EditKind::other;
    };

    // The text from…to (text positions) replaced, without a record.
    std::optional<ViewEdit> apply(qsizetype from, qsizetype to, const QString& inserted);
    // Replaces the shown text's view positions from…to, which are the text positions textFrom…textTo
    // (or up to the end with the rest), by inserted, which the view took in one insertion.
    void splice(qsizetype from, qsizetype to, qsizetype textFrom, qsizetype textTo, const QString& inserted);
    void record(Change change, EditKind kind);
    std::optional<Stepped> step(std::vector<Step>& from, std::vector<Step>& to, bool back);
    // The view positions of the CR LFs that inserted holds, inserted at view position at.
    void pairsOf(QStringView inserted, qsizetype at, std::vector<qsizetype>& into) const;
    // The first pair at or after view position position.
    [[nodiscard]] qsizetype firstPairFrom(qsizetype position) const;

    const bool crLfIsOnePosition_;
    qsizetype largestViewEdit_ = kWhole;
    QString text_;
    qsizetype shown_ = 0;
    // View positions, ascending, of the CR LFs the view holds as one position; only in the shown
    // start.
    std::vector<qsizetype> pairs_;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    bool keepsHistory_ = true;
    // A change reached past the shown start: the view is to show the start anew.
    bool viewStale_ = false;
    // The last step may take in the next typing or erasing.
    bool lastStepOpen_ = false;
};

// What a view of a user's text does with its edit keys, menu and tool tip.
namespace exact_text {

// The tool tip of a view that shows part of the value.
[[nodiscard]] QString partShownToolTip(const ExactText& text);

// Says in the view's tool tip that part of the text shows, or takes back what it said (said
// remembers whether it did).
void updateToolTip(QWidget& view, const ExactText& text, bool& said);

// Points the view's standard context menu at the text's own Undo and Redo when it keeps the
// history (ownHistory), and at copy(cut) for Copy and Cut when `copies`.
void retargetEditActions(QMenu& menu, QWidget& view, const ExactText& text, bool editable, bool ownHistory, bool copies,
                         const std::function<void(bool back)>& step, const std::function<void(bool cut)>& copy);

// Handles the view's Undo and Redo keys with the text's history when it keeps one (ownHistory),
// and Copy and Cut with copy(cut) when `copies`; true when the key was handled (and accepted).
bool handleEditKey(QKeyEvent& event, bool editable, bool ownHistory, bool copies,
                   const std::function<void(bool back)>& step, const std::function<void(bool cut)>& copy);

} // namespace exact_text

} // namespace quillery
