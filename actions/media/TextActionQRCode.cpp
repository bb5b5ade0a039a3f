/*
 * Prefixes the input with the QR-code marker, so the result view can draw the rest as a QR code.
 */
#include "actions/media/TextActionQRCode.h"

#include "engine/TextActionSeq.h"

namespace quillery {

TextActionQRCode::TextActionQRCode() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionQRCode::transform(const QString& text, const RunContext&)
{
    return kQRCodeMarker.toString() + text;
}

} // namespace quillery
