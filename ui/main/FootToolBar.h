#pragma once

#include "app/ScreenContext.h"

#include <QWidget>

class QToolButton;

namespace quillery {

class ShareMenu;

// The row of buttons under a result: full screen, move the result into the input, run now, share,
// copy. Each tool bar opens its own share menu.
class FootToolBar : public QWidget {
    Q_OBJECT

public:
    // The outer buttons keep this much room from the edges.
    static constexpr int kEdgeInset = 22;

    FootToolBar(const ScreenContext& context, QWidget* parent = nullptr);

    QToolButton* fullScreenButton() const { return fullScreen_; }
    QToolButton* replaceInputButton() const { return replaceInput_; }
    QToolButton* runButton() const { return run_; }
    QToolButton* shareButton() const { return share_; }
    QToolButton* copyButton() const { return copy_; }

private:
    void share();

    ScreenContext context_;
    QToolButton* fullScreen_ = nullptr;
    QToolButton* replaceInput_ = nullptr;
    QToolButton* run_ = nullptr;
    QToolButton* share_ = nullptr;
    QToolButton* copy_ = nullptr;
    ShareMenu* shareMenu_ = nullptr;
};

} // namespace quillery
