/*
 * Shows the review prompt as a message box opened without blocking, with current_ holding the one
 * on screen; its finished handler clears current_, opens the project page only when the rate
 * button was clicked, and schedules the box's deletion.
 */
#include "ui/window/ReviewPromptDialog.h"

#include "ui/components/DialogSizing.h"
#include "ui/components/IconLibrary.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace quillery {

ReviewPromptDialog::ReviewPromptDialog(QWidget* window, QUrl projectUrl)
    : window_(window), projectUrl_(std::move(projectUrl))
{
}

ReviewPromptDialog::~ReviewPromptDialog()
{
    // A prompt still up goes with this object; current_ is null once its box is deleted, so
    // nothing is deleted twice.
    delete current_;
}

void ReviewPromptDialog::setWindow(QWidget* window)
{
    window_ = window;
}

QUrl ReviewPromptDialog::defaultProjectUrl()
{
    return QUrl(QStringLiteral(QUILLERY_PROJECT_URL));
}

void ReviewPromptDialog::requestReview()
{
    // An invalid or empty project page, or a prompt already shown, shows nothing.
    if (!projectUrl_.isValid() || projectUrl_.isEmpty() || current_)
        return;
    auto* box = new QMessageBox(window_);
    box->setWindowTitle(tr("Enjoying Quillery?"));
    box->setText(tr("Enjoying Quillery?"));
    box->setIconPixmap(IconLibrary::appIcon().pixmap(QSize(48, 48), box->devicePixelRatioF()));
    QPushButton* rate = box->addButton(tr("Rate Quillery…"), QMessageBox::AcceptRole);
    QPushButton* later = box->addButton(tr("Not Now"), QMessageBox::RejectRole);
    box->setDefaultButton(rate);
    box->setEscapeButton(later);
    // Without a window, the prompt blocks every window of the application.
    box->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    const QUrl url = projectUrl_;
    connect(box, &QMessageBox::finished, this, [this, box, rate, url] {
        if (current_ == box)
            current_ = nullptr;
        if (box->clickedButton() == rate)
            QDesktopServices::openUrl(url);
        // Deleted later, since the box is still emitting finished.
        box->deleteLater();
    });
    current_ = box;
    keepTitleVisible(*box);
    box->open();
}

} // namespace quillery
