#pragma once

#include <QLabel>

namespace quillery {

// A one-line label that never widens its layout: a text longer than the label ends in "…" (the
// suffix, when there is one, is always shown whole after it). The full text is its tooltip, and
// text() stays the full text with its suffix.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setParts(const QString& text, const QString& suffix = QString());
    // What the label draws at its present width.
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QRect textArea() const;

    QString suffix_;
};

} // namespace quillery
