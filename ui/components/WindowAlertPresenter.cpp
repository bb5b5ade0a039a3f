/*
 * Queues alerts and shows them one at a time as dialogs over a window. present appends to a deque
 * and, when no dialog is on screen, showNext takes the front alert and builds either a
 * QInputDialog (the alert has a text field) or a QMessageBox. Each builder connects its own
 * finished handler, which maps the closing button back to the alert's button and runs that
 * button's handler. showNext connects its handler to finished after that, so the button's handler
 * runs first; showNext's handler clears current_, deletes the dialog later and posts the next
 * showNext through a zero-delay timer.
 */
#include "ui/components/WindowAlertPresenter.h"

#include "ui/components/ColorTable.h"
#include "ui/components/DialogSizing.h"

#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace quillery {

namespace {

// Alert texts may carry the user's own text (the clipboard offer quotes it): never read as markup.
void showLabelsAsPlainText(QDialog* dialog)
{
    // findChildren searches recursively, so the informative-text label and any nested label turn
    // plain as well as the main one.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

} // namespace

WindowAlertPresenter::WindowAlertPresenter(QWidget* window)
    : window_(window)
{
}

WindowAlertPresenter::~WindowAlertPresenter()
{
    // current_ is a QPointer: a dialog already destroyed leaves it null, and this deletes nothing.
    delete current_;
}

void WindowAlertPresenter::setWindow(QWidget* window)
{
    window_ = window;
}

void WindowAlertPresenter::present(Alert alert)
{
    waiting_.push_back(std::move(alert));
    // While a dialog is up, the alert only waits; the finished handler of that dialog chains to
    // the next one.
    if (!current_)
        showNext();
}

void WindowAlertPresenter::showNext()
{
    // The call posted by the timer may find that present already opened another alert in between,
    // or that nothing is left.
    if (current_ || waiting_.empty())
        return;
    Alert alert = std::move(waiting_.front());
    waiting_.pop_front();
    QDialog* dialog = alert.textField ? makeInputDialog(alert) : makeMessageBox(alert);
    // window_ is a QPointer, so a window that was never set or has been destroyed falls back to
    // application-wide modality.
    dialog->setWindowModality(window_ ? Qt::WindowModal : Qt::ApplicationModal);
    keepTitleVisible(*dialog);
    current_ = dialog;
    // The next alert waits until this one has gone and its handler has run.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (current_ == dialog)
            current_ = nullptr;
        // Deleted later, not now, because this runs inside the dialog's own finished signal.
        dialog->deleteLater();
        // A zero-delay timer lets the current finished emission return before the next dialog
        // opens.
        QTimer::singleShot(0, this, &WindowAlertPresenter::showNext);
    });
    dialog->open();
    emit shown(dialog);
}

QDialog* WindowAlertPresenter::makeMessageBox(const Alert& alert)
{
    auto* box = new QMessageBox(window_);
    box->setWindowTitle(alert.title);
    // The title is both the window title and the main text; the message becomes the informative
    // text beneath it.
    box->setText(alert.title);
    box->setInformativeText(alert.message);
    box->setIcon(QMessageBox::NoIcon);
    showLabelsAsPlainText(box);
    // qt_msgbox_label is the object name QMessageBox gives its main text label; when no such child
    // is found the title simply stays at normal weight.
    if (auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }

    // The handler of the button that closed the box, run once.
    auto buttons = std::make_shared<std::vector<std::pair<QAbstractButton*, AlertButton>>>();
    QPushButton* defaultButton = nullptr;
    QPushButton* cancelButton = nullptr;
    for (const AlertButton& button : alert.buttons) {
        // Default and any role other than Cancel or Destructive land on AcceptRole.
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        if (button.role == AlertButtonRole::Cancel)
            role = QMessageBox::RejectRole;
        else if (button.role == AlertButtonRole::Destructive)
            role = QMessageBox::DestructiveRole;
        QPushButton* pushButton = box->addButton(button.title, role);
        if (button.role == AlertButtonRole::Cancel && !cancelButton)
            cancelButton = pushButton;
        if (button.role == AlertButtonRole::Default && !defaultButton)
            defaultButton = pushButton;
        if (button.role == AlertButtonRole::Destructive) {
            QPalette palette = pushButton->palette();
            palette.setColor(QPalette::ButtonText, ColorTable::color(u"red"));
            pushButton->setPalette(palette);
        }
        buttons->emplace_back(pushButton, button);
    }
    if (cancelButton)
        box->setEscapeButton(cancelButton);
    // Without a Default button (the confirming one destroys) Enter answers Cancel.
    if (QPushButton* enterButton = defaultButton ? defaultButton : cancelButton) {
        box->setDefaultButton(enterButton);
        enterButton->setFocus();
    }
    // A close that matches no listed button runs no handler; a message box has no field, so
    // handlers receive nullopt.
    connect(box, &QMessageBox::finished, box, [box, buttons] {
        QAbstractButton* clicked = box->clickedButton();
        for (const auto& [pushButton, button] : *buttons) {
            if (pushButton == clicked) {
                if (button.handler)
                    button.handler(std::nullopt);
                return;
            }
        }
    });
    return box;
}

QDialog* WindowAlertPresenter::makeInputDialog(const Alert& alert)
{
    auto* dialog = new QInputDialog(window_);
    dialog->setWindowTitle(alert.title);
    // Title and message share the label on two lines; with an empty message only the title shows.
    dialog->setLabelText(alert.message.isEmpty() ? alert.title : alert.title + u'\n' + alert.message);
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setTextValue(alert.textField->text);
    if (auto* field = dialog->findChild<QLineEdit*>())
        field->setPlaceholderText(alert.textField->placeholder);
    showLabelsAsPlainText(dialog);

    std::optional<AlertButton> accept;
    std::optional<AlertButton> reject;
    // Only two buttons fit: the first Cancel becomes reject, the first of any other role becomes
    // accept. Example: Save (Default), Discard (Destructive), Cancel gives accept Save and reject
    // Cancel; Discard is not shown.
    for (const AlertButton& button : alert.buttons) {
        if (button.role == AlertButtonRole::Cancel && !reject)
            reject = button;
        else if (button.role != AlertButtonRole::Cancel && !accept)
            accept = button;
    }
    // Without any non-Cancel button the OK button is labelled OK and runs no handler.
    dialog->setOkButtonText(accept ? accept->title : tr("OK"));
    if (reject)
        dialog->setCancelButtonText(reject->title);
    dialog->setOption(QInputDialog::NoButtons, false);

    connect(dialog, &QInputDialog::finished, dialog, [dialog, accept, reject](int result) {
        const QString text = dialog->textValue();
        // Any result other than Accepted, including Esc or closing the window, picks the reject
        // button, whose handler also receives the field's text.
        const std::optional<AlertButton>& pressed = result == QDialog::Accepted ? accept : reject;
        if (pressed && pressed->handler)
            pressed->handler(text);
    });
    return dialog;
}

} // namespace quillery
