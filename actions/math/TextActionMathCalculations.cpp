#include "actions/math/TextActionMathCalculations.h"

#include "engine/RunContext.h"
#include "math/Evaluator.h"
#include "text/CharacterSets.h"
#include "text/Lines.h"
#include "text/NumberText.h"
#include "text/PlainSearch.h"

namespace quillery {

namespace {

const math::Evaluator& evaluator()
{
    static const math::Evaluator shared = math::Evaluator::defaultEvaluator();
    return shared;
}

bool isCalculationCharacter(char32_t c)
{
    switch (c) {
    case U',':
    case U'.':
    case U'*':
    case U'+':
    case U'/':
    case U'-':
    case U'(':
    case U')':
    case U'\u00D7':
    case U'^':
    case U'\u00F7':
    case U' ':
        return true;
    default:
        return c >= U'0' && c <= U'9';
    }
}

bool containsPlain(QStringView line, char16_t letter)
{
    return line.contains(QChar(letter)) && plainContains(line, QStringView(&letter, 1));
}

// Set by parse() when a line of the transform running on this thread is larger than the math
// engine takes: calculate() is overridable and gives only text.
thread_local bool parsedTooLarge = false;

} // namespace

TextActionMathCalculations::TextActionMathCalculations()
    : TextAction(kind, displayName(kind))
{
    kNewBadge.showIfSet(*this);
}

QString TextActionMathCalculations::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    LineJoiner joined(text.size());
    bool anyTooLarge = false;
    forEachLine(text, [&](QStringView line) {
        if (line.isEmpty()) {
            joined.append(line);
            return;
        }
        parsedTooLarge = false;
        const QString result = calculate(line);
        // A line that calculates after all, read the other way, is not at the limit.
        anyTooLarge = anyTooLarge || (parsedTooLarge && result == line);
        joined.append(result);
    });
    // Each such line stays as it is, as one that does not calculate.
    if (anyTooLarge)
        return context.reachedLimit(StepLimit::calculationSize, joined.take());
    return joined.take();
}

math::MathResult<math::ExpressionPtr> TextActionMathCalculations::parse(const QString& filtered)
{
    math::MathResult<math::ExpressionPtr> parsed = math::Expression::parse(filtered);
    if (!parsed && parsed.error().kind() == math::MathParserError::Kind::tooLarge)
        parsedTooLarge = true;
    math::ExpressionPtr replaced = parsed ? parsed.value() : nullptr;
    {
        std::lock_guard lock(parsedMutex_);
        parsedExpression_.swap(replaced);
    }
    return parsed;
}

QString TextActionMathCalculations::calculate(QStringView line)
{
    const bool hasX = containsPlain(line, u'x') || containsPlain(line, u'X');
    if (hasX) {
        QString result = calculateWithXAsMultiplication(line);
        if (result != line)
            return result;
    }
    const math::MathResult<math::ExpressionPtr> parsed = parse(keepScalars(line, isCalculationCharacter));
    if (!parsed)
        return line.toString();
    const math::MathResult<double> value = evaluator().evaluate(*parsed.value());
    if (value)
        return shortestDoubleText(value.value());
    // The variant again would read the same text as it did above, or, without any "x" or "X",
    // the same text as here, and fail the same way.
    if (hasX || (!line.contains(u'x') && !line.contains(u'X')))
        return line.toString();
    return calculateWithXAsMultiplication(line);
}

QString TextActionMathCalculations::calculateWithXAsMultiplication(QStringView line)
{
    QString filtered = keepScalars(line, [](char32_t c) { return c == U'x' || c == U'X' || isCalculationCharacter(c); });
    filtered.replace(u'x', u'*').replace(u'X', u'*');
    const math::MathResult<math::ExpressionPtr> parsed = parse(filtered);
    if (!parsed)
        return line.toString();
    const math::MathResult<double> value = evaluator().evaluate(*parsed.value());
    if (!value)
        return line.toString();
    return shortestDoubleText(value.value());
}

} // namespace quillery
