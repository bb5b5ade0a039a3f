/*
 * Checks the math evaluator end to end. Text is parsed, evaluated by an Evaluator with optional
 * substitutions, and compared as text: either the shortest double text, or an error kind with its
 * start..end range in the source. Covers the standard functions, angle mode, case sensitivity of
 * names, the overrider and resolver hooks, function and alias registration, substitutions and
 * their cycles, simplification and parsing. A copy of an Evaluator sees functions registered
 * through the original, but keeps its own angle mode.
 */
#include "MathTestSupport.h"

#include "math/Evaluator.h"
#include "math/FunctionSet.h"
#include "text/NumberText.h"
#include "tests/support/Utf16.h"

#include <cmath>

using namespace quillery;
using namespace quillery::math;
using namespace quillery::math::test;

namespace {

// The value's text, or the error's.
QString valueOrError(const MathResult<double>& result)
{
    return result ? shortestDoubleText(result.value()) : errorText(result.error());
}

QString evaluated(const QString& text, const Evaluator& evaluator = Evaluator::defaultEvaluator(),
                  const Substitutions& substitutions = {})
{
    // A parse error returns before any evaluation and is rendered like an evaluation error, so one
    // case table can mix both.
    MathResult<ExpressionPtr> parsed = Expression::parse(text);
    if (!parsed)
        return errorText(parsed.error());
    return valueOrError(evaluator.evaluate(*parsed.value(), substitutions));
}

// The text is UTF-16 so names such as ∑, π and sin⁻¹ can appear; expected is Latin-1.
struct Case {
    const char16_t* text;
    const char* expected;
};

using quillery::test::u16;

SubstitutionPtr number(double value) { return std::make_shared<NumberSubstitution>(value); }
SubstitutionPtr text(const QString& value) { return std::make_shared<TextSubstitution>(value); }
// Parses at once; value() presumes the text parses.
SubstitutionPtr tree(const QString& value) { return Expression::parse(value).value(); }

} // namespace

