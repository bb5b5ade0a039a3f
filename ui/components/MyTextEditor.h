#pragma once

#include "ui/components/PlainTextEdit.h"

#include <QProperty>

namespace quillery {

// The point size the text editors draw at for the stored "fontSize": clamped to 6…200, since a
// huge stored size freezes the text layout. The stored value is left as it is.
[[nodiscard]] int editorPointSize(int storedSize);

// A framed plain-text editor in the system font at the app's text size, which it follows.
class MyTextEditor final : public PlainTextEdit {
    Q_OBJECT

public:
    // Follows the stored text size it is given, which must outlive it.
    explicit MyTextEditor(QBindable<int> fontSize, QWidget* parent = nullptr);

    // Sets the text without announcing it as an edit.
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return toPlainText(); }

signals:
    // The user changed the text.
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void applyFontSize();
    // Word wrapping, or breaking anywhere while the text holds a run too long to wrap by words.
    void fitWrapModeTo(QStringView text);

    QBindable<int> fontSize_;
    QPropertyNotifier fontSizeNotifier_;
    bool settingText_ = false;
};

} // namespace quillery
