#pragma once

#include <QWidget>

namespace quillery {

// Dims the main screen while the side menu is open; a click on it closes the menu. While the menu
// is closed it is fully transparent and lets every click through.
class DimLayer : public QWidget {
    Q_OBJECT

public:
    explicit DimLayer(QWidget* parent = nullptr);

    // 0 (closed) to 0.4 (open).
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double opacity_ = 0;
};

} // namespace quillery
