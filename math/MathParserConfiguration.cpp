#include "math/MathParserConfiguration.h"

namespace quillery::math {

// Built once on the first call; C++ initializes a function-local static only once, even across
// threads.
const MathParserConfiguration& MathParserConfiguration::defaultConfiguration()
{
    static const MathParserConfiguration configuration;
    return configuration;
}

} // namespace quillery::math
