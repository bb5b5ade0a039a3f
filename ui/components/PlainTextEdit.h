#pragma once

#include "ui/components/ExactText.h"

#include <QPlainTextEdit>
#include <QEvent>
#include <QPoint>
#include <QPointF>
#include <QStringView>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace quillery {

// The window's view of a user's plain text: every editor and view of such a text derives from it,
// so that each keeps the text exactly and lays it out by one rule.
//
// The text (value) is kept exactly beside the document (ExactText): the document makes a paragraph
// break of every line break and Qt's plain-text reading and copying make spaces of U+00A0 and line
// feeds of U+2028, so the view is never read back. Each change of the document is applied to the
// value: a paste or drop inserts the data's exact text (plainTextOf), typing is what was typed
// (Enter and Shift+Enter a line feed); Copy, Cut and a drag give the value's own characters. What a
// change of the document did is read from the change itself, between the common start and end of
// what it replaced and what it holds, against the selection as it was before Qt handled the key or
// input method. Undo and Redo are the value's own history, one step per change (typing merged as Qt
// merges it, an input method's commits with it), whatever their size, within the history's limits;
// Qt's history, which would bring back what the document holds, is off.
//
// A value longer than longestShown is shown by its start (ExactText), and the user's edits apply to
// the whole value: an edit within the start keeps the rest after it; an edit of a selection that
// reaches the end of the start (Select All, Shift+End) takes the rest with it, and Copy, Cut and a
// drag of such a selection take it along. An insertion larger than largestChange (by default the
// longest shown), or a step of the history that reaches into the rest, shows the value anew
// (showValueAnew), or in a view that takes large insertions in pieces, brings the insertion in
// (showInsertion). A removal larger than largestChange, of less than all that shows, shows the
// value anew too: the document keeps what it removes in its buffer, and later compacts it in one
// go, copying all it holds besides.
//
// Layout, in time linear in the text's length:
// - a run without a blank longer than kLongestRunWrappedByWords breaks anywhere. Wrapping by words,
//   Qt looks across the whole run for a break on every line it lays out, in time that grows with
//   the square of the run: a pasted 1 MB token took minutes;
// - a tab stops every four spaces of the view's font, and follows it.
// The wrapping follows every change of the text; the whole text shown anew is laid out once.
//
// A view may show a line longer than a paragraph's limit (setLongestParagraph) in pieces: the
// document holds a paragraph break of its own after each piece, which the value lacks. Qt lays out a
// paragraph whole at each change of it, so a line of millions of units loaded in chunks cost time in
// the square of its length, and each keystroke in its whole length. The pieces are cut only where
// the program puts text in (a load, a paste, a drop, an undo or redo), at least the limit apart,
// never inside a surrogate pair or before a combining mark; typing grows a piece. The breaks are
// display only: positions, the selection, Copy, Cut, a drag and the value skip them, Backspace and
// Delete next to one erase the character beyond it, and the arrow keys step over it. Steps and
// deletions by words (Ctrl with the arrows, Backspace and Delete), the word a double-click selects,
// the line a triple-click selects, deletion to the line's end, an input method's text around the
// cursor and its replacements, and the text a screen reader is given (where a break is U+2060 WORD
// JOINER, so that positions stay those of Qt's own accessibility events) go over a break as over
// nothing, and a selection they make is offered whole as the primary selection, as Qt offers its
// own; a line break typed beside one takes its place. The rows of a line in pieces are the
// pieces: Home, End, Up and Down move by them as by the rows of a wrapped line.
//
// While a view that takes its value in parts is taking it (a load, see beginLoad), it is read-only
// to Qt, but the user's input is not dropped: it edits the value at the cursor the load is to leave,
// in the order it comes.
//
// It also ignores a paste or drop that offers no data at all, which Qt's own insertion does not
// survive: an X11 clipboard that nobody owns offers just that.
//
// Tab is chosen where the editor is made (TabKey): a form field passes the focus on with Tab and
// back with Shift+Tab and never takes either as text; the window's main text types Tab as a
// character (during a load too), and Shift+Tab, which types nothing, still leaves it.
class PlainTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr qsizetype kLongestRunWrappedByWords = 4096;
    static constexpr int kSpacesPerTab = 4;
    // A paragraph this long takes Qt some 0.1 s to lay out.
    static constexpr qsizetype kLongestShownValue = 64 * 1024;
    static constexpr qsizetype kShowsWhole = ExactText::kWhole;

    enum class TabKey { movesFocus, typesTab };

    explicit PlainTextEdit(QWidget* parent = nullptr, qsizetype longestShown = kLongestShownValue,
                           TabKey tab = TabKey::movesFocus);

    // Whether text holds a run without a blank longer than kLongestRunWrappedByWords.
    [[nodiscard]] static bool holdsRunTooLongToWrapByWords(QStringView text);

    // A value from the program; not announced as an edit, and the history starts anew. The same
    // value leaves the editor, its cursor and its history alone.
    void showValue(const QString& value);
    // A value from the program that the user may take back: one step of the history, the cursor at
    // the start; not announced as an edit.
    void replaceValue(const QString& value);
    // The whole value.
    [[nodiscard]] const QString& value() const { return text_.text(); }
    // Whether part of the value is not shown.
    [[nodiscard]] bool showsPart() const { return text_.showsPart(); }
    // Whether the document shows what it shows of the value as it should: each line break one
    // paragraph break, every other character as the value has it. Debug builds check it after
    // every change; it takes time in the length of what shows.
    [[nodiscard]] bool documentShowsValue() const;

    // The user's Undo and Redo (keys, menu); they do nothing while the view is read-only.
    void undoEdit() { step(true); }
    void redoEdit() { step(false); }
    [[nodiscard]] bool canUndo() const { return text_.canUndo(); }
    [[nodiscard]] bool canRedo() const { return text_.canRedo(); }

    // What an input method is told of the text: in a line in pieces, the line's text around the
    // cursor without the view's breaks. (Input methods also call it by name, with an argument.)
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

