#include "actions/ai/TextActionTextToSpeech.h"

namespace quillery {

TextActionTextToSpeech::TextActionTextToSpeech() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