// Error ranges span the whole failing call in UTF-16 units: "add(1, 2, 3)" is 12 long, so 0..12.
// "add(1, 2, y)" reports the count, not y. "2 ** 3 ** 2" gives 64, grouping as (2 ** 3) ** 2
// rather than 2 ** 9 = 512. "^" is xor, so 2^3 is 0b10 ^ 0b11 = 1.
TEST(StandardFunctions, Examples)
{
    // Bitwise arguments truncate toward zero, so and(6.9, 3.9) is 6 & 3 = 2 and and(-6.9, -1) is
    // -6. A negative count shifts the other way: rshift(1, -3) is 8 and lshift(1, -1) is 1 >> 1 =
    // 0. Counts of 64 or more give 0 when shifting left and fill with the sign when shifting
    // right, so rshift(-1, 100) is -1 and lshift(-8, -64) is -1.
    const Case cases[] = {
        // Argument counts are checked before any argument is evaluated.
        {u"add(1, 2, 3)", "invalidArguments 0..12"},
        {u"add(1, 2, y)", "invalidArguments 0..12"},
        {u"pi(1)", "invalidArguments 0..5"},
        {u"sum()", "invalidArguments 0..5"},
        {u"count()", "0.0"},
        {u"count(x, y)", "2.0"},
        {u"2 + 3", "5.0"},
        {u"2 ** 3 ** 2", "64.0"},
        {u"2(3)", "6.0"},
        {u"divide(1, 0)", "divideByZero 0..12"},
        {u"divide(0, -0)", "divideByZero 0..13"},
        {u"1/0", "divideByZero 0..3"},
        {u"mod(5, 0)", "nan"},
        {u"mod(-7, 3)", "-1.0"},
        {u"7 % 3", "1.0"},
        {u"factorial(5)", "120.0"},
        {u"factorial(0)", "1.0"},
        {u"factorial(0.5)", "0.886226925452758"},
        {u"factorial(20)", "2.43290200817664e+18"},
        {u"factorial(17)", "355687428096000.0"},
        {u"factorial(21)", "5.109094217170944e+19"},
        {u"factorial(171)", "inf"},
        {u"factorial(-1)", "inf"},
        {u"factorial(1e18)", "inf"},
        {u"4!", "24.0"},
        {u"factorial2(5)", "15.0"},
        {u"factorial2(6)", "48.0"},
        {u"factorial2(1)", "1.0"},
        {u"factorial2(0)", "invalidArguments 0..13"},
        {u"factorial2(2.5)", "invalidArguments 0..15"},
        {u"cuberoot(-8)", "-2.0"},
        {u"nthroot(-8, 3)", "-2.0"},
        {u"nthroot(16, 4)", "2.0"},
        {u"nthroot(-16, 4)", "nan"},
        {u"nthroot(8, 0)", "divideByZero 0..13"},
        {u"sqrt(-1)", "nan"},
        {u"add(50, percent(10))", "55.0"},
        {u"subtract(50, percent(10))", "45.0"},
        {u"add(percent(10), 50)", "50.1"},
        {u"multiply(200, percent(10))", "20.0"},
        {u"percent(10)", "0.1"},
        {u"random(0)", "invalidArguments 0..9"},
        {u"random(-1)", "invalidArguments 0..10"},
        {u"random(10, 5)", "invalidArguments 0..13"},
        {u"random(5, 5)", "invalidArguments 0..12"},
        {u"random(1, 2, 3)", "invalidArguments 0..15"},
        {u"and(6, 3)", "2.0"},
        {u"or(6, 3)", "7.0"},
        {u"xor(6, 3)", "5.0"},
        {u"2^3", "1.0"},
        {u"not(0)", "-1.0"},
        {u"and(6.9, 3.9)", "2.0"},
        {u"and(-6.9, -1)", "-6.0"},
        {u"lshift(1, 3)", "8.0"},
        {u"lshift(1, 64)", "0.0"},
        {u"lshift(1, -1)", "0.0"},
        {u"lshift(-1, 63)", "-9.223372036854776e+18"},
        {u"lshift(-8, -64)", "-1.0"},
        {u"rshift(-16, 2)", "-4.0"},
        {u"rshift(-1, 100)", "-1.0"},
        {u"rshift(1, -3)", "8.0"},
        {u"rshift(-8, -64)", "0.0"},
        // Bitwise arguments must be finite 64-bit integers after truncation.
        {u"10**400^1", "invalidArguments 0..9"},
        {u"and(sqrt(-1), 1)", "invalidArguments 0..16"},
        {u"not(9223372036854775808)", "invalidArguments 0..24"},
        {u"lshift(1, 1e30)", "invalidArguments 0..15"},
        {u"and(-9223372036854775808, -1)", "-9.223372036854776e+18"},
        {u"l_and(2, 0)", "0.0"},
        {u"l_or(0, 3)", "1.0"},
        {u"l_not(0)", "1.0"},
        {u"l_not(5)", "0.0"},
        {u"l_eq(0.1 + 0.2, 0.3)", "0.0"},
        {u"l_neq(sqrt(-1), sqrt(-1))", "1.0"},
        {u"3 >= 3 && 2 < 1", "0.0"},
        {u"if(0, 1, 2)", "2.0"},
        {u"if(1, 5, y)", "5.0"},
        {u"if(sqrt(-1), 5, y)", "5.0"},
        {u"min(3, 1, 2)", "1.0"},
        {u"max(-5, -3)", "-3.0"},
        {u"min(sqrt(-1), 2)", "2.0"},
        {u"average(1, 2, 3, 4)", "2.5"},
        {u"median(5, 1, 3)", "1.0"},
        {u"median(1, 2, 3, 4)", "2.5"},
        {u"median(7)", "invalidArguments 0..9"},
        {u"stddev(2, 4, 4, 4, 5, 5, 7, 9)", "2.0"},
        {u"sin(3.141592653589793)", "1.2246467991473532e-16"},
        {u"asin(1)", "1.5707963267948966"},
        {u"csc(0)", "divideByZero 0..6"},
        {u"sech(0)", "1.0"},
        {u"csch(0)", "divideByZero 0..7"},
        {u"acotanh(0)", "divideByZero 0..10"},
        {u"dtor(180)", "3.141592653589793"},
        {u"rtod(3.141592653589793)", "180.0"},
        {u"log(100) + ln(1) + log2(8) + exp(0)", "6.0"},
        {u"ceil(1.2) + abs(-3) + trunc(-1.5)", "3.0"},
        {u"e", "2.718281828459045"},
        {u"tau - 2\u03C0", "0.0"},
        // Names fold to lower case; aliases find the same function.
        {u"SQRT(4)", "2.0"},
        {u"Sum(1, 2) + \u2211(3)", "6.0"},
        {u"mean(2, 4)", "3.0"},
        {u"sin\u207B\u00B9(1)", "1.5707963267948966"},
        // An error inside an argument keeps its own kind and range.
        {u"sum(1, $y)", "unknownVariable(y) 7..9"},
        {u"foo(1)", "unknownFunction(foo) 0..6"},
        {u"Foo(1)", "unknownFunction(Foo) 0..6"},
        {u"$x + 1", "unknownVariable(x) 0..2"},
    };
    // Percent scales by the value on its left: add(50, percent(10)) is 50 + 5 = 55. A leading
    // percent is plain 0.1, so add(percent(10), 50) is 50.1. stddev is the population form: mean
    // 5, squared deviations 32, 32 / 8 = 4, root 2. if treats a NaN condition as true and never
    // evaluates y.
    for (const Case& c : cases)
        EXPECT_EQ(evaluated(u16(c.text)), QLatin1StringView(c.expected)) << u16(c.text).toStdString();
}

