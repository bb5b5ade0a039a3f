#pragma once

#include <QWidget>

class QToolButton;

namespace quillery {

// A − and + pair that steps a whole number by one inside a closed range. It shows a value it is
// given and never changes it by itself: a value outside the range stays as it is until the user
// steps, and a step towards the range then lands on the nearest bound while a step away does
// nothing. Only a user's step that lands in the range emits `stepped`.
class Stepper final : public QWidget {
    Q_OBJECT

public:
    Stepper(qint64 minimum, qint64 maximum, QWidget* parent = nullptr);

    [[nodiscard]] qint64 minimum() const { return minimum_; }
    [[nodiscard]] qint64 maximum() const { return maximum_; }
    [[nodiscard]] qint64 value() const { return value_; }
    // Shows the value; emits nothing.
    void setValue(qint64 value);
    // Moves the range, put in order when given inverted; the value stays. Emits nothing.
    void setRange(qint64 minimum, qint64 maximum);

    // What one step from value gives, or value itself when the step does nothing.
    [[nodiscard]] qint64 stepUpFrom(qint64 value) const;
    [[nodiscard]] qint64 stepDownFrom(qint64 value) const;

    void stepUp();
    void stepDown();

signals:
    void stepped(qint64 value);

private:
    void step(qint64 to);
    void updateButtons();

    qint64 minimum_;
    qint64 maximum_;
    qint64 value_ = 0;
    QToolButton* down_ = nullptr;
    QToolButton* up_ = nullptr;
};

} // namespace quillery
