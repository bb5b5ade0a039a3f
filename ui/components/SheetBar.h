#pragma once

#include <QString>
#include <QWidget>

namespace quillery {

class ElidedLabel;

// The top of a sheet: its title in bold, centred over the sheet's width, between a leading and a
// trailing control (either may be null). The title label is named titleLabel; a long title ends
// in "…" rather than widening the sheet.
class SheetBar final : public QWidget {
public:
    SheetBar(QWidget* leading, const QString& title, QWidget* trailing, QWidget* parent = nullptr);

    void setTitle(const QString& title);

private:
    ElidedLabel* title_ = nullptr;
};

} // namespace quillery
