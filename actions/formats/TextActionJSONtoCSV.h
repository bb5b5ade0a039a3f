#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Converts between JSON and CSV.
class TextActionJSONtoCSV : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::JSONtoCSV;

    TextActionJSONtoCSV();
};

} // namespace quillery
