#include "actions/workflows/TextActionCallWorkflow.h"

namespace quillery {

TextActionCallWorkflow::TextActionCallWorkflow() : TextAction(TextActionType::useWorkflow, displayName(TextActionType::useWorkflow))
{}

} // namespace quillery
