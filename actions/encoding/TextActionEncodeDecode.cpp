#include "actions/encoding/TextActionEncodeDecode.h"

namespace quillery {

TextActionEncodeDecode::TextActionEncodeDecode() : TextAction(TextActionType::encodeDecode, displayName(TextActionType::encodeDecode))
{}

} // namespace quillery
