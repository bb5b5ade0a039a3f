/*
 * Checks the math calculations action line by line. A line that reads as an expression becomes its
 * value as a float string, and any other line comes back unchanged: one with nothing to calculate,
 * a division by zero, an overflowing value, or hostile depth or size. Further tests check that the
 * first run clears the new badge only once its reports are applied on the main thread, and that
 * two threads can run one action at once.
 */
#include "actions/math/TextActionMathCalculations.h"
#include "engine/ActionFactory.h"
#include "tests/support/TestActions.h"
#include "tests/support/Utf16.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <thread>

using namespace quillery;
using quillery::test::transformed;

namespace {

using quillery::test::u16;

} // namespace

TEST(MathCalculations, EachLineBecomesItsValueOrStaysAsItWas)
{
    // The expected values settle the reading. 2^10 gives 8.0, the value of 2 xor 10. 2 ** 3 ** 2
    // gives 64.0, so powers group from the left. 6/2(1+2) gives 1.0, so the bracket multiplies
    // before the division. 1e3 gives 13.0 because the letter is dropped, leaving 13.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"1+2\n2^10\nfoo", u"3.0\n8.0\nfoo"},
        {u"2+2", u"4.0"},
        {u"10/4", u"2.5"},
        {u"2**3", u"8.0"},
        {u"2 ** 3 ** 2", u"64.0"},
        {u"6/2(1+2)", u"1.0"},
        {u"12\u00F74\u00D73", u"9.0"},
        {u"(-8)**0.5", u"nan"},
        {u"-0", u"-0.0"},
        {u"0.1+0.2", u"0.30000000000000004"},
        {u"2**100", u"1.2676506002282294e+30"},
        {u"1/0", u"1/0"},
        {u"10**400^1", u"10**400^1"},
        {u"1+1\n\n3*3", u"2.0\n\n9.0"},
        // Letters and other characters are dropped before reading.
        {u"Total: 2+3", u"5.0"},
        {u"1e3", u"13.0"},
        {u"3 4", u"12.0"},
        {u"1,000", u"1,000"},
        {u"\u00BD+1", u"1.0"},
        // "x" and "X" are multiplications first.
        {u"2 x 3", u"6.0"},
        {u"2 X 3", u"6.0"},
        {u"0x10", u"0.0"},
        {u"text 1+1", u"2.0"},
        {u"2 x 1/0", u"2 x 1/0"},
        {u"3 x\u0301 2", u"6.0"},
        // Nothing to calculate.
        {u"hello", u"hello"},
        {u"   ", u"   "},
        {u"2+", u"2+"},
        {u"(1+2", u"(1+2"},
        {u"sum 2+", u"sum 2+"},
        // A carriage return stays with its line, and goes with it when the line calculates.
        {u"1+1\r\nhello\r\n", u"2.0\nhello\r\n"},
        {u"1+1\n", u"2.0\n"},
        {u"", u""},
    };
    test::ScopedFlagStore flags;
    TextActionMathCalculations action;
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(transformed(action, u16(input)), u16(expected)) << u16(input).toStdString();
}

TEST(MathCalculations, HostileLinesComeBackUnchanged)
{
    test::ScopedFlagStore flags;
    TextActionMathCalculations action;
    const int depth = 100000;
    const QString parentheses = QString(depth, u'(') + QString(depth, u')');
    EXPECT_EQ(transformed(action, parentheses), parentheses);
    const QString nested = QString(depth, u'(') + u'1' + QString(depth, u')');
    EXPECT_EQ(transformed(action, nested), nested);
    const QString negations = QString(1500, u'-') + u'1';
    EXPECT_EQ(transformed(action, negations), negations);
    // Deep, but within the limits: it calculates.
    QString deep;
    // 600 pairs of an opening bracket and a minus sign put 600 negations around 1, and an even
    // count of negations gives 1.0.
    for (int i = 0; i < 600; ++i)
        deep += QStringLiteral("(-");
    deep += u'1' + QString(600, u')');
    EXPECT_EQ(transformed(action, deep), u"1.0");

    // A 64 MB line.
    QString sum(32 << 20, u'+');
    for (qsizetype i = 0; i < sum.size(); i += 2)
        sum[i] = u'1';
    sum.back() = u'1';
    EXPECT_EQ(transformed(action, sum), sum);
}

TEST(MathCalculations, FirstRunClearsTheNewBadgeOnTheMainThread)
{
    test::ScopedFlagStore flags;
    const TextActionPtr action = makeAction(TextActionType::mathCalculations);
    EXPECT_TRUE(action->isNew());
    EXPECT_TRUE(action->hasOptions());
    EXPECT_TRUE(action->showDetails());
    EXPECT_EQ(action->name(), u"Math Calculations");

    test::TestRun run;
    std::thread worker([&] { EXPECT_EQ(run.transform(*action, QStringLiteral("1+1")), u"2.0"); });
    worker.join();
    // The worker only records the first run; the class flag and this instance stay new until
    // applyReports is called here.
    EXPECT_TRUE(TextActionMathCalculations::isActionNew());
    EXPECT_TRUE(action->isNew());
    run.applyReports();
    EXPECT_FALSE(TextActionMathCalculations::isActionNew());
    EXPECT_FALSE(action->isNew());
    EXPECT_FALSE(makeAction(TextActionType::mathCalculations)->isNew());
}

TEST(MathCalculations, ConcurrentRunsOfOneAction)
{
    test::ScopedFlagStore flags;
    TextActionMathCalculations action;
    QString sums;
    QString products;
    for (int i = 0; i < 500; ++i) {
        sums += QStringLiteral("%1+%1\n").arg(i);
        products += QStringLiteral("%1 x 2\nword\n").arg(i);
    }
    QString sumsResult;
    QString productsResult;
    std::thread first([&] { sumsResult = transformed(action, sums); });
    std::thread second([&] { productsResult = transformed(action, products); });
    first.join();
    second.join();
    const QStringList sumLines = sumsResult.split(u'\n');
    const QStringList productLines = productsResult.split(u'\n');
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(sumLines[i], QString::number(2 * i) + QStringLiteral(".0"));
        EXPECT_EQ(productLines[2 * i], QString::number(2 * i) + QStringLiteral(".0"));
        EXPECT_EQ(productLines[2 * i + 1], u"word");
    }
}
