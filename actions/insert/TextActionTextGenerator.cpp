#include "actions/insert/TextActionTextGenerator.h"

namespace quillery {

TextActionTextGenerator::TextActionTextGenerator() : TextAction(TextActionType::textGenerator, displayName(TextActionType::textGenerator))
{}

} // namespace quillery
