#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Marks the text to be shown as a QR code.
class TextActionQRCode : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::generateQRCode;

    TextActionQRCode();

    // The input behind the QR-code marker; the result view draws the rest as a QR code.
    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
