#include "actions/characters/TextActionConvertCase.h"

namespace quillery {

TextActionConvertCase::TextActionConvertCase() : TextAction(TextActionType::convertCase, displayName(TextActionType::convertCase))
{}

} // namespace quillery
