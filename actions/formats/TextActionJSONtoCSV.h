#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts between JSON and CSV.
class TextActionJSONtoCSV : public TextAction {
public:
    TextActionJSONtoCSV();
};

} // namespace quillery
