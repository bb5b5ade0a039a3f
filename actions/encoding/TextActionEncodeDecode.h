#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Encodes and decodes Base64, URL and similar forms.
class TextActionEncodeDecode : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::encodeDecode;

    TextActionEncodeDecode();
};

} // namespace quillery
