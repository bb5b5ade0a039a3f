#pragma once

#include <QPlainTextEdit>

namespace quillery {

class AppManager;

// The point size the text editors draw at for the stored "fontSize": clamped to 6…200, since a
// huge stored size freezes the text layout. The stored value is left as it is.
[[nodiscard]] int editorPointSize(int storedSize);

// A framed plain-text editor in the system font at the app's text size, which it follows.
class MyTextEditor final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MyTextEditor(AppManager& manager, QWidget* parent = nullptr);

    // Sets the text without announcing it as an edit.
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return toPlainText(); }

signals:
    // The user changed the text.
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyFontSize();

    AppManager& manager_;
    bool settingText_ = false;
};

} // namespace quillery