signals:
    // The user changed the value; it is the whole value.
    void valueEdited(const QString& value);

protected:
    // Chooses the wrapping for a text that is about to replace the whole text.
    void fitLayoutTo(QStringView text);

    // For a view that takes a text in parts: the value from the program, its history anew, shown up
    // to `shown` units; showStartAgain shows the value's start anew, its history kept; showMore
    // shows the value's units after the shown start up to `end` (never inside a CR LF, at most
    // unshownEnd). None is announced as an edit.
    void takeValue(const QString& value, qsizetype shown);
    void showStartAgain(qsizetype shown);
    void showMore(qsizetype end);
    // Lines longer than units are shown in pieces of about that length (by default none is).
    void setLongestParagraph(qsizetype units) { longestParagraph_ = units; }
    // Insertions larger than this go through showValueAnew, or come in pieces (showInsertion)
    // when inPieces; removals larger than this go through showValueAnew.
    void setLargestChange(qsizetype units, bool inPieces = false)
    {
        text_.setLargestViewEdit(units);
        text_.setTakesLargeInsertionsInPieces(inPieces);
    }
    // The part of the value that the view lacks (see showMore), as value positions: from the end of
    // its shown start to where the part it shows after it begins (the value's end without one).
    [[nodiscard]] qsizetype unshownStart() const { return text_.shownLength(); }
    [[nodiscard]] qsizetype unshownEnd() const { return text_.unshownEnd(); }
    // A change too large to go into the view at once, or reaching past what it shows: the value is
    // to be shown anew, the cursor at `cursor` (a position in the value). By default its start is
    // shown at once.
    virtual void showValueAnew(qsizetype cursor);
    // An insertion too large to go into the view at once is to come in pieces by showMore, up to
    // unshownEnd, the cursor at `cursor` (a position in the value) once it is in; the view holds
    // what was around it. By default it comes in at once.
    virtual void showInsertion(qsizetype cursor);
    // The cursor at a position in the value (or the end of what shows, when it is past that); during
    // a load, where the load leaves it.
    void placeCursor(qsizetype valuePosition);

    // A load: the view takes the value in parts (showMore) until endLoad, the cursor going to
    // `cursor` (a value position) at its end. While the view takes input during loads (by default
    // it does not; the owner says so while the user may edit), it is read-only to Qt but the user's
    // input meanwhile edits the value there, in the order it comes: typed text, an input method's
    // text, Enter, Backspace, Delete, Paste, Undo and Redo at once; a key that needs the view (a
    // move, a selection, Copy, a deletion by words) waits, with all that comes after it, until the
    // load ends, and so does a press or double-click of the left or middle button, at the place in
    // the value it was over. A new load during one moves the cursor it leaves; a new value puts it
    // at the start.
    void beginLoad(qsizetype cursor);
    // The cursor where the load leaves it; then, once the view is editable again, the input that
    // waited, in order (which may begin a load again, the rest waiting for its end).
    void endLoad();
    void applyWaitingInput();
    [[nodiscard]] bool loads() const { return loadCursor_.has_value(); }
    void setTakesInputWhileLoading(bool takes);
    // The user's input during a load edited the value: what is now from…to there, or, for a step of
    // the history, anywhere (to < 0). By default nothing follows.
    virtual void editedDuringLoad(qsizetype from, qsizetype to);
    // The user's edit went into the view at once, outside a load: what is now from…to in the value
    // (from == to where a removal joined the text around it). By default nothing follows.
    virtual void editedAtOnce(qsizetype from, qsizetype to);

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class PlainTextAccessible;

    // Text as the document takes it, with the view's own breaks in it.
    struct Pieces {
        QString text;
        // Where the breaks go, as offsets in the document from the text's start.
        std::vector<qsizetype> breaks;
        // Positions the text takes in the document.
        qsizetype length = 0;
    };
    // text cut into pieces where it would make a paragraph longer than the limit, between `before`
    // units of its paragraph before it and `after` units after it.
    [[nodiscard]] Pieces piecesOf(const QString& text, qsizetype before, qsizetype after) const;
    // The document's length, and positions between the document and the view of the value
    // (ExactText's view positions, without the breaks). A view position where breaks are is before
    // them, or after them (afterBreaks).
    [[nodiscard]] qsizetype documentLength() const { return text_.viewLength() + qsizetype(breaks_.size()); }
    [[nodiscard]] qsizetype fromDocument(qsizetype documentPosition) const;
    [[nodiscard]] qsizetype toDocument(qsizetype viewPosition, bool afterBreaks = false) const;
    // The document's from…to went, and `inserted` positions came in their place with breaks at
    // `added` (offsets from `from`).
    void spliceBreaks(qsizetype from, qsizetype to, qsizetype inserted, const std::vector<qsizetype>& added = {});
    // The document's text from…to as it was before a change: the value's view form with the breaks.
    [[nodiscard]] QString documentForm(qsizetype from, qsizetype to) const;
    // The document's from…to replaced by text, cut into pieces, as the program's change; typed
    // text without line breaks grows the piece it goes into.
    void insertPieces(qsizetype from, qsizetype to, const QString& text, bool typed = false);
    // Drops breaks that no longer stand between two pieces of a line, near the document's from…to.
    void dropLoneBreaks(qsizetype from, qsizetype to);
    // The same near the user's changes since the last call: a line break typed beside a break
    // takes its place.
    void dropLoneBreaksNearChanges();
    [[nodiscard]] bool isBreak(qsizetype documentPosition) const;
    // Whether the paragraph ends in a break of the view: the line goes on in the next one.
    [[nodiscard]] bool joinsNext(const QTextBlock& block) const;
    // Whether the paragraph is a piece of a longer line.
    [[nodiscard]] bool isPiece(const QTextBlock& block) const;
    // The document positions where the line through documentPosition starts and ends.
    [[nodiscard]] qsizetype lineStart(qsizetype documentPosition) const;
    [[nodiscard]] qsizetype lineEnd(qsizetype documentPosition) const;
    // Where a step by words from a document position ends, over breaks as over nothing, by the rule
    // Qt steps by within a paragraph; within the line.
    [[nodiscard]] qsizetype wordStep(qsizetype documentPosition, bool forward) const;
    // The word a double-click at the document position selects, by Qt's rule, over breaks.
    [[nodiscard]] std::pair<qsizetype, qsizetype> wordAt(qsizetype documentPosition) const;
    // The line a triple-click at the document position selects, the break after it included.
    [[nodiscard]] std::pair<qsizetype, qsizetype> lineAt(qsizetype documentPosition) const;
    // Selects from…to, in the order given.
    void select(qsizetype anchor, qsizetype position);
    // Offers a selection made here rather than by Qt as the primary selection, as Qt offers its
    // own: the value's characters, without the view's breaks.
    void offerPrimarySelection();
    // The document's text from…to (document positions) without the view's breaks.
    [[nodiscard]] QString lineText(qsizetype from, qsizetype to) const;
    // The text a screen reader is given from…to (document positions): a line break is a line feed,
    // a break of the view U+2060 WORD JOINER.
    [[nodiscard]] QString readableText(qsizetype from, qsizetype to) const;
    // Backspace and Delete beside a break erase the character beyond it; a step of the cursor over
    // a break goes on to the next character; steps and deletions by words, and deletion to the end of
    // the line, go over breaks. True when the key was handled.
    bool handleKeyAtBreak(QKeyEvent* event);
    // The user's removal of the document's from…to, as an edit of the value of kind.
    void eraseDocument(qsizetype from, qsizetype to, ExactText::EditKind kind);
    // An input method's commit in a line in pieces, its replacement range counted over breaks as
    // over nothing. True when it was taken.
    bool commitOverBreaks(const QInputMethodEvent& event);
    // The window of the line around the cursor that an input method is given, as document positions.
    [[nodiscard]] std::pair<qsizetype, qsizetype> surroundingWindow() const;

    // Input during a load (see beginLoad).
    [[nodiscard]] bool takesInputAside() const { return loadCursor_ && takesInputWhileLoading_; }
    void takeKeyAside(QKeyEvent& event);
    void takeInputMethodAside(QInputMethodEvent& event);
    // What a key is to the view during a load: an edit at the cursor it leaves, a key that needs the
    // view, or none of its own.
    enum class KeyRole { edit, view, none };
    [[nodiscard]] static KeyRole roleDuringLoad(const QKeyEvent& event);
    void applyKeyAside(const QKeyEvent& event);
    // A mouse event during a load that waits (a press, or one that follows input that waits): true
    // when it was taken.
    bool takeMouseAside(const QMouseEvent& event);
    // A mouse event that waited, in the view scrolled as it was then, at the point over the value's
    // position it was over then.
    struct WaitingMouse {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        QPoint scrolled;
        qsizetype valuePosition;
        // At the start of a piece rather than the end of the one before.
        bool afterBreaks;
        // From the cursor's place there to the point.
        QPointF offset;
    };
    void replayMouse(const WaitingMouse& waiting);
    // editedDuringLoad for an edit at from that leaves the cursor where it ends, if the load goes on.
    void followEditAside(qsizetype from);
    // The value's from…to replaced by an input method's commit, as the user's edit.
    void commit(qsizetype from, qsizetype to, const QString& text);
    void updateInputMethod();
    // The data's text in place of the value's from…to, as the user's paste or drop.
    void insertData(const QMimeData& source, qsizetype from, qsizetype to);

    // Called before a change is laid out.
    void fitLayoutToChange(int from, int charsRemoved, int charsAdded);
    void setWrapsAnywhere(bool anywhere);
    void applyTabStop();

    void documentChanged(int from, int removed, int added);
    // A change the document made itself (typing, erasing, an input method, Cut's removal).
    void takeDocumentChange(qsizetype from, qsizetype removed, qsizetype added);
    void noteSelection();
    // The document shows text (a start of the value) in place of what it held.
    void display(QStringView text);
    // The document holds text in place of all it held, laid out once.
    void replaceDocument(const QString& text);
    // The value's from…to (value positions) replaced by inserted, as the user's edit of kind, the
    // cursor after it.
    void edit(qsizetype from, qsizetype to, const QString& inserted, ExactText::EditKind kind);
    // Brings the document in line with an edit of the value, the cursor at `cursor` (a value
    // position); without an edit the value is shown anew. typed: the edit is text typed (see
    // insertPieces).
    void follow(const std::optional<ExactText::ViewEdit>& edit, qsizetype cursor, bool typed = false);
    void applyToDocument(const ExactText::ViewEdit& edit, bool typed = false);
    // Scrolls the cursor into sight, unless a load is to place it.
    void showCursor();
    // The selection as value positions: the rest is in it when the selection reaches the end of the
    // shown start.
    [[nodiscard]] std::pair<qsizetype, qsizetype> selectedRange(const QTextCursor& cursor) const;
    void moveSelection(qsizetype to);
    void step(bool back);
    void announceEdit();
    void updateToolTip();
    // In debug builds: documentShowsValue.
    void checkInStep() const;

    ExactText text_{true};
    const qsizetype longestShown_;
    qsizetype longestParagraph_ = kShowsWhole;
    // Document positions, ascending, of the breaks the view put between the pieces of long lines.
    std::vector<qsizetype> breaks_;
    // The document is changed from the value: its change signals are not the user's.
    bool applying_ = false;
    // The wrapping is chosen for the whole text going in.
    bool fittedWhole_ = false;
    // A change of ours came inside an edit block, so its signal comes later; it is skipped then.
    bool skipNextChange_ = false;
    quint64 changesSeen_ = 0;
    // The document changed the value; textChanged announces it.
    bool changedByDocument_ = false;
    // The selection as the user last left it (view positions): what a change replaced.
    qsizetype selectionStart_ = 0;
    qsizetype selectionEnd_ = 0;
    // Qt handles an input: the selection noted before it stays.
    bool selectionHeld_ = false;
    bool partToolTip_ = false;
    // Where the user's changes since the last look for lone breaks lie (document positions); none
    // while from > to.
    qsizetype changedFrom_ = kShowsWhole;
    qsizetype changedTo_ = -1;
    // A double-click's time and place, for the triple-click that may follow it.
    qint64 doubleClickedAt_ = 0;
    QPoint doubleClickPoint_;
    // After a double- or triple-click in a line in pieces, a drag selects by words or lines from the
    // one clicked (document positions).
    enum class DragUnit { none, word, line };
    DragUnit dragUnit_ = DragUnit::none;
    qsizetype dragFrom_ = 0;
    qsizetype dragTo_ = 0;
    // During a load, where it leaves the cursor (a value position).
    std::optional<qsizetype> loadCursor_;
    bool takesInputWhileLoading_ = false;
    // Input that came during a load and waits for its end, in order.
    std::deque<std::function<void()>> waitingInput_;
};

} // namespace quillery
