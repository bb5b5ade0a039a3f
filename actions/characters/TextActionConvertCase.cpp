#include "actions/characters/TextActionConvertCase.h"

namespace quillery {

TextActionConvertCase::TextActionConvertCase() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
