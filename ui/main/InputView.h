#pragma once

#include "app/ScreenContext.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace quillery {

class SizedTextEditor;

// The editor of the input text, which it keeps exactly. Typing goes one way into the runs' input
// (which saves it and re-runs the active sequence); a text the program puts there (clipboard,
// result, clear) comes back as one edit the user can undo, whatever its size (a large one loads in
// chunks). A grey placeholder lies over the empty editor while it does not have the focus.
class InputView : public QWidget {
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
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
