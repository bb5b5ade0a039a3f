#pragma once

#include <QDialog>

namespace quillery {

// The sheet behind "Request new Action": how to ask for an action that is missing through the
// project's page, with its link, when the build names one; otherwise that there is no such way
// from here. Then "Done".
class WishViewSheetView final : public QDialog {
    Q_OBJECT

public:
    explicit WishViewSheetView(QWidget* parent = nullptr, const QString& url = projectUrl());

    // The project's page, from the build; empty when the build names none.
    [[nodiscard]] static QString projectUrl();
};

} // namespace quillery
