#pragma once

#include "actions/encoding/TextActionEncryption.h"
#include "ui/panels/PanelForm.h"

namespace quillery {

// The direction and the password. The password is masked until the user reveals it, and is
// stored with the workflow as typed: a stored encryption step must work again when read back.
class EncryptionActionPanelView final : public TypedOptionsPanel<TextActionEncryption> {
    Q_OBJECT

public:
    static constexpr std::tuple rows{
        PickerOption{QT_TR_NOOP("Action"), &Options::encryptionOrDecryption, {u"Encryption", u"Decryption"}},
        TextOption{QT_TR_NOOP("Password"), &Options::password, 155}.masked(),
    };

    EncryptionActionPanelView(TextActionEncryption& action, const ScreenContext& context, QWidget* parent = nullptr)
        : TypedOptionsPanel(action, context, parent)
    {
        buildForm(*this, rows, FormLayout{.spacing = 10});
    }
};

} // namespace quillery
