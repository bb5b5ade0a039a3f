/*
 * Builds the case conversion action under its type's display name.
 */
#include "engine/TextActionConvertCase.h"

namespace quillery {

TextActionConvertCase::TextActionConvertCase() : TextAction(TextActionType::convertCase, displayName(TextActionType::convertCase))
{}

} // namespace quillery
