#pragma once

#include <QString>
#include <QStringView>

#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

class QAction;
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
// - A view that takes large insertions in pieces (setTakesLargeInsertionsInPieces) keeps what it
//   shows of the text around one: it shows the text's start and its tail, the insertion between
//   them coming in by showMore.
// - A text document (crLfIsOnePosition) makes one paragraph break of a CR LF that comes in one
//   insertion, and one of each other line break (LF, CR, U+2029, U+FDD0, U+FDD1); it keeps every
//   other character as it is. The text keeps where the view holds such a CR LF, and maps the
//   view's positions to its own. A one-line field counts every unit.
// - Edits have a history of their own, each step the change it made, typing and erasing at one
//   place merged into one step as Qt's own editors merge them. A step holds only the side of its
//   change that the text does not (what went while it is done, what came while it is undone), and
//   the history is bounded (HistoryLimits).
// - The text's characters are its own, shared with no string handed in nor with the history, so
//   that an edit copies the whole text only when it outgrows its buffer, which then grows by half
//   again: a whole text that comes in is copied once, with that room. Large buffers get huge pages
//   advised.
class ExactText {
public:
    // What brings the view in line with a change: its positions from…to replaced by text, in one
    // insertion. inPieces: the change's insertion was larger than the view takes at once, and
    // comes in by showMore after this edit, which only removes.
    struct ViewEdit {
        qsizetype from = 0;
        qsizetype to = 0;
        QString text;
        bool inPieces = false;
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
    // The most the history holds: past either bound its oldest steps go, but never the newest one,
    // so that the last change can always be undone. bytes bounds what the steps hold besides the
    // text, and is at least twice the text's own bytes.
    struct HistoryLimits {
        qsizetype steps = 0;
        qsizetype bytes = 0;
    };
    static constexpr HistoryLimits kHistoryLimits{10'000, qsizetype(256) * 1024 * 1024};

    static constexpr qsizetype kWhole = std::numeric_limits<qsizetype>::max();

    explicit ExactText(bool crLfIsOnePosition, HistoryLimits historyLimits = kHistoryLimits)
        : crLfIsOnePosition_(crLfIsOnePosition), historyLimits_(historyLimits)
    {
    }

    [[nodiscard]] const QString& text() const { return text_; }
    // The end of the shown start.
    [[nodiscard]] qsizetype shownLength() const { return shown_; }
    // Whether the view lacks part of the text: the rest after its start, or an insertion still
    // coming in pieces.
    [[nodiscard]] bool showsPart() const { return shown_ < unshownEnd(); }
    // Where the part the view lacks ends: the text's end, or the start of the tail it shows.
    [[nodiscard]] qsizetype unshownEnd() const { return text_.size() - tail_; }
    [[nodiscard]] QStringView shown() const { return QStringView(text_).first(shown_); }
    [[nodiscard]] QStringView shownTail() const { return QStringView(text_).last(tail_); }
    [[nodiscard]] QStringView rest() const { return QStringView(text_).sliced(shown_); }
    // Positions of the view.
    [[nodiscard]] qsizetype viewLength() const { return shown_ + tail_ - qsizetype(pairs_.size()); }

    // A text from the program; its history starts anew. The view shows its first `longest` units;
    // returns them.
    QStringView take(const QString& text, qsizetype longest = kWhole);
    // The view shows the start anew, up to `longest` units; the history stays. Returns it.
    QStringView showStart(qsizetype longest);
    // The view takes the units after its start up to `end` (which must not cut a CR LF), at the
    // start's end (startViewLength before the call); returns them.
    QStringView showMore(qsizetype end);
    // The view position of the start's end.
    [[nodiscard]] qsizetype startViewLength() const { return shown_ - pairsBefore(shown_); }

    // Between a view position and a text position. A text position inside a CR LF that the view
    // holds as one position maps to that position, and one the view lacks to the start's end.
    [[nodiscard]] qsizetype toText(qsizetype viewPosition) const;
    [[nodiscard]] qsizetype toView(qsizetype textPosition) const;
    // The shown text from…to (view positions) as a text document holds it: each line break one
    // U+2029.
    [[nodiscard]] QString viewForm(qsizetype from, qsizetype to) const;
    // A view's own text back in the text's terms: a paragraph break typed is a line feed.
    [[nodiscard]] static QString typedForm(QString viewText);

    // The view's positions from…to were replaced by `inserted` in one insertion; withRest: the rest
    // went too (an edit of a selection reaching the end of the start). Recorded as a step of kind.
    // Not while the view lacks an insertion's pieces.
    void viewChanged(qsizetype from, qsizetype to, QString inserted, bool withRest, EditKind kind);
    // The text from…to (text positions) replaced by `inserted`, recorded as a step of kind. Returns
    // the view's edit, or nothing when the change reaches past the shown start or it would insert
    // or remove more than the view takes at once (the view then shows the start anew). A change
    // that lies wholly in the part the view lacks (after its start, before its tail) is the text's
    // alone: its view edit changes nothing, and the view takes it with that part.
    std::optional<ViewEdit> replace(qsizetype from, qsizetype to, const QString& inserted, EditKind kind);

    // The longest text a view edit may insert or remove (by default any).
    void setLargestViewEdit(qsizetype units) { largestViewEdit_ = units; }
    // Whether a longer insertion into a view that shows the whole text comes in pieces
    // (ViewEdit::inPieces) rather than by showing the text anew.
    void setTakesLargeInsertionsInPieces(bool inPieces) { largeInsertionsInPieces_ = inPieces; }

    // While off, no history is kept (a masked secret's); turning it off drops the history.
    void setKeepsHistory(bool keeps);
    [[nodiscard]] bool canUndo() const { return !undo_.empty(); }
    [[nodiscard]] bool canRedo() const { return !redo_.empty(); }
    // A step back or forward; nothing when there is none.
    std::optional<Stepped> undo() { return step(undo_, redo_, true); }
    std::optional<Stepped> redo() { return step(redo_, undo_, false); }

private:
    struct Change {
        qsizetype position = 0;
        // The side of the change that the text lacks: what it removed while the change is done,
        // what it inserted while it is undone. The text holds the other side, of presentLength
        // units, at position.
        QString absent;
        qsizetype presentLength = 0;
    };
    struct Step {
        std::vector<Change> changes;
        EditKind kind = EditKind::other;
    };

    // The text from…to (text positions) replaced, without a record.
    std::optional<ViewEdit> apply(qsizetype from, qsizetype to, QString inserted);
    // The text from…to replaced while the view is to show it anew.
    void replaceUnseen(qsizetype from, qsizetype to, QString inserted);
    // Replaces the shown text's view positions from…to, which are the text positions textFrom…textTo
    // (or up to the end with the rest), by inserted, which the view took in one insertion.
    void splice(qsizetype from, qsizetype to, qsizetype textFrom, qsizetype textTo, QString inserted);
    // The text from…to, for a step of the history that replaces it.
    [[nodiscard]] QString part(qsizetype from, qsizetype to) const;
    // The text's from…to replaced by inserted, whose characters become the text's own.
    void replaceText(qsizetype from, qsizetype to, QString inserted);
    void record(qsizetype position, QString removed, qsizetype insertedLength, EditKind kind);
    std::optional<Stepped> step(std::deque<Step>& from, std::deque<Step>& to, bool back);
    // Drops the oldest steps past the limits, never the newest one: the last of the redo steps
    // when newestUndone, else the last of the undo steps.
    void limitHistory(bool newestUndone);
    void dropHistory();
    [[nodiscard]] static qsizetype bytesOf(const Step& step);
    // The view positions of the CR LFs that inserted holds, inserted at view position at.
    void pairsOf(QStringView inserted, qsizetype at, std::vector<qsizetype>& into) const;
    // The first pair at or after view position position.
    [[nodiscard]] qsizetype firstPairFrom(qsizetype position) const;
    // The pairs before the text position, which is not in the part the view lacks.
    [[nodiscard]] qsizetype pairsBefore(qsizetype textPosition) const;
    // The units the view lacks between its start and its tail.
    [[nodiscard]] qsizetype unshown() const { return unshownEnd() - shown_; }

    const bool crLfIsOnePosition_;
    const HistoryLimits historyLimits_;
    qsizetype largestViewEdit_ = kWhole;
    bool largeInsertionsInPieces_ = false;
    QString text_;
    qsizetype shown_ = 0;
    // The units at the text's end that the view shows after the part it lacks.
    qsizetype tail_ = 0;
    // View positions, ascending, of the CR LFs the view holds as one position; only in what it
    // shows.
    std::vector<qsizetype> pairs_;
    std::deque<Step> undo_;
    std::deque<Step> redo_;
    qsizetype historyBytes_ = 0;
    bool keepsHistory_ = true;
    // A change reached past the shown start: the view is to show the start anew.
    bool viewStale_ = false;
    // The last step may take in the next typing or erasing.
    bool lastStepOpen_ = false;
};

// What a view of a user's text does with its edit keys, menu and tool tip.
namespace exact_text {

// Notes a view's selection (note) and holds it while Qt handles an input, which may move the
// selection before it tells the edit: the edit is read against the selection it replaced. held is
// the view's flag, which its noting heeds; it is noted again once the input is handled.
class HeldSelection {
public:
    HeldSelection(bool& held, std::function<void()> note);
    ~HeldSelection();
    HeldSelection(const HeldSelection&) = delete;
    HeldSelection& operator=(const HeldSelection&) = delete;

private:
    bool& held_;
    const bool wasHeld_;
    const std::function<void()> note_;
};

// The tool tip of a view that shows part of the value.
[[nodiscard]] QString partShownToolTip(const ExactText& text);

// Says in the view's tool tip that part of the text shows, or takes back what it said (said
// remembers whether it did).
void updateToolTip(QWidget& view, const ExactText& text, bool& said);

// An action of a view's standard context menu: a text view's is named (name, "edit-undo"), a line
// edit's only labelled (label, "&Undo", in QLineEdit's translation, a tab and its shortcut after
// it). Null when the menu has none.
[[nodiscard]] QAction* standardAction(QMenu& menu, const char* name, const char* label);

// The action, when there is one, enabled or not, does what handler does in its stead.
void retarget(QAction* action, QWidget& view, bool enabled, std::function<void()> handler);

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
