#pragma once

#include <QString>
#include <QWidget>

namespace quillery {

// The twelve colour swatches a workflow may take, in the order of ColorTable::swatchNames(): filled
// circles in adaptive columns, a ring around the selected one. Only a click inside a circle picks
// its colour; the arrow keys step through them. Only a change of the selection is announced. A
// selection that names no swatch (or none) shows no ring.
class ColorSwatchView final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)

public:
    static constexpr int kSwatchSize = 30;
    static constexpr int kSwatchInset = 8;
    static constexpr int kRingSize = 40;
    static constexpr int kRingWidth = 2;
    static constexpr int kMinimumColumnWidth = 40;
    static constexpr int kColumnSpacing = 8;
    static constexpr int kRowSpacing = 15;
    static constexpr int kGridInset = 10;
    // How opaque the swatches are drawn while the view is disabled.
    static constexpr qreal kDisabledOpacity = 0.4;

    explicit ColorSwatchView(const QString& selection = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString selection() const { return selection_; }
    void setSelection(const QString& name);

    // The circle of a swatch, in the view's coordinates at its current width; empty for a name
    // that is not a swatch.
    [[nodiscard]] QRect swatchRect(const QString& name) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void selectionChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QRect swatchRect(int index, int width) const;

    QString selection_;
};

} // namespace quillery
