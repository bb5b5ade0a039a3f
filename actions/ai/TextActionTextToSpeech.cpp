#include "actions/ai/TextActionTextToSpeech.h"

namespace quillery {

TextActionTextToSpeech::TextActionTextToSpeech() : TextAction(TextActionType::textToSpeech, displayName(TextActionType::textToSpeech))
{}

} // namespace quillery