// Only the bounds are checked, not the distribution; the table shows that random's upper bound
// must exceed its lower bound.
TEST(StandardFunctions, RandomDrawsWithinItsBounds)
{
    for (int i = 0; i < 200; ++i) {
        const double unit = Evaluator::defaultEvaluator().evaluate(*Expression::parse("random()").value()).value();
        EXPECT_TRUE(unit >= 0 && unit < 1) << unit;
        const double between = Evaluator::defaultEvaluator().evaluate(*Expression::parse("random(5, 10)").value()).value();
        EXPECT_TRUE(between >= 5 && between < 10) << between;
    }
}

// Degrees affect only trigonometric inputs and inverse outputs; dtor, rtod and sinh give the same
// results as in radians. sec(90) is 1.63e16 rather than an error, because 90° converted to radians
// is not exactly π/2, so cos leaves a tiny nonzero value.
TEST(Evaluator, DegreesMode)
{
    Evaluator degrees = Evaluator::defaultEvaluator();
    degrees.setAngleMeasurementMode(Evaluator::AngleMode::degrees);
    const Case cases[] = {
        {u"sin(90)", "1.0"},
        {u"cos(180)", "-1.0"},
        {u"asin(1)", "90.0"},
        {u"sec(90)", "1.633123935319537e+16"},
        {u"dtor(180)", "3.141592653589793"},
        {u"rtod(3.141592653589793)", "180.0"},
        {u"sinh(0)", "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluated(u16(c.text), degrees), QLatin1StringView(c.expected)) << u16(c.text).toStdString();
    // A copy's mode is its own.
    EXPECT_EQ(Evaluator::defaultEvaluator().angleMeasurementMode(), Evaluator::AngleMode::radians);
}

TEST(Evaluator, CaseSensitiveSetFindsExactNamesOnly)
{
    // true compares names exactly, so SIN is unknown and the error names it as written.
    const Evaluator exact(true);
    EXPECT_EQ(evaluated("sin(0)", exact), u"0.0");
    EXPECT_EQ(evaluated("SIN(0)", exact), u"unknownFunction(SIN) 0..6");
    // The implicit multiplication's function is found only through case folding.
    EXPECT_EQ(evaluated("2(3)", exact), u"unknownFunction(implicitMultiply) 0..3");
}

// The overrider's value replaces the built-in sin. A name outside the set reaches the resolver
// folded to lower case, so TWICE matches "twice". An error the resolver returns is passed on
// unchanged, and a name declined everywhere ends in unknownFunction. A variable the resolver
// declines can still come from the substitutions.
TEST(Evaluator, HooksAreAskedInOrder)
{
    struct Overrider : FunctionOverrider {
        MathResult<std::optional<double>> overrideFunction(const QString& name, const EvaluationState&) override
        {
            if (name == u"sin")
                return std::optional<double>(42);
            // An empty optional declines and lets the usual lookup go on.
            return std::optional<double>();
        }
    };
    struct Resolver : FunctionResolver {
        MathResult<std::optional<double>> resolveFunction(const QString& name, const EvaluationState& state) override
        {
            if (name == u"twice")
                return MathResult<std::optional<double>>(std::optional<double>(2 * state.argumentValue(0).value()));
            if (name == u"broken")
                return MathParserError(MathParserError::Kind::invalidArguments, state.expressionRange);
            return std::optional<double>();
        }
    };
    struct Variables : VariableResolver {
        std::optional<double> resolveVariable(const QString& name) override
        {
            return name == u"answer" ? std::optional<double>(42) : std::nullopt;
        }
    };
    Evaluator hooked(false);
    hooked.setFunctionOverrider(std::make_shared<Overrider>());
    hooked.setFunctionResolver(std::make_shared<Resolver>());
    hooked.setVariableResolver(std::make_shared<Variables>());
    EXPECT_EQ(evaluated("sin(0)", hooked), u"42.0");
    EXPECT_EQ(evaluated("TWICE(4)", hooked), u"8.0");
    EXPECT_EQ(evaluated("broken()", hooked), u"invalidArguments 0..8");
    EXPECT_EQ(evaluated("$answer + 1", hooked), u"43.0");
    EXPECT_EQ(evaluated("$other", hooked, {{"other", number(1)}}), u"1.0");
    EXPECT_EQ(evaluated("nothing()", hooked), u"unknownFunction(nothing) 0..9");
}

TEST(FunctionSets, RegistrationIsAllOrNothing)
{
    using ErrorKind = FunctionRegistrationErrorKind;
    Evaluator evaluator(false);
    // Copied before any registration, yet it sees Foo below, so copies share one function set.
    const Evaluator copy = evaluator;
    const auto seven = [](const EvaluationState&) -> MathResult<double> { return 7.0; };

    // Names that differ in case are one name; a copy sees what is registered through another.
    EXPECT_EQ(evaluator.registerFunction({{"Foo", "foo"}, seven}), std::nullopt);
    EXPECT_EQ(evaluated("FOO()", copy), u"7.0");

    // The clash on mean rejects the whole entry, so brandnew stays unknown; the clashing name is
    // reported folded, "ADD" as "add".
    const auto taken = evaluator.registerFunction({{"brandnew", "mean"}, seven});
    EXPECT_EQ(taken, (FunctionRegistrationError{ErrorKind::functionAlreadyExists, "mean"}));
    EXPECT_EQ(evaluated("brandnew()", evaluator), u"unknownFunction(brandnew) 0..10");
    EXPECT_EQ(evaluated("mean(1, 3)", evaluator), u"2.0");
    EXPECT_EQ(evaluator.registerFunction({{"ADD"}, seven}),
              (FunctionRegistrationError{ErrorKind::functionAlreadyExists, "add"}));

    // addAlias reports a taken new name as given ("Pi"), a missing target, and aliasing a name to
    // itself; it finds its target case-insensitively ("SUM").
    EXPECT_EQ(evaluator.addAlias("Pi", "sum"), (FunctionRegistrationError{ErrorKind::functionAlreadyExists, "Pi"}));
    EXPECT_EQ(evaluator.addAlias("total", "nothing"),
              (FunctionRegistrationError{ErrorKind::functionDoesNotExist, "nothing"}));
    EXPECT_EQ(evaluator.addAlias("sum", "sum"), (FunctionRegistrationError{ErrorKind::functionAlreadyExists, "sum"}));
    EXPECT_EQ(evaluator.addAlias("total", "SUM"), std::nullopt);
    EXPECT_EQ(evaluated("TOTAL(1, 2)", evaluator), u"3.0");

    // A function without names is accepted and never found.
    EXPECT_EQ(evaluator.registerFunction({{}, seven}), std::nullopt);

    Evaluator exact(true);
    // With exact names, Foo and foo are two names of one function and both are found.
    EXPECT_EQ(exact.registerFunction({{"Foo", "foo"}, seven}), std::nullopt);
    EXPECT_EQ(evaluated("Foo() + foo()", exact), u"14.0");
    EXPECT_EQ(evaluated("FOO()", exact), u"unknownFunction(FOO) 0..5");
}

TEST(Substitutions, ValuesAndSimplifiedForms)
{
    const Evaluator evaluator = Evaluator::defaultEvaluator();
    // Substitution names match exactly, so X does not supply $x. Tree substitutions chain: $y * 2
    // with y = 3 is 6, plus 1 gives 7. A text substitution is parsed on use, and its errors keep
    // ranges inside that text: "2 +" fails at 2..3.
    EXPECT_EQ(evaluated("$x + 1", evaluator, {{"x", number(2)}}), u"3.0");
    EXPECT_EQ(evaluated("$x + 1", evaluator, {{"X", number(2)}}), u"unknownVariable(x) 0..2");
    EXPECT_EQ(evaluated("$x * 2", evaluator, {{"x", std::make_shared<IntegerSubstitution>(21)}}), u"42.0");
    EXPECT_EQ(evaluated("$x + 1", evaluator, {{"x", tree("$y * 2")}, {"y", number(3)}}), u"7.0");
    EXPECT_EQ(evaluated("$x", evaluator, {{"x", text("2 + 3")}}), u"5.0");
    EXPECT_EQ(evaluated("$x", evaluator, {{"x", text("2 +")}}), u"missingRightOperand(add) 2..3");

    EXPECT_EQ(valueOrError(text("2 + 3")->value(evaluator)), u"5.0");
    // Shows the number when simplification yields a NumberSubstitution, otherwise "not a number".
    const auto simplifiedNumber = [&](const SubstitutionPtr& substitution) {
        const SubstitutionPtr simplified = substitution->simplified(evaluator);
        const auto* number = dynamic_cast<const NumberSubstitution*>(simplified.get());
        return number ? shortestDoubleText(number->number()) : QStringLiteral("not a number");
    };
    EXPECT_EQ(simplifiedNumber(std::make_shared<IntegerSubstitution>(4)), u"4.0");
    // Read as a number without parsing ("inf" would not parse), else parsed and simplified.
    EXPECT_EQ(simplifiedNumber(text("1e3")), u"1000.0");
    EXPECT_EQ(simplifiedNumber(text("inf")), u"inf");
    EXPECT_EQ(simplifiedNumber(text(" 1")), u"not a number");
    // Parsable text folds into an Expression whose description is 5.0; unparsable text comes back
    // as a TextSubstitution with the same text.
    const SubstitutionPtr sum = text("2 + 3")->simplified(evaluator);
    ASSERT_TRUE(dynamic_cast<const Expression*>(sum.get()));
    EXPECT_EQ(static_cast<const Expression&>(*sum).description(), u"5.0");
    const SubstitutionPtr broken = text("2 +")->simplified(evaluator);
    ASSERT_TRUE(dynamic_cast<const TextSubstitution*>(broken.get()));
    EXPECT_EQ(static_cast<const TextSubstitution&>(*broken).text(), u"2 +");
}

TEST(Substitutions, CyclesEndInAnError)
{
    const Evaluator evaluator = Evaluator::defaultEvaluator();
    // x and y refer to each other, and evaluation ends with an unknownVariable error; only its
    // prefix is checked, so the name reported is left open.
    const Substitutions cycle{{"x", tree("$y + 1")}, {"y", tree("$x * 2")}};
    const QString result = evaluated("$x", evaluator, cycle);
    EXPECT_TRUE(result.startsWith(u"unknownVariable(")) << result.toStdString();
    EXPECT_EQ(evaluated("$x", evaluator, {{"x", text("$x")}}).left(16), u"unknownVariable(");

    // Simplifying expands each substitution once along a path.
    const ExpressionPtr simplified = Expression::parse("$x").value()->simplifiedExpression(evaluator, cycle);
    EXPECT_EQ(simplified->description(), u"$x * 2.0 + 1.0");
}

TEST(Simplification, FoldsWhatEvaluates)
{
    const Evaluator evaluator = Evaluator::defaultEvaluator();
    // Every simplified tree must keep the original's range.
    const auto simplified = [&](const QString& text, const Substitutions& substitutions = {}) {
        const ExpressionPtr tree = Expression::parse(text).value();
        const ExpressionPtr result = tree->simplifiedExpression(evaluator, substitutions);
        EXPECT_EQ(result->range(), tree->range());
        return structure(*result);
    };
    EXPECT_EQ(simplified("1 + 2 * 3"), u"7.0");
    EXPECT_EQ(simplified("$x + 2 * 3"), u"add($x, 6.0)");
    EXPECT_EQ(simplified("$x", {{"x", number(5)}}), u"5.0");
    // An inlined substitution with free variables is not rewritten, so $z * 1 stays a multiply; a
    // subtree that fails to evaluate, like 1/0, is kept; foo's argument folds though foo is
    // unknown.
    EXPECT_EQ(simplified("$x + $y", {{"x", tree("$z * 1")}}), u"add(multiply($z, 1.0), $y)");
    EXPECT_EQ(simplified("1/0 + $x"), u"add(divide(1.0, 0.0), $x)");
    EXPECT_EQ(simplified("pi"), u"3.141592653589793");
    EXPECT_EQ(simplified("foo(1 + 1)"), u"foo(2.0)");
}

TEST(ExpressionParsing, BlanksDoNotMatterAndEmptyTextFails)
{
    // Blanks do not change the tree, and empty or blank text fails with emptyGroup at 0..0.
    EXPECT_TRUE(*Expression::parse("1+2*3").value() == *Expression::parse(" 1 +  2 * 3 ").value());
    EXPECT_EQ(treeOrError(Expression::parse("")), u"emptyGroup 0..0");
    EXPECT_EQ(treeOrError(Expression::parse("  ")), u"emptyGroup 0..0");
    const ExpressionPtr root = Expression::parse("max(1, 2)").value();
    // Each parsed argument points back to its call through parent().
    for (const ExpressionPtr& argument : root->kind().arguments())
        EXPECT_EQ(argument->parent(), root.get());
    // Without argument-less calls a bare name has no parentheses.
    const TokenResolverOptions noCalls = TokenResolverOption::allowImplicitMultiplication
                                         | TokenResolverOption::useHighPrecedenceImplicitMultiplication;
    // Without that option "pi" needs parentheses and fails at 2..2, the end of the text; the
    // default options parse it as pi() over 0..2.
    EXPECT_EQ(treeOrError(Expression::parse("pi", OperatorSet::defaultSet(), noCalls, std::nullopt)),
              u"missingOpenParenthesis 2..2");
    EXPECT_EQ(treeOrError(Expression::parse("pi", OperatorSet::defaultSet(), defaultTokenResolverOptions, std::nullopt)),
              u"pi() 0..2");
}
