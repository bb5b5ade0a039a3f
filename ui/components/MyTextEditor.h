#pragma once

#include "ui/components/PlainTextEdit.h"

#include <QProperty>

namespace quillery {

// The point size the text editors draw at for the stored "fontSize": clamped to 6…200, since a
// huge stored size freezes the text layout. The stored value is left as it is.
[[nodiscard]] int editorPointSize(int storedSize);

// A framed plain-text editor in the system font at the app's text size, which it follows; a form
// field, Tab passing the focus on. Its frame shows the focus.
class MyTextEditor final : public PlainTextEdit {
    Q_OBJECT

public:
    // Follows the stored text size it is given, which must outlive it.
    explicit MyTextEditor(QBindable<int> fontSize, QWidget* parent = nullptr);

    // Sets the text without announcing it as an edit; a long one shows by its start (showValue).
    void setText(const QString& text) { showValue(text); }
    // The whole text.
    [[nodiscard]] const QString& text() const { return value(); }
    // From now on as high as its whole text at its width and size, and never less than
    // leastHeight, without a vertical scroll bar.
    void fitHeightToText(int leastHeight);

signals:
    // The user changed the text; it is the whole text.
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyFontSize();
    void followTextHeight();

    QBindable<int> fontSize_;
    // fitHeightToText's; none while negative.
    int leastHeight_ = -1;
    QPropertyNotifier fontSizeNotifier_;
};

} // namespace quillery
