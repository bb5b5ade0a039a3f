#pragma once

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace quillery {

class TextField;

// The rows panels are made of. Widths are device-independent pixels; 0 lets the control take
// the row's free width.

// A label, a stretch and a one-line field with an empty placeholder that takes a value of any
// length (TextField).
class TextRow final : public QWidget {
    Q_OBJECT

public:
    TextRow(const QString& label, int fieldWidth, QWidget* parent = nullptr);
    // With a field of another kind (a secret's), which the row takes.
    TextRow(const QString& label, TextField* field, int fieldWidth, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* label() const { return label_; }
    [[nodiscard]] TextField* field() const { return field_; }

private:
    QLabel* label_;
    TextField* field_;
};

// The title on the leading side and a text-less check box on the trailing side, named by the
// title for accessibility; clicking the title flips it too.
class ToggleRow final : public QWidget {
    Q_OBJECT

public:
    explicit ToggleRow(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QCheckBox* checkBox() const { return checkBox_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* checkBox_;
};

// A label, a stretch and a picker of the entries in enum order, each holding its raw value (its
// index) as item data. Entry labels are shown as they stand.
class PickerRow final : public QWidget {
    Q_OBJECT

public:
    PickerRow(const QString& label, const QStringList& entries, int pickerWidth = 0, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* label() const { return label_; }
    [[nodiscard]] QComboBox* picker() const { return picker_; }

private:
    QLabel* label_;
    QComboBox* picker_;
};

// The entries as a picker's items, each with its index as item data.
void fillPicker(QComboBox* picker, const QStringList& entries);

// A line of help under a control: 12 pt, in the placeholder colour.
[[nodiscard]] QLabel* hintLabel(const QString& text, QWidget* parent);

// Puts `below` under `above`, `spacing` apart and leading-aligned, where `above` stood in its
// parent's layout.
void putUnder(QWidget* above, QWidget* below, int spacing = 0);

} // namespace quillery
