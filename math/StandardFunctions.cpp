/*
 * Builds the table of built-in functions that the evaluator calls: each Function pairs a list of
 * names with a callable that receives the EvaluationState of the call. The templates fixed, unary,
 * binary and constant wrap a plain computation with an argument count check and evaluation of the
 * arguments first to last; angle, inverse and the reciprocal wrappers add conversions between the
 * evaluator's angle mode and radians. Variadic functions such as random, the aggregates and l_if
 * read their arguments themselves. standardFunctions builds the table once and then only hands out
 * the same read-only vector.
 */
#include "math/StandardFunctions.h"

#include "base/Environment.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quillery::math {

namespace {

using State = EvaluationState;
using Kind = MathParserError::Kind;

// Operations are done in the written order, with these constants, so results agree to the bit.
constexpr double pi = 3.141592653589793;

// Both errors carry the range of the whole call taken from the state, not the range of one
// argument.
MathParserError invalidArguments(const State& state) { return MathParserError(Kind::invalidArguments, state.expressionRange); }
MathParserError divideByZero(const State& state) { return MathParserError(Kind::divideByZero, state.expressionRange); }

// A function of exactly N arguments, counted before any is evaluated and then evaluated first to
// last; compute(state, values) gives the result.
template <std::size_t N, typename Compute>
Function fixed(QStringList names, Compute compute)
{
    // The count is checked before any argument is evaluated, so "sin(1, 2)" fails with
    // invalidArguments and no argument error can hide it.
    return {std::move(names), [compute](const State& state) -> MathResult<double> {
                if (state.arguments.size() != N)
                    return invalidArguments(state);
                std::array<double, N> values{};
                for (std::size_t i = 0; i < N; ++i) {
                    MathResult<double> value = state.argumentValue(i);
                    // The first failing argument's error is returned and the arguments after it
                    // are not evaluated.
                    if (!value)
                        return value;
                    values[i] = value.value();
                }
                return compute(state, values);
            }};
}

template <typename Compute>
Function unary(QStringList names, Compute compute)
{
    return fixed<1>(std::move(names), [compute](const State& state, const std::array<double, 1>& v) -> MathResult<double> {
        return compute(state, v[0]);
    });
}

template <typename Compute>
Function binary(QStringList names, Compute compute)
{
    return fixed<2>(std::move(names), [compute](const State& state, const std::array<double, 2>& v) -> MathResult<double> {
        return compute(state, v[0], v[1]);
    });
}

Function constant(QStringList names, double value)
{
    // Being fixed with N = 0, a constant refuses any argument: "pi(1)" gives invalidArguments.
    return fixed<0>(std::move(names), [value](const State&, const std::array<double, 0>&) -> MathResult<double> {
        return value;
    });
}

// Every argument's value, first to last, after checking there are at least `least`.
MathResult<std::vector<double>> allValues(const State& state, std::size_t least)
{
    // The count is checked before evaluating, as in fixed.
    if (state.arguments.size() < least)
        return invalidArguments(state);
    std::vector<double> values;
    values.reserve(state.arguments.size());
    for (std::size_t i = 0; i < state.arguments.size(); ++i) {
        MathResult<double> value = state.argumentValue(i);
        // Only the error is passed on, since the result type differs from that of the argument.
        if (!value)
            return value.error();
        values.push_back(value.value());
    }
    return values;
}

double angleArgument(const State& state, double x)
{
    // In degrees, 90 becomes (90 / 180) * pi = 0.5 * pi; in radians x is used as given.
    return state.evaluator.angleMeasurementMode() == Evaluator::AngleMode::degrees ? (x / 180) * pi : x;
}

double angleResult(const State& state, double r)
{
    // The reverse of angleArgument: in degrees, pi / 4 gives 0.25 * 180 = 45.
    return state.evaluator.angleMeasurementMode() == Evaluator::AngleMode::degrees ? (r / pi) * 180 : r;
}

// Factorials.

std::int64_t exactFactorialLimit()
{
    // The largest n whose factorial fits in a signed 64-bit integer, found by dividing the maximum
    // by 2, 3, … in turn: after dividing by 2 through 20 the quotient is 3, which 21 is not below,
    // so the limit is 20.
    static const std::int64_t limit = [] {
        std::int64_t q = std::numeric_limits<std::int64_t>::max();
        std::int64_t i = 1;
        while (i + 1 < q) {
            i += 1;
            q /= i;
        }
        return i;
    }();
    return limit;
}

double factorial(double x)
{
    // Non-integers, NaN and values up to 1 go to the gamma function, with x! = Γ(x + 1): 0.5 gives
    // Γ(1.5), and 0 and 1 give 1.
    if (!(x > 1) || std::floor(x) != x)
        return std::tgamma(x + 1);
    // Up to 20! the product is exact in integers and is rounded once, when converted to double.
    if (x <= double(exactFactorialLimit())) {
        const auto n = std::int64_t(x);
        std::int64_t product = 1;
        for (std::int64_t i = 2; i <= n; ++i)
            product *= i;
        return double(product);
    }
    // From 2^63 on, x no longer converts to a 64-bit integer, so the gamma function gives the
    // result.
    if (x >= 0x1p63)
        return std::tgamma(x + 1);
    const auto n = std::int64_t(x);
    // Between 21 and 2^63 the product is built in doubles, and the loop ends early once it is
    // infinite.
    double product = 1.0;
    // From 171 on the product is infinite; it then stays so.
    for (std::int64_t i = 2; i <= n && !std::isinf(product); ++i)
        product *= double(i);
    return product;
}

// Even x = 2k uses x!! = 2^k · k!, so 6 gives 8 · 6 = 48; odd x uses (2k)! / (2^k · k!) with k =
// (x + 1) / 2, so 5 gives 720 / 48 = 15.
MathResult<double> doubleFactorial(const State& state, double x)
{
    if (x < 1 || std::isnan(x) || std::floor(x) != x)
        return invalidArguments(state);
    if (std::fmod(x, 2) == 0) {
        const double k = x * 0.5;
        return std::exp2(k) * factorial(k);
    }
    const double k = (x + 1) * 0.5;
    const double numerator = factorial(k + k);
    const double denominator = std::exp2(k) * factorial(k);
    if (denominator == 0)
        return divideByZero(state);
    return numerator / denominator;
}

// Bitwise functions on 64-bit integers: an argument must be finite and truncate into the range.

std::optional<std::int64_t> toInteger(double x)
{
    // NaN and infinities fail the comparison; inside the range the cast truncates toward zero, so
    // 3.9 becomes 3 and -3.9 becomes -3.
    if (!(x >= -0x1p63 && x < 0x1p63))
        return std::nullopt;
    return std::int64_t(x);
}

// Declared ahead because each shift hands a negative count to the other.
std::int64_t shiftLeft(std::int64_t a, std::int64_t b);

std::int64_t shiftRight(std::int64_t a, std::int64_t b)
{
    // A count of 64 or more fills with the sign bit, a negative count shifts left instead, and one
    // of -64 or below gives 0.
    if (b >= 64)
        return a < 0 ? -1 : 0;
    if (b >= 0)
        return a >> b;
    if (b > -64)
        return shiftLeft(a, -b);
    return 0;
}

std::int64_t shiftLeft(std::int64_t a, std::int64_t b)
{
    if (b >= 64)
        return 0;
    // The shift is done unsigned so bits may leave the top; 1 lshift 63 gives the most negative
    // 64-bit integer.
    if (b >= 0)
        return std::int64_t(std::uint64_t(a) << b);
    // A negative count shifts right by its magnitude; from -64 down the result is the sign fill.
    if (b > -64)
        return a >> -b;
    return a < 0 ? -1 : 0;
}

template <typename Operation>
Function bitwise(QStringList names, Operation operation)
{
    return binary(std::move(names), [operation](const State& state, double a, double b) -> MathResult<double> {
        const std::optional<std::int64_t> x = toInteger(a);
        const std::optional<std::int64_t> y = toInteger(b);
        if (!x || !y)
            return invalidArguments(state);
        // The integer result goes back to double, which may round it above 2^53.
        return double(operation(*x, *y));
    });
}

// Aggregates.

MathResult<double> sum(const State& state)
{
    // At least one argument; each is evaluated before adding.
    MathResult<std::vector<double>> values = allValues(state, 1);
    if (!values)
        return values.error();
    double total = 0.0;
    for (const double value : values.value())
        total += value;
    return total;
}

MathResult<double> average(const State& state)
{
    // The empty check comes first so the division below never uses a count of zero; sum evaluates
    // the arguments.
    if (state.arguments.empty())
        return invalidArguments(state);
    MathResult<double> total = sum(state);
    if (!total)
        return total;
    return total.value() / double(state.arguments.size());
}

// Trigonometry.

template <typename Compute>
Function angle(QStringList names, Compute compute)
{
    // The argument is converted to radians before compute sees it.
    return unary(std::move(names), [compute](const State& state, double x) -> MathResult<double> {
        return compute(state, angleArgument(state, x));
    });
}

// These convert their own argument, so they are wrapped with unary below rather than angle, which
// would convert it a second time.
double versine(const State& state, double x) { return 1 - std::cos(angleArgument(state, x)); }
double vercosine(const State& state, double x) { return std::cos(angleArgument(state, x)) + 1; }
double coversine(const State& state, double x) { return 1 - std::sin(angleArgument(state, x)); }
double covercosine(const State& state, double x) { return std::sin(angleArgument(state, x)) + 1; }

// 1 ÷ f(t) in the angle unit, with an exact zero refused.
Function reciprocal(QStringList names, double (*f)(double))
{
    // Only an exact zero is refused: csc(0) gives divideByZero, while values merely near zero give
    // large results.
    return angle(std::move(names), [f](const State& state, double t) -> MathResult<double> {
        const double value = f(t);
        if (value == 0)
            return divideByZero(state);
        return 1 / value;
    });
}

Function inverse(QStringList names, double (*f)(double))
{
    // The argument is a ratio and passes unchanged; the result is converted, so asin(1) gives 90
    // in degrees.
    return unary(std::move(names), [f](const State& state, double x) -> MathResult<double> {
        return angleResult(state, f(x));
    });
}

// f(1 ÷ x), with x = 0 refused; in the angle unit for the trigonometric ones.
Function inverseOfReciprocal(QStringList names, double (*f)(double), bool isAngle)
{
    // acsc(2) computes asin(0.5); the flag leaves the hyperbolic ones out of the angle conversion.
    return unary(std::move(names), [f, isAngle](const State& state, double x) -> MathResult<double> {
        if (x == 0)
            return divideByZero(state);
        const double r = f(1 / x);
        return isAngle ? angleResult(state, r) : r;
    });
}

Function plain(QStringList names, double (*f)(double))
{
    return unary(std::move(names), [f](const State&, double x) -> MathResult<double> { return f(x); });
}

Function hyperbolicReciprocal(QStringList names, double (*f)(double))
{
    // Hyperbolic functions take no angle, so nothing is converted here.
    return unary(std::move(names), [f](const State& state, double x) -> MathResult<double> {
        const double y = f(x);
        if (y == 0)
            return divideByZero(state);
        return 1 / y;
    });
}

double truth(bool value) { return value ? 1.0 : 0.0; }

std::vector<Function> makeStandardFunctions()
{
    std::vector<Function> functions;
    functions.reserve(96);
    const auto add = [&](Function function) { functions.push_back(std::move(function)); };

    add(binary({"add"}, [](const State&, double a, double b) -> MathResult<double> { return a + b; }));
    add(binary({"subtract"}, [](const State&, double a, double b) -> MathResult<double> { return a - b; }));
    // Both names share one computation.
    add(binary({"multiply", "implicitmultiply"}, [](const State&, double a, double b) -> MathResult<double> { return a * b; }));
    add(binary({"divide"}, [](const State& state, double a, double b) -> MathResult<double> {
        if (b == 0)
            return divideByZero(state);
        return a / b;
    }));
    // fmod keeps the sign of the dividend: -7 mod 3 gives -1.
    add(binary({"mod", "modulo"}, [](const State&, double a, double b) -> MathResult<double> { return std::fmod(a, b); }));
    add(unary({"negate"}, [](const State&, double x) -> MathResult<double> { return -x; }));
    add(unary({"factorial"}, [](const State&, double x) -> MathResult<double> { return factorial(x); }));
    add(unary({"factorial2"}, doubleFactorial));
    add(binary({"pow"}, [](const State&, double a, double b) -> MathResult<double> { return std::pow(a, b); }));
    add(plain({"sqrt"}, [](double x) { return std::sqrt(x); }));
    add(unary({"cuberoot"}, [](const State&, double x) -> MathResult<double> {
        const double third = 0.3333333333333333;
        // pow of a negative base with a fractional exponent gives NaN, so the sign is taken off
        // and put back: -8 gives about -2.
        return x < 0 ? -std::pow(-x, third) : std::pow(x, third);
    }));
    add(binary({"nthroot"}, [](const State& state, double a, double b) -> MathResult<double> {
        if (b == 0)
            return divideByZero(state);
        // Only a positive odd b leaves a remainder of 1, so nthroot(-27, 3) is -pow(27, 1/3),
        // about -3; any other root of a negative a goes to pow.
        if (a < 0 && std::fmod(b, 2) == 1)
            return -std::pow(-a, 1 / b);
        return std::pow(a, 1 / b);
    }));
    add({{"random"}, [](const State& state) -> MathResult<double> {
             // With no argument the range is [0, 1), with one [0, high) for a positive high, with
             // two [low, high) for low below high; NaN fails both checks.
             if (state.arguments.size() > 2)
                 return invalidArguments(state);
             MathResult<std::vector<double>> values = allValues(state, 0);
             if (!values)
                 return values.error();
             const std::vector<double>& v = values.value();
             double low = 0;
             double high = 1;
             if (v.size() == 1) {
                 if (!(v[0] > 0))
                     return invalidArguments(state);
                 high = v[0];
             } else if (v.size() == 2) {
                 if (!(v[0] < v[1]))
                     return invalidArguments(state);
                 low = v[0];
                 high = v[1];
             }
             // 53 random bits: uniform in [0, 1), from the environment's locked source.
             const double r = double(Environment::current()->random->next() >> 11) * 0x1p-53;
             // random(5, 10) with r = 0.5 gives 5 + 0.5 · 5 = 7.5.
             return low + r * (high - low);
         }});
    add(plain({"abs"}, [](double x) { return std::fabs(x); }));
    add(unary({"percent"}, [](const State& state, double x) -> MathResult<double> {
        const double p = x / 100;
        // Of the left operand when the percent is the right operand of an addition or subtraction.
        const Expression* call = state.arguments[0]->parent();
        const Expression* outer = call ? call->parent() : nullptr;
        if (outer && outer->kind().isFunction()
            && (outer->kind().name() == u"add" || outer->kind().name() == u"subtract")
            && outer->kind().arguments().size() >= 2 && outer->kind().arguments()[1].get() == call) {
            MathResult<double> base = state.evaluator.evaluate(*outer->kind().arguments()[0], state.substitutions);
            if (!base)
                return base;
            return p * base.value();
        }
        return p;
    }));
    add(plain({"log"}, [](double x) { return std::log10(x); }));
    add(plain({"ln"}, [](double x) { return std::log(x); }));
    add(plain({"log2"}, [](double x) { return std::log2(x); }));
    add(plain({"exp"}, [](double x) { return std::exp(x); }));
    add(bitwise({"and"}, [](std::int64_t a, std::int64_t b) { return a & b; }));
    add(bitwise({"or"}, [](std::int64_t a, std::int64_t b) { return a | b; }));
    add(unary({"not"}, [](const State& state, double x) -> MathResult<double> {
        const std::optional<std::int64_t> a = toInteger(x);
        if (!a)
            return invalidArguments(state);
        // not(5) gives -6.
        return double(~*a);
    }));
    add(bitwise({"xor"}, [](std::int64_t a, std::int64_t b) { return a ^ b; }));
    add(bitwise({"lshift"}, shiftLeft));
    add(bitwise({"rshift"}, shiftRight));

    add({{"sum", "\u2211"}, sum});
    add({{"product", "\u220F"}, [](const State& state) -> MathResult<double> {
             MathResult<std::vector<double>> values = allValues(state, 1);
             if (!values)
                 return values.error();
             double product = 1.0;
             for (const double value : values.value())
                 product *= value;
             return product;
         }});
    // Counts without evaluating, so count() is 0 and no argument error shows.
    add({{"count"}, [](const State& state) -> MathResult<double> { return double(state.arguments.size()); }});
    add({{"min"}, [](const State& state) -> MathResult<double> {
             MathResult<std::vector<double>> values = allValues(state, 1);
             if (!values)
                 return values.error();
             // At least one argument is needed; each value below the running minimum replaces it.
             double minimum = std::numeric_limits<double>::max();
             for (const double value : values.value()) {
                 if (value < minimum)
                     minimum = value;
             }
             return minimum;
         }});
    add({{"max"}, [](const State& state) -> MathResult<double> {
             MathResult<std::vector<double>> values = allValues(state, 1);
             if (!values)
                 return values.error();
             double maximum = std::numeric_limits<double>::lowest();
             for (const double value : values.value()) {
                 if (value >= maximum)
                     maximum = value;
             }
             return maximum;
         }});
    add({{"average", "avg", "mean"}, average});
    add({{"median"}, [](const State& state) -> MathResult<double> {
             // The values as written, not sorted.
             MathResult<std::vector<double>> values = allValues(state, 2);
             if (!values)
                 return values.error();
             const std::vector<double>& v = values.value();
             const std::size_t n = v.size();
             if (n % 2 == 1)
                 return v[n / 2];
             return (v[n / 2] + v[n / 2 - 1]) * 0.5;
         }});
    add({{"stddev"}, [](const State& state) -> MathResult<double> {
             if (state.arguments.size() < 2)
                 return invalidArguments(state);
             // The deviation divides by n: stddev(2, 4) has mean 3 and squared deviations summing
             // to 2, giving sqrt(2 / 2) = 1; the arguments are evaluated twice, by average and
             // again below.
             MathResult<double> mean = average(state);
             if (!mean)
                 return mean;
             MathResult<std::vector<double>> values = allValues(state, 2);
             if (!values)
                 return values.error();
             double deviations = 0;
             for (const double value : values.value())
                 deviations += (mean.value() - value) * (mean.value() - value);
             return std::sqrt(deviations / double(values.value().size()));
         }});
    add(plain({"ceil"}, [](double x) { return std::ceil(x); }));
    add(plain({"floor", "trunc"}, [](double x) { return std::floor(x); }));

    add(angle({"sin"}, [](const State&, double t) -> MathResult<double> { return std::sin(t); }));
    add(angle({"cos"}, [](const State&, double t) -> MathResult<double> { return std::cos(t); }));
    add(angle({"tan"}, [](const State&, double t) -> MathResult<double> { return std::tan(t); }));
    add(inverse({"asin", "sin\u207B\u00B9"}, [](double x) { return std::asin(x); }));
    add(inverse({"acos", "cos\u207B\u00B9"}, [](double x) { return std::acos(x); }));
    add(inverse({"atan", "tan\u207B\u00B9"}, [](double x) { return std::atan(x); }));
    // The first argument is y and the second x, as in std::atan2; atan2(1, 1) gives 45 in degrees.
    add(binary({"atan2"}, [](const State& state, double a, double b) -> MathResult<double> {
        return angleResult(state, std::atan2(a, b));
    }));
    add(reciprocal({"csc"}, [](double x) { return std::sin(x); }));
    add(reciprocal({"sec"}, [](double x) { return std::cos(x); }));
    add(reciprocal({"cotan"}, [](double x) { return std::tan(x); }));
    add(inverseOfReciprocal({"acsc", "csc\u207B\u00B9"}, [](double x) { return std::asin(x); }, true));
    add(inverseOfReciprocal({"asec", "sec\u207B\u00B9"}, [](double x) { return std::acos(x); }, true));
    add(inverseOfReciprocal({"acotan", "cotan\u207B\u00B9"}, [](double x) { return std::atan(x); }, true));
    add(plain({"sinh"}, [](double x) { return std::sinh(x); }));
    add(plain({"cosh"}, [](double x) { return std::cosh(x); }));
    add(plain({"tanh"}, [](double x) { return std::tanh(x); }));
    add(plain({"asinh", "sinh\u207B\u00B9"}, [](double x) { return std::asinh(x); }));
    add(plain({"acosh", "cosh\u207B\u00B9"}, [](double x) { return std::acosh(x); }));
    add(plain({"atanh", "tanh\u207B\u00B9"}, [](double x) { return std::atanh(x); }));
    add(hyperbolicReciprocal({"csch"}, [](double x) { return std::sinh(x); }));
    add(hyperbolicReciprocal({"sech"}, [](double x) { return std::cosh(x); }));
    add(hyperbolicReciprocal({"cotanh"}, [](double x) { return std::tanh(x); }));
    add(inverseOfReciprocal({"acsch", "csch\u207B\u00B9"}, [](double x) { return std::asinh(x); }, false));
    add(inverseOfReciprocal({"asech", "sech\u207B\u00B9"}, [](double x) { return std::acosh(x); }, false));
    add(inverseOfReciprocal({"acotanh", "cotanh\u207B\u00B9"}, [](double x) { return std::atanh(x); }, false));
    add(unary({"versin", "vers", "ver"}, [](const State& s, double x) -> MathResult<double> { return versine(s, x); }));
    add(unary({"vercosin", "vercos"}, [](const State& s, double x) -> MathResult<double> { return vercosine(s, x); }));
    add(unary({"coversin", "cvs"}, [](const State& s, double x) -> MathResult<double> { return coversine(s, x); }));
    add(unary({"covercosin"}, [](const State& s, double x) -> MathResult<double> { return covercosine(s, x); }));
    add(unary({"haversin"}, [](const State& s, double x) -> MathResult<double> { return versine(s, x) * 0.5; }));
    add(unary({"havercosin"}, [](const State& s, double x) -> MathResult<double> { return vercosine(s, x) * 0.5; }));
    add(unary({"hacoversin"}, [](const State& s, double x) -> MathResult<double> { return coversine(s, x) * 0.5; }));
    add(unary({"hacovercosin"}, [](const State& s, double x) -> MathResult<double> { return covercosine(s, x) * 0.5; }));
    // exsec is 1 / cos - 1, refused only for an exact zero cosine.
    add(angle({"exsec"}, [](const State& state, double t) -> MathResult<double> {
        const double c = std::cos(t);
        if (c == 0)
            return divideByZero(state);
        return 1 / c - 1;
    }));
    add(angle({"excsc"}, [](const State& state, double t) -> MathResult<double> {
        const double s = std::sin(t);
        if (s == 0)
            return divideByZero(state);
        return 1 / s - 1;
    }));
    add(angle({"crd", "chord"}, [](const State&, double t) -> MathResult<double> {
        // The chord 2 sin(t / 2) of a unit circle; 60 degrees gives about 1.
        const double s = std::sin(t * 0.5);
        return s + s;
    }));
    // These convert whatever the angle mode, using the formulas that angleArgument and angleResult
    // use in degrees.
    add(unary({"dtor"}, [](const State&, double x) -> MathResult<double> { return (x / 180) * pi; }));
    add(unary({"rtod"}, [](const State&, double x) -> MathResult<double> { return (x / pi) * 180; }));

    // Constants take no argument.
    add(constant({"true", "yes"}, 1.0));
    add(constant({"false", "no"}, 0.0));
    add(constant({"phi", "\u03D5"}, 1.618033988749895));
    add(constant({"pi", "\u03C0", "tau_2"}, 3.141592653589793));
    add(constant({"pi_2", "tau_4"}, 1.5707963267948966));
    add(constant({"pi_4", "tau_8"}, 0.7853981633974483));
    add(constant({"tau", "\u03C4"}, 6.283185307179586));
    add(constant({"sqrt2"}, 1.4142135623730951));
    add(constant({"e"}, 2.718281828459045));
    add(constant({"log2e"}, 1.4426950408889634));
    add(constant({"log10e"}, 0.4342944819032518));
    add(constant({"ln2"}, 0.6931471805599453));
    add(constant({"ln10"}, 2.302585092994046));

    // Any nonzero value, NaN included, counts as true, and each result is 1 or 0; l_neq is !(a ==
    // b), so NaN is unequal to itself.
    add(binary({"l_and"}, [](const State&, double a, double b) -> MathResult<double> { return truth(a != 0 && b != 0); }));
    add(binary({"l_or"}, [](const State&, double a, double b) -> MathResult<double> { return truth(a != 0 || b != 0); }));
    add(unary({"l_not"}, [](const State&, double x) -> MathResult<double> { return truth(x == 0); }));
    add(binary({"l_eq"}, [](const State&, double a, double b) -> MathResult<double> { return truth(a == b); }));
    add(binary({"l_neq"}, [](const State&, double a, double b) -> MathResult<double> { return truth(!(a == b)); }));
    add(binary({"l_lt"}, [](const State&, double a, double b) -> MathResult<double> { return truth(a < b); }));
    add(binary({"l_gt"}, [](const State&, double a, double b) -> MathResult<double> { return truth(a > b); }));
    add(binary({"l_ltoe"}, [](const State&, double a, double b) -> MathResult<double> { return truth(a <= b); }));
    add(binary({"l_gtoe"}, [](const State&, double a, double b) -> MathResult<double> { return truth(a >= b); }));
    add({{"l_if", "if"}, [](const State& state) -> MathResult<double> {
             if (state.arguments.size() != 3)
                 return invalidArguments(state);
             // Exactly three arguments; a NaN condition is nonzero and picks the second argument.
             MathResult<double> condition = state.argumentValue(0);
             if (!condition)
                 return condition;
             // Only the chosen branch is evaluated.
             return state.argumentValue(condition.value() != 0 ? 1 : 2);
         }});
    return functions;
}

} // namespace

const std::vector<Function>& standardFunctions()
{
    // Built on first use, once even when threads race to it, and only read afterwards; the
    // returned reference stays valid for the program's life.
    static const std::vector<Function> functions = makeStandardFunctions();
    return functions;
}

} // namespace quillery::math
