#pragma once

#include "app/ScreenContext.h"

#include <QDialog>
#include <QString>

class QPushButton;

namespace quillery {

class FootToolBar;
class ResultAreaView;

// The result over the whole window: a bar with "Copy", the title "Results" and "Close", the result
// area (while a sequence is active; a speech result shows as its text) and the result's tool bar,
// whose full-screen button clears the flag that keeps this sheet open. It covers the main window
// and follows its size. Opened anew each time, so the Markdown view starts at "HTML". Esc closes it.
class ResultFullScreenView final : public QDialog {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("Results");
    static inline const QString kCopy = QStringLiteral("Copy");
    static inline const QString kClose = QStringLiteral("Close");

    // Children are named copyButton, closeButton, resultArea and toolBar.
    explicit ResultFullScreenView(const ScreenContext& context, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToWindow();
    void updateResultArea();

    ScreenContext context_;
    ResultAreaView* resultArea_ = nullptr;
    FootToolBar* toolBar_ = nullptr;
};

} // namespace quillery
