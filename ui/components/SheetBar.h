#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quillery {

// The top of a sheet: its title in bold, centred over the sheet's width, between a leading and a
// trailing control (either may be null). The title label is named titleLabel; a long title is
// cut rather than widening the sheet.
class SheetBar final : public QWidget {
public:
    SheetBar(QWidget* leading, const QString& title, QWidget* trailing, QWidget* parent = nullptr);

    void setTitle(const QString& title);

private:
    QLabel* title_ = nullptr;
};

} // namespace quillery
