#pragma once

#include "math/OperatorSet.h"

#include <unicode/locid.h>

#include <memory>
#include <optional>

namespace quillery::math {

// The switches that decide how a text is tokenized and resolved. A plain value; copies share the
// operator set.
struct MathParserConfiguration {
    std::shared_ptr<OperatorSet> operatorSet = OperatorSet::defaultSet();
    // With a locale, numbers are read as that locale writes them; nothing in the program sets one.
    std::optional<icu::Locale> locale;
    bool allowZeroLengthVariables = false;
    bool unescapesQuotedVariables = true;
    bool allowArgumentlessFunctions = true;
    bool allowImplicitMultiplication = true;
    bool useHighPrecedenceImplicitMultiplication = true;

    // The shared configuration every parse of the program uses: the defaults above.
    static const MathParserConfiguration& defaultConfiguration();
};

} // namespace quillery::math
