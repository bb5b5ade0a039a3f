#pragma once

#include "ui/components/PartlyShownValue.h"

#include <QPlainTextEdit>
#include <QStringView>

namespace quillery {

// The window's view of a user's plain text: every editor and view of such a text derives from it,
// so that each lays any text out by one rule, in time linear in the text's length:
// - a run without a blank longer than kLongestRunWrappedByWords breaks anywhere. Wrapping by words,
//   Qt looks across the whole run for a break on every line it lays out, in time that grows with
//   the square of the run: a pasted 1 MB token took minutes;
// - a tab stops every four spaces of the view's font, and follows it.
// The wrapping follows every change of the text; a view that replaces its whole text calls
// fitLayoutTo first, so that the text is laid out once.
//
// An editor of a value (a description, an option) shows it with showValue: a value longer than
// kLongestShownValue is shown by its start, and the user's edits apply to the whole value
// (PartlyShownValue), which valueEdited reports.
//
// It also ignores a paste or drop that offers no data at all, which Qt's own insertion does not
// survive: an X11 clipboard that nobody owns offers just that.
class PlainTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr qsizetype kLongestRunWrappedByWords = 4096;
    static constexpr int kSpacesPerTab = 4;
    // A paragraph this long takes Qt some 0.1 s to lay out.
    static constexpr qsizetype kLongestShownValue = 64 * 1024;

    explicit PlainTextEdit(QWidget* parent = nullptr);

    // Whether text holds a run without a blank longer than kLongestRunWrappedByWords.
    [[nodiscard]] static bool holdsRunTooLongToWrapByWords(QStringView text);

    // A value from the program; not announced as an edit. The same value leaves the editor, its
    // cursor and its history alone.
    void showValue(const QString& value);
    // The whole value, once one is shown.
    [[nodiscard]] const QString& value() const { return value_.value(); }
    // Whether part of the value is not shown.
    [[nodiscard]] bool showsPart() const { return value_.showsPart(); }

signals:
    // The user changed the shown value; it is the whole value.
    void valueEdited(const QString& value);

protected:
    // Chooses the wrapping for a text that is about to replace the whole text.
    void fitLayoutTo(QStringView text);

    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Called before a change is laid out.
    void fitLayoutToChange(int from, int charsRemoved, int charsAdded);
    void setWrapsAnywhere(bool anywhere);
    void applyTabStop();

    void display(const QString& text);
    void noteSelection();
    [[nodiscard]] bool selectionReachesTheRest() const;
    void textWasChanged();
    void step(bool back);
    void copyToTheEnd(bool cut);
    void updateToolTip();

    PartlyShownValue value_{kLongestShownValue};
    // A value is shown (showValue), and the program is showing one.
    bool showsValue_ = false;
    bool showingValue_ = false;
    // The selection when the user's last input began.
    qsizetype selectionStart_ = 0;
    qsizetype selectionEnd_ = 0;
    bool partToolTip_ = false;
};

} // namespace quillery
