/*
 * Times the math calculations action on reproducible generated lines and compares it with bc -l
 * run as a process on the same arithmetic-only lines. A seeded Generator drives both
 * arithmeticLine and mathText, so each call with the same seed and size gives the same text.
 * Smaller cases time a single fixed line through parse alone, evaluate alone, and the action's
 * calculate, including lines that cannot be calculated.
 */
#include "engine/RunContext.h"
#include "actions/math/TextActionMathCalculations.h"
#include "math/Evaluator.h"
#include "math/Expression.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>

using namespace quillery;

namespace {

// A linear congruential step on 32-bit unsigned state; overflow wraps modulo 2^32.
struct Generator {
    std::uint32_t state;
    std::uint32_t next(std::uint32_t bound)
    {
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits before reducing to [0, bound); bound must be nonzero.
        return (state >> 8) % bound;
    }
    // The fraction is not zero-padded: next(1000) = 537 and next(100) = 5 give "537.5".
    QString decimal() { return QStringLiteral("%1.%2").arg(next(1000)).arg(next(100)); }
};

// A line that both this action and bc read alike: decimals, parentheses, the four operations.
QString arithmeticLine(Generator& random)
{
    // Picks one of four line shapes with equal weight.
    switch (random.next(4)) {
    case 0:
        // Adding 1 keeps the divisor in 1..50, so this shape never divides by zero.
        return random.decimal() + u'*' + u'(' + QString::number(random.next(50)) + u'+' + random.decimal() + u')' + u'/'
               + QString::number(random.next(50) + 1);
    case 1:
        return random.decimal() + u'+' + random.decimal() + u'-' + random.decimal();
    case 2:
        return u'(' + random.decimal() + u'-' + QString::number(random.next(100)) + QStringLiteral(")*(") + random.decimal() + u'+'
               + QString::number(random.next(9) + 1) + u')';
    default:
        // The divisor is in 1..99, never zero.
        return QString::number(random.next(10000)) + u'/' + QString::number(random.next(99) + 1) + u'*'
               + random.decimal();
    }
}

// A reproducible text of about `units` UTF-16 units of lines. Mixed: mostly arithmetic, some with
// "×" and "÷", some with "x" as a multiplication, and some that do not calculate.
QString mathText(qsizetype units, bool arithmeticOnly, std::uint32_t seed = 1)
{
    Generator random{seed};
    QString text;
    // The extra 64 units cover the last line, which may run past units.
    text.reserve(units + 64);
    // The size is checked only between lines, so the text always ends after a full line and can
    // exceed units by up to one line.
    while (text.size() < units) {
        // With arithmeticOnly the kind is always 0, so every line comes from arithmeticLine.
        const std::uint32_t kind = arithmeticOnly ? 0 : random.next(10);
        // In mixed text, kinds 0 to 5 (six in ten) are arithmetic, and one kind each gives ×/÷,
        // "x", words only, and a division by zero.
        if (kind < 6)
            text += arithmeticLine(random);
        else if (kind == 6)
            text += random.decimal() + QStringLiteral("\u00D7") + QString::number(random.next(20)) + QStringLiteral("\u00F7")
                    + QString::number(random.next(9) + 1);
        else if (kind == 7)
            text += QString::number(random.next(100)) + QStringLiteral(" x ") + random.decimal();
        else if (kind == 8)
            text += QStringLiteral("Total of the week: n/a");
        else
            text += QString::number(random.next(100)) + QStringLiteral("/0");
        text += u'\n';
    }
    return text;
}

void runOn(benchmark::State& state, const QString& text)
{
    TextActionMathCalculations action;
    RunIdentifier runs;
    const RunContext context(runs);
    for (auto _ : state)
        benchmark::DoNotOptimize(action.transform(text, context));
    // Each UTF-16 unit counts as two bytes.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_MathCalculations(benchmark::State& state) { runOn(state, mathText(state.range(0), false)); }

// Only lines bc reads too, for the side-by-side figure below.
void BM_MathCalculationsArithmeticOnly(benchmark::State& state) { runOn(state, mathText(state.range(0), true)); }

// bc -l on the same arithmetic lines, the whole process included.
void BM_BcOnTheSameLines(benchmark::State& state)
{
    // Arithmetic-only lines are plain ASCII, so their UTF-8 size equals the unit count and the
    // bytes reported below match BM_MathCalculationsArithmeticOnly.
    const QByteArray lines = mathText(state.range(0), true).toUtf8();
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/math-bench-XXXXXX"));
    // The file must be fully written and flushed before bc reads it by name.
    if (!file.open() || file.write(lines) != lines.size() || !file.flush()) {
        state.SkipWithError("cannot write the input file");
        return;
    }
    // Runs through the shell with output discarded, so it needs bc on the PATH, and process
    // start-up is part of the time.
    const QByteArray command = "bc -l < " + file.fileName().toLocal8Bit() + " > /dev/null";
    for (auto _ : state) {
        // A nonzero status means bc failed or could not be started; the case stops instead of
        // timing that failure.
        if (std::system(command.constData()) != 0) {
            state.SkipWithError("bc -l did not run");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * lines.size() * 2);
}

const QString kLine = QStringLiteral("12.5*(3+4.25)/7");

void BM_MathParseLine(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(math::Expression::parse(kLine));
}

void BM_MathEvaluateLine(benchmark::State& state)
{
    // Parsed once, outside the loop, so only evaluation is timed.
    const math::ExpressionPtr tree = math::Expression::parse(kLine).value();
    const math::Evaluator evaluator = math::Evaluator::defaultEvaluator();
    for (auto _ : state)
        benchmark::DoNotOptimize(evaluator.evaluate(*tree));
}

// One line through the action, calculable or not.
void BM_MathCalculateLine(benchmark::State& state, QString line)
{
    TextActionMathCalculations action;
    for (auto _ : state)
        benchmark::DoNotOptimize(action.calculate(line));
}

void textSizes(benchmark::internal::Benchmark* sizes)
{
    sizes->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_MathCalculations)->Apply(textSizes);
BENCHMARK(BM_MathCalculationsArithmeticOnly)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
// Fixed at three iterations, since each one starts a new bc process on 8 Mi of input.
BENCHMARK(BM_BcOnTheSameLines)->Arg(8 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MathParseLine);
BENCHMARK(BM_MathEvaluateLine);
BENCHMARK_CAPTURE(BM_MathCalculateLine, arithmetic, kLine);
BENCHMARK_CAPTURE(BM_MathCalculateLine, timesAndDivide, QStringLiteral("12.5\u00D73\u00F74"));
BENCHMARK_CAPTURE(BM_MathCalculateLine, xAsTimes, QStringLiteral("12 x 3.5"));
// A line with no arithmetic at all, to time how fast the action gives up.
BENCHMARK_CAPTURE(BM_MathCalculateLine, wordsOnly, QStringLiteral("Total of the week: n/a"));
// Lines that parse but do not evaluate, without and with an "x" (read both ways).
BENCHMARK_CAPTURE(BM_MathCalculateLine, divisionByZero, QStringLiteral("12.5*(3+4.25)/0"));
BENCHMARK_CAPTURE(BM_MathCalculateLine, xAndDivisionByZero, QStringLiteral("12.5 x (3+4.25)/0"));
BENCHMARK_CAPTURE(BM_MathCalculateLine, unbalanced, QStringLiteral("(12.5*(3+4.25)/7"));
