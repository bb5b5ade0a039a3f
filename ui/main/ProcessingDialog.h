#pragma once

#include <QDialog>

namespace quillery {

class RunController;

// Shown exactly while a web request of an AI action runs: no title, no close button, a busy
// indicator with "Processing" and "Cancel". Cancel (and Esc) cancel the requests; the dialog goes
// only when the action reports the end of its request.
class ProcessingDialog : public QDialog {
    Q_OBJECT

public:
    static inline const QString kText = QStringLiteral("Processing");
    static inline const QString kCancel = QStringLiteral("Cancel");

    ProcessingDialog(RunController& runs, QWidget* parent);

public slots:
    // Cancel and Esc: the requests are cancelled, the dialog stays.
    void reject() override;

private:
    RunController& runs_;
};

} // namespace quillery
