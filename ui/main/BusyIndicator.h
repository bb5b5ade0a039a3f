#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace quillery {

// A small spinning arc that says work is under way. With animations off it stands still.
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

private:
    QTimer* timer_;
    int angle_ = 0;
    bool running_ = false;
};

} // namespace quillery
