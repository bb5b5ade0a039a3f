#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace quillery {

// A small spinning arc that says work is under way. It turns only while it runs and can be seen
// (from its show to its hide, which a minimised window sends too), so that a hidden or idle window
// wakes for nothing. With animations off it stands still.
class BusyIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(QWidget* parent = nullptr);

    // Shows and spins; stop() hides it.
    void start();
    void stop();
    void setRunning(bool running);
    [[nodiscard]] bool isRunning() const { return running_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followState();

    QTimer* timer_;
    int angle_ = 0;
    bool running_ = false;
    // Between a show event and a hide event.
    bool shown_ = false;
};

} // namespace quillery
