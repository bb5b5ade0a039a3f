#include "actions/ai/TextActionChatGPT.h"

namespace quillery {

TextActionChatGPT::TextActionChatGPT() : TextAction(TextActionType::chatGPT, displayName(TextActionType::chatGPT))
{}

} // namespace quillery
