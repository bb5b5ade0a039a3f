#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace quillery {

// The columns of a grid whose cells are at least `minimum` wide: as many as fit with `spacing`
// between them, at least one. Each takes an equal share of the width, or exactly `maximum` when
// that is smaller, the columns then centred.
struct AdaptiveColumns {
    int count = 1;
    qreal width = 0;
    qreal left = 0;
    int spacing = 0;

    [[nodiscard]] static AdaptiveColumns fit(int width, int minimum, int spacing, int maximum = QWIDGETSIZE_MAX);
    // The left edge of a column.
    [[nodiscard]] qreal x(int column) const { return left + column * (width + spacing); }
};

// Lays its widgets out row by row in adaptive columns (AdaptiveColumns), each centred in its cell;
// rows are as high as their tallest widget and rowSpacing apart. Height follows width.
class AdaptiveGridLayout final : public QLayout {
public:
    AdaptiveGridLayout(int minimumColumnWidth, int rowSpacing, QWidget* parent = nullptr,
                       int maximumColumnWidth = QWIDGETSIZE_MAX);
    ~AdaptiveGridLayout() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(items_.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;

    [[nodiscard]] Qt::Orientations expandingDirections() const override { return {}; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (or only measures) and returns the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int minimumColumnWidth_;
    int maximumColumnWidth_;
    int rowSpacing_;
};

} // namespace quillery
