#include "actions/workflows/TextActionCallWorkflow.h"

namespace quillery {

TextActionCallWorkflow::TextActionCallWorkflow() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
