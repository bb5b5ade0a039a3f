#pragma once

#include <QLineEdit>

#include <optional>

namespace quillery {

// A whole number typed in the user's locale (QLocale(): "1.500" in German is 1500). It shows the
// value it is given and emits `committed` when the user ends an edit (Return or leaving the field)
// with text that parses, whatever the number: 0, negative or beyond any stepper beside it. Text
// that does not parse writes nothing, and the shown value comes back. No validator: it would stop
// the user typing a minus sign or a group separator half-way.
class IntegerField final : public QLineEdit {
    Q_OBJECT

public:
    explicit IntegerField(QWidget* parent = nullptr);

    [[nodiscard]] qint64 value() const { return value_; }
    // Shows the value in the locale's format; emits nothing.
    void setValue(qint64 value);

    // The number the text names in the current locale, or nothing.
    [[nodiscard]] static std::optional<qint64> parse(const QString& text);

signals:
    void committed(qint64 value);

protected:
    void changeEvent(QEvent* event) override;

private:
    void commit();
    void showValue();

    qint64 value_ = 0;
};

} // namespace quillery
