#include "actions/ai/TextActionGenerateImage.h"

namespace quillery {

TextActionGenerateImage::TextActionGenerateImage() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
