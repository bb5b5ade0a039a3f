#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>

namespace quillery {

class SymbolPicker;

// A button showing a symbol and its name, "pencil" at first; a click opens SymbolPicker on it and a
// pick shows at once. The choice stays inside the button.
class IconPicker final : public QPushButton {
    Q_OBJECT

public:
    static inline const QString kInitialIcon = QStringLiteral("pencil");

    explicit IconPicker(QWidget* parent = nullptr);

    [[nodiscard]] QString iconName() const { return icon_; }

private:
    void setIconName(const QString& name);
    void openPicker();

    QString icon_;
    QPointer<SymbolPicker> picker_;
};

} // namespace quillery
