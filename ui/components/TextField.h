#pragma once

#include "ui/components/ExactText.h"

#include <QClipboard>
#include <QLineEdit>
#include <QString>

namespace quillery {

// The window's one-line field for a user's value (an option, a name, a secret). It takes a value
// of any length, and shows one longer than kLongestShownValue units by its start, editing the whole
// (ExactText): Qt lays a field's whole text out as one line at every change. Each edit of the start
// is read from the change itself, the common start and end of the text before and after it; one of
// a selection that reaches the end of the start (as it was before Qt handled the input) takes the
// rest with it, and so do Copy and Cut of such a selection. A paste or drop inserts the data's
// exact text (plainTextOf). While part of the value shows, or since it did, Undo and Redo are the
// value's own (each step what changed, typing merged); a secret's field (setKeepsNoHistory), and any
// field while masked, keeps no history of its value, shown or not, and its Undo and Redo do nothing.
class TextField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr qsizetype kLongestShownValue = 16 * 1024;

    explicit TextField(QWidget* parent = nullptr);
    explicit TextField(const QString& value, QWidget* parent = nullptr);

    // A value from the program; not announced as an edit. The same value leaves the field, its
    // cursor and its history alone.
    void setValue(const QString& value);
    // The whole value.
    [[nodiscard]] const QString& value() const { return value_.text(); }
    // Whether part of the value is not shown.
    [[nodiscard]] bool showsPart() const { return value_.showsPart(); }

signals:
    // The user changed the value; it is the whole value.
    void valueEdited(const QString& value);

protected:
    // For a secret's field: no history of its value is kept, masked or shown, and what Qt's field
    // recorded of it is dropped now and whenever forgetEdits is called.
    void setKeepsNoHistory();
    // Drops what Qt's field recorded of the edits (it records them in password mode too), keeping
    // the cursor and the selection.
    void forgetEdits();

    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void noteSelection();
    [[nodiscard]] bool isMasked() const;
    // A secret's field or a masked one: no history, and Undo and Redo do nothing.
    [[nodiscard]] bool keepsNoHistory() const { return keepsNoHistory_ || isMasked(); }
    // Whether Undo and Redo are the value's: while part of it shows or since it did, and a history
    // is kept. Otherwise the value's history is dropped here.
    bool keepsHistory();
    // Whether Copy and Cut take the hidden rest along with the selection.
    [[nodiscard]] bool copiesToTheEnd() const;
    void textWasEdited(const QString& text);
    void display(QStringView text);
    void step(bool back);
    void copyToTheEnd(bool cut);
    void pasteExactly(QClipboard::Mode mode);
    void updateToolTip();

    ExactText value_{false};
    // The selection as the user last left it: what an edit replaced.
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    // Qt handles an input: the selection noted before it stays.
    bool selectionHeld_ = false;
    // The tool tip says that part is shown.
    bool partToolTip_ = false;
    bool keepsNoHistory_ = false;
};

} // namespace quillery
