#include "actions/ai/TextActionChatGPT.h"

namespace quillery {

TextActionChatGPT::TextActionChatGPT() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
