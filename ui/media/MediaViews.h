#pragma once

namespace quillery {

// Registers the views of speech, QR-code and image results with the result areas. Once, on the
// main thread, before the first result area is made.
void registerMediaViews();

} // namespace quillery
