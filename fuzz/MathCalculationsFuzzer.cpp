// Math Calculations on a typed text (raw UTF-16 units, lone surrogates included): every input line
// gives exactly one output line, whatever it holds.

#include "FuzzSupport.h"

#include "actions/math/TextActionMathCalculations.h"
#include "engine/RunContext.h"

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
    static const RunIdentifier runIdentifier;
    TextActionMathCalculations action;
    const QString result = action.transform(text, RunContext(runIdentifier));
    if (result.count(u'\n') != text.count(u'\n'))
        fuzz::fail("Math Calculations changed the number of lines", text + QStringLiteral("\n---\n") + result);
    fuzz::runPostedJobs();
    return 0;
}
