#include "ui/components/SecretField.h"

#include "ui/components/IconLibrary.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillery {

SecretField::SecretField(QWidget* parent) : TextField(parent)
{
    setEchoMode(QLineEdit::Password);
    setKeepsNoHistory();

    reveal_ = addAction(QIcon(), QLineEdit::TrailingPosition);
    reveal_->setObjectName(QStringLiteral("revealSecret"));
    reveal_->setCheckable(true);
    connect(reveal_, &QAction::toggled, this, &SecretField::setRevealed);
    updateRevealAction();
    // Qt's field offers a shown selection as the primary selection as soon as it is made, with no
    // way to ask it not to; it is taken back in the same turn, before another program's request
    // for it can be answered.
    connect(QGuiApplication::clipboard(), &QClipboard::selectionChanged, this, &SecretField::withdrawPrimarySelection);
}

void SecretField::setRevealed(bool revealed)
{
    if (revealed == isRevealed())
        return;
    // Qt's field records edits while masked too, and offers them once shown.
    forgetEdits();
    setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    // Shown or not, it is still a secret: no input method learns or completes it.
    setInputMethodHints(inputMethodHints() | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    updateRevealAction();
    emit revealedChanged(revealed);
}

void SecretField::withdrawPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!hasSelectedText() || !clipboard->ownsSelection())
        return;
    const QMimeData* offered = clipboard->mimeData(QClipboard::Selection);
    if (offered && offered->text() == selectedText())
        clipboard->clear(QClipboard::Selection);
}

void SecretField::updateRevealAction()
{
    const bool revealed = isRevealed();
    const QSignalBlocker blocker(reveal_);
    reveal_->setChecked(revealed);
    reveal_->setIcon(IconLibrary::icon(revealed ? u"eye.slash" : u"eye", QPalette::PlaceholderText));
    reveal_->setText(revealed ? tr("Hide") : tr("Show"));
    reveal_->setToolTip(reveal_->text());
}

} // namespace quillery
