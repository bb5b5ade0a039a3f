#pragma once

#include <QDialog>

namespace quillery {

// The sheet behind "Request new Action": how to ask for an action that is missing, a link to the
// project's page (only when the build names one) and "Done".
class WishViewSheetView final : public QDialog {
    Q_OBJECT

public:
    explicit WishViewSheetView(QWidget* parent = nullptr);

    // The project's page, from the build; empty when the build names none.
    [[nodiscard]] static QString projectUrl();
};

} // namespace quillery
