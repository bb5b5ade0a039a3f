#include "actions/dates/TextActionAddDate.h"

namespace quillery {

TextActionAddDate::TextActionAddDate() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
