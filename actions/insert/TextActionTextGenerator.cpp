#include "actions/insert/TextActionTextGenerator.h"

namespace quillery {

TextActionTextGenerator::TextActionTextGenerator() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
