#pragma once

#include <QFlags>

namespace quillery::math {

// The resolver switches of a configuration as bits, for callers that keep them as a number.
enum class TokenResolverOption : unsigned {
    none = 0,
    allowArgumentlessFunctions = 1,
    allowImplicitMultiplication = 2,
    useHighPrecedenceImplicitMultiplication = 4,
};
Q_DECLARE_FLAGS(TokenResolverOptions, TokenResolverOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TokenResolverOptions)

// All three.
inline constexpr TokenResolverOptions defaultTokenResolverOptions{7};

} // namespace quillery::math
