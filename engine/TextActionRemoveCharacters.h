#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Deletes chosen characters.
class TextActionRemoveCharacters : public TextAction {
public:
    TextActionRemoveCharacters();
};

} // namespace quillery
