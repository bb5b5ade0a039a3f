#pragma once

#include <QDialog>

class QPushButton;

namespace quillery {

// The sheet behind "Request new Action": how to ask for an action that is missing, a link to the
// project's page (only when the build names one) and "Done".
class WishViewSheetView final : public QDialog {
    Q_OBJECT

public:
    explicit WishViewSheetView(QWidget* parent = nullptr);

    // The project's page, from the build; empty when the build names none.
    [[nodiscard]] static QString projectUrl();

    // Screens that show the sheet inside their own page focus it.
    [[nodiscard]] QPushButton* doneButton() const { return done_; }

private:
    QPushButton* done_ = nullptr;
};

} // namespace quillery
