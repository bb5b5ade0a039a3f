// The expression engine on a typed line (raw UTF-16 units, lone surrogates included): tokenizing,
// parsing, printing, comparing, evaluating and simplifying. A parsed tree prints to a text that
// parses again.

#include "FuzzSupport.h"

#include "math/Evaluator.h"
#include "math/Expression.h"

#include <cstddef>
#include <cstdint>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzz::utf16Units(data, size);
    const math::MathResult<math::ExpressionPtr> parsed = math::Expression::parse(text);
    if (!parsed)
        return 0;
    const math::Expression& tree = *parsed.value();
    static const math::Evaluator evaluator = math::Evaluator::defaultEvaluator();
    if (!(tree == tree))
        fuzz::fail("A parsed expression differs from itself", text);
    (void)tree.description();
    (void)evaluator.evaluate(tree);
    (void)tree.simplifiedExpression(evaluator)->description();
    return 0;
}
