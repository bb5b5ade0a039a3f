#pragma once

#include <QWidget>

namespace quillery {

class RunController;

// Shown exactly while a web request of an AI action runs: no title, a busy indicator with
// "Processing" and "Cancel", on a card over the screen it is shown over. It only tells: it never
// takes the focus, so typing goes on where it went and the window's shortcuts keep working. A click
// on Cancel, or Esc in the window it is shown in, cancels the requests; the notice goes only when
// the action reports the end of its request.
class ProcessingDialog final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kText = QStringLiteral("Processing");
    static inline const QString kCancel = QStringLiteral("Cancel");

    ProcessingDialog(RunController& runs, QWidget* parent);
    ~ProcessingDialog() override;

    // Shows the notice centred over host (the parent it was made with, or a sheet over it), moving
    // it there from wherever it was shown before. When a host other than its parent hides, or the
    // notice is hidden over one, the notice goes back to its parent, so it never goes with a sheet.
    void showOver(QWidget* host);

public slots:
    // Cancel and Esc: the requests are cancelled, the notice stays.
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    [[nodiscard]] bool takesEscape(QObject* receiver, QEvent* event) const;

    RunController& runs_;
    QWidget* const home_;
};

} // namespace quillery
