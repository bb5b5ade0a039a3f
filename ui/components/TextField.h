#pragma once

#include "ui/components/PartlyShownValue.h"

#include <QLineEdit>
#include <QString>

namespace quillery {

// The window's one-line field for a user's value (an option, a name, a secret). It takes a value
// of any length, and shows one longer than kLongestShownValue units by its start, editing the whole
// (PartlyShownValue): Qt lays a field's whole text out as one line at every change.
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
    [[nodiscard]] const QString& value() const { return value_.value(); }
    // Whether part of the value is not shown.
    [[nodiscard]] bool showsPart() const { return value_.showsPart(); }

signals:
    // The user changed the value; it is the whole value.
    void valueEdited(const QString& value);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void noteSelection();
    [[nodiscard]] bool selectionReachesTheRest() const;
    // Whether Copy and Cut take the hidden rest along with the selection.
    [[nodiscard]] bool copiesToTheEnd() const;
    void textWasEdited(const QString& text);
    void display(const QString& text);
    void step(bool back);
    void copyToTheEnd(bool cut);
    void updateToolTip();

    PartlyShownValue value_{kLongestShownValue};
    // The selection when the user's last input began.
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    // The tool tip says that part is shown.
    bool partToolTip_ = false;
};

} // namespace quillery
