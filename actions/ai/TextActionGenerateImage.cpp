#include "actions/ai/TextActionGenerateImage.h"

namespace quillery {

TextActionGenerateImage::TextActionGenerateImage() : TextAction(TextActionType::generateImage, displayName(TextActionType::generateImage))
{}

} // namespace quillery
