#pragma once

#include "app/RunController.h"
#include "app/ScreenContext.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace quillery {

class SizedTextEditor;

// The editor of the input text, which it keeps exactly. Typing goes one way into the runs' input
// (which saves it and re-runs the active sequence), which reads the text here rather than holding
// a copy; a text the program puts there (clipboard, result, clear) comes back as one edit the user
// can undo, whatever its size (a large one loads in chunks). A grey placeholder lies over the
// editor while the input is empty.
class InputView : public QWidget, private InputSource {
    Q_OBJECT

public:
    static constexpr int kPlaceholderFontSize = 19;

    InputView(const ScreenContext& context, const QString& placeholderText, QWidget* parent = nullptr);
    ~InputView() override;

    SizedTextEditor* editor() const { return editor_; }

    // Gives the editor the keyboard focus (the window's focus, while it is not the active one), so
    // that typing, and Ctrl+Z after a command replaced the text, go to the input.
    void focusEditor();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] QString inputText() const override;
    void inputChanged();
    void updatePlaceholder();
    void applyFont();

    ScreenContext context_;
    SizedTextEditor* editor_ = nullptr;
    QLabel* placeholder_ = nullptr;
    // The input is being written from the editor.
    bool writing_ = false;
};

} // namespace quillery
