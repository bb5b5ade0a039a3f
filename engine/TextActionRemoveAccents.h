#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes diacritic marks.
class TextActionRemoveAccents : public TextAction {
public:
    TextActionRemoveAccents();
};

} // namespace quillery
