#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Pretty-prints JSON.
class TextActionJSON : public TextAction {
public:
    TextActionJSON();
};

} // namespace quillery
