#include "actions/formats/TextActionJSONtoCSV.h"

namespace quillery {

TextActionJSONtoCSV::TextActionJSONtoCSV() : TextAction(TextActionType::JSONtoCSV, displayName(TextActionType::JSONtoCSV))
{}

} // namespace quillery
