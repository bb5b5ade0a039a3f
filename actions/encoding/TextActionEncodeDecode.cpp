#include "actions/encoding/TextActionEncodeDecode.h"

namespace quillery {

TextActionEncodeDecode::TextActionEncodeDecode() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
