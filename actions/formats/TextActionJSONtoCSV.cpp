#include "actions/formats/TextActionJSONtoCSV.h"

namespace quillery {

TextActionJSONtoCSV::TextActionJSONtoCSV() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
