#include "actions/dates/TextActionAddDate.h"

namespace quillery {

TextActionAddDate::TextActionAddDate() : TextAction(TextActionType::addDate, displayName(TextActionType::addDate))
{}

} // namespace quillery
