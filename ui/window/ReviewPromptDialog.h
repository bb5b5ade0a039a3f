#pragma once

#include "app/ReviewRequester.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QMessageBox>
#include <QWidget>

namespace quillery {

// The review prompt: "Enjoying Quillery?" with "Rate Quillery…", which opens the project's page,
// and "Not Now". Without a project page it shows nothing, as a store prompt may decline. Shown
// window-modal with open(); a second request while it is up shows nothing more. Main thread.
class ReviewPromptDialog final : public QObject, public ReviewRequester {
    Q_OBJECT

public:
    // projectUrl: the build setting QUILLERY_PROJECT_URL by default.
    explicit ReviewPromptDialog(QWidget* window = nullptr, QUrl projectUrl = defaultProjectUrl());
    ~ReviewPromptDialog() override;

    void setWindow(QWidget* window);
    void requestReview() override;

    [[nodiscard]] static QUrl defaultProjectUrl();
    // The prompt on screen, or nullptr.
    [[nodiscard]] QMessageBox* currentDialog() const { return current_; }

private:
    QPointer<QWidget> window_;
    QUrl projectUrl_;
    QPointer<QMessageBox> current_;
};

} // namespace quillery
