#pragma once

#include "app/AlertPresenter.h"

#include <QObject>
#include <QPointer>

#include <deque>

#include <QDialog>
#include <QWidget>

namespace quillery {

// Shows the application state's alerts over the main window: a QMessageBox for an alert without a
// field, a QInputDialog for one with a field. Texts are shown as given; the first Default button is
// the default button (Enter answers it), else the Cancel button; a Cancel button is the escape
// button (Esc answers it); a Destructive button has red text; handlers get the field's text
// unchanged. Window-modal through open(); one alert at a time, later ones wait their
// turn. Main thread.
class WindowAlertPresenter final : public QObject, public AlertPresenter {
    Q_OBJECT

public:
    explicit WindowAlertPresenter(QWidget* window = nullptr);
    ~WindowAlertPresenter() override;

    // The window alerts open over; may change while nothing is shown.
    void setWindow(QWidget* window);

    void present(Alert alert) override;

    // The alert on screen, or nullptr; alerts waiting behind it.
    [[nodiscard]] QDialog* currentDialog() const { return current_; }
    [[nodiscard]] int waitingCount() const { return int(waiting_.size()); }

signals:
    // An alert's dialog is on screen.
    void shown(QDialog* dialog);

private:
    void showNext();
    QDialog* makeMessageBox(const Alert& alert);
    QDialog* makeInputDialog(const Alert& alert);

    QPointer<QWidget> window_;
    QPointer<QDialog> current_;
    std::deque<Alert> waiting_;
};

} // namespace quillery
