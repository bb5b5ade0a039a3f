#pragma once

#include <QProperty>
#include <QWidget>

class QLabel;

namespace quillery {

class MyTextEditor;

// The multi-line editor of an AI action's prompt at the app's text size, as wide and high as it is
// given but never lower than its examples need, with grey example text over it while the prompt is
// empty and the editor has no focus.
// The examples ignore the mouse, so a click on them reaches the editor.
class PromptEditor final : public QWidget {
    Q_OBJECT

public:
    // Follows the stored text size it is given, which must outlive it.
    PromptEditor(QBindable<int> fontSize, const QString& placeholder, QWidget* parent = nullptr);

    [[nodiscard]] MyTextEditor* editor() const { return editor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updatePlaceholder();
    void placePlaceholder();

    MyTextEditor* editor_;
    QLabel* placeholder_;
    bool focused_ = false;
};

} // namespace quillery
