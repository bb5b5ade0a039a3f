#pragma once

#include "ui/components/ParagraphGlyphs.h"
#include "ui/components/PlainTextEdit.h"

#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace quillery {

class LargeTextView;

// A text editor that takes a text the program gives it by the text's size, so that no text
// freezes the window (an editor takes in about 11 MB/s):
// - up to 128 Ki UTF-16 units, at once;
// - up to 1 Mi units with no line over 64 Ki, in chunks of about 64 Ki cut at line ends, one per
//   turn of the event loop;
// - larger, in a read-only LargeTextView under a note that says why it is read-only and
//   fixed-width.
// A line over kLongestParagraph units is shown in pieces of about that length, each a paragraph of the
// editor that the text lacks (PlainTextEdit): Qt lays out a whole paragraph at every change of it,
// so that a long line loaded in chunks took time in the square of its length and each keystroke in
// its whole length; in pieces a line of any length loads in time in proportion to it.
// A text with a line over 16 Ki units is not wrapped (Qt lays out a whole line at every change),
// and is drawn without the shaping its scripts do not require (see shapingStrategy), whether the
// program gave it or the user's edit made the line (a paste, two lines joined); an edit that brings
// in a script that needs it has the whole text shaped again.
// A line over 4 Ki units keeps its shaped glyphs between changes: Qt otherwise shapes it anew for
// every cursor position and every paint, several times per keystroke.
// An editor made without the large view (the input) loads every larger text in chunks, cutting
// long lines where it must. A newer text cancels a load under way.
//
// The editor keeps its text exactly (PlainTextEdit). Every edit of the user and every replacement
// from the program can be undone, whatever its size, within the history's limits. A paste, drop,
// undo or redo that brings in more than kAtOnceLimit units comes in chunks as one edit of the user,
// in its place between the text around it, which stays shown, with the cursor after it once
// loaded.
//
// While a text loads, the editor is read-only to Qt, yet what the user types, pastes or commits
// with an input method meanwhile goes into the text at the cursor the load is to leave, in the order
// it comes (see PlainTextEdit::beginLoad).
//
// Only the user's edits are reported; the program's own loads are not echoed back.
class SizedTextEditor : public QWidget {
    Q_OBJECT

public:
    enum class Mode { atOnce, chunked, largeView };

    static constexpr qsizetype kAtOnceLimit = 128 * 1024;
    static constexpr qsizetype kChunkedLimit = 1024 * 1024;
    static constexpr qsizetype kLongestChunkedLine = 64 * 1024;
    static constexpr qsizetype kChunkSize = 64 * 1024;
    // A text with a longer line is shown without wrapping, and without the shaping its scripts do
    // not require.
    static constexpr qsizetype kLongestWrappedLine = kLongestShapedLine;
    // A longer line is shown in pieces.
    static constexpr qsizetype kLongestParagraph = 16 * 1024;
    // Lines from this length up to kChunkedLimit keep their layout's glyphs (some 40 bytes a unit);
    // longer ones are shaped at every use rather than held in memory.
    static constexpr qsizetype kCachedLayoutLine = 4 * 1024;
    static inline const QString kLargeNote =
        QStringLiteral("Large result: shown read-only and fixed-width, without wrapping, so that it stays quick.");

    // Keeps freed blocks of up to 8 MiB in the process's heap instead of handing them back. Qt
    // drops and remakes the layout of an edited line at every keystroke (some 40 bytes a unit), and
    // in fresh pages a line of 100 Ki units costs as much again in page faults. The window program
    // calls it once at its start.
    static void keepLargeBlocksInTheHeap();

    // tab: what Tab does in the editor (PlainTextEdit); the large view, read-only, always passes
    // the focus on.
    explicit SizedTextEditor(bool allowLargeView, QWidget* parent = nullptr,
                             PlainTextEdit::TabKey tab = PlainTextEdit::TabKey::movesFocus);
    ~SizedTextEditor() override;

    // A text from the program (a result, a loaded input). The undo history starts anew.
    void setText(const QString& text);
    // A text from the program that the user may take back: one step of the editor's history, so
    // Ctrl+Z brings the text before it back, the cursor at the start. A text for the large view, or
    // one given while the large view shows, is taken as setText takes it.
    void replaceText(const QString& text);
    // The whole text: the one in the large view while it shows, else the editor's, loaded or not.
    QString text() const;

    // How the last text was taken, and whether its chunks are still coming.
    Mode mode() const { return mode_; }
    bool isLoading() const;

    // Read-only for the user; the large view is read-only whatever this says.
    void setReadOnly(bool readOnly);
    void setTextFont(const QFont& font);

    PlainTextEdit* editor() const { return editor_; }
    LargeTextView* largeView() const { return largeView_; }

    // The choice for a text, by the rules above.
    static Mode modeFor(QStringView text, bool allowLargeView);
    // Where the chunk that begins at from ends: after the last line break within a chunk's
    // length, or, when a line is longer than that, at the chunk's length (never inside a
    // surrogate pair or a CR LF).
    static qsizetype chunkEnd(QStringView text, qsizetype from);

signals:
    // The user changed the text; it is the editor's whole text.
    void edited(const QString& text);
    // A chunked load finished.
    void loaded();

private:
    void loadNextChunk(quint64 generation);
    // The editor's text shown anew, in chunks when large, the cursor at `cursor` once it is in.
    void load(qsizetype cursor);
    // An insertion into the editor's text too large to go in at once comes in chunks, between the
    // text around it, which stays as it is shown; the cursor at `cursor` once it is in.
    void loadInsertion(qsizetype cursor);
    // A load begins, the cursor going to `cursor` at its end; or ends (or stops), the cursor
    // placed and the input that waited applied.
    void beginLoad(qsizetype cursor);
    void endLoad();
    void showEditor();
    // Wrapping, painting and shaping for the lines of text.
    void followLines(QStringView text);
    // The same for the editor's text once the insertion from…to (value positions) is in, looking at
    // the insertion and the lines it joins only: the text around was followed already, and a large
    // insertion into a long text would otherwise read the whole text twice more.
    void followInsertion(qsizetype from, qsizetype to);
    // The same for what the user's input during a load brought in (value positions from…to), or, for
    // a step of the history (to < 0), for the whole text once the load ends.
    void followEditDuringLoad(qsizetype from, qsizetype to);
    // The same for the user's edit that went in at once, what is now from…to (value positions).
    void followEditAtOnce(qsizetype from, qsizetype to);
    void applyReadOnly();
    void applyFont(QStringView text);
    // Called before a change is laid out: text that needs the shaping the font drops brings it back
    // once the change is in.
    void noteShapingNeeded(int from, int charsAdded);
    void editorEdited(const QString& text);

    QStackedWidget* pages_ = nullptr;
    PlainTextEdit* editor_ = nullptr;
    QWidget* largePage_ = nullptr;
    QLabel* largeNote_ = nullptr;
    LargeTextView* largeView_ = nullptr;
    const bool allowLargeView_;

    Mode mode_ = Mode::atOnce;
    bool readOnly_ = false;
    // The font given, and whether the text has a line too long to wrap or shape.
    QFont font_;
    bool longLines_ = false;
    // An edit brought in text the font's lack of shaping would draw badly.
    bool reshape_ = false;
    // The program is changing the editor: its changes are not the user's.
    bool settingText_ = false;
    // The text changed while it loaded where the load has not followed its lines.
    bool changedWhileLoading_ = false;
    quint64 generation_ = 0;
};

} // namespace quillery
