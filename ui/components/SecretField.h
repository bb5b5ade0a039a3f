#pragma once

#include "ui/components/TextField.h"

class QAction;

namespace quillery {

// A one-line field for a secret (a password, an API key): its text is masked until the user
// reveals it with the trailing eye action, which masks it again on the next press. While masked it
// can be neither copied nor dragged out; shown or masked, a selection of it is never offered as the
// primary selection, which any other program could read; no history of it is kept, masked or
// shown, so its Undo and Redo do nothing. It holds any stored secret whole, however long (see
// TextField), and never writes its text to the log.
class SecretField final : public TextField {
    Q_OBJECT
    Q_PROPERTY(bool revealed READ isRevealed WRITE setRevealed NOTIFY revealedChanged)

public:
    explicit SecretField(QWidget* parent = nullptr);

    [[nodiscard]] bool isRevealed() const { return echoMode() == QLineEdit::Normal; }
    void setRevealed(bool revealed);

    // The trailing action that shows or masks the text (object name "revealSecret").
    [[nodiscard]] QAction* revealAction() const { return reveal_; }

signals:
    void revealedChanged(bool revealed);

private:
    void updateRevealAction();
    void withdrawPrimarySelection();

    QAction* reveal_ = nullptr;
};

} // namespace quillery
