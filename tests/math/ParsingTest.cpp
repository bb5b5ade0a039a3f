/*
 * Tests for the math parser cover operator definitions and operator sets, errors, configuration,
 * and expression trees. They then test each stage in turn, from the Tokenizer through the
 * TokenResolver and TokenGrouper to the Expressionizer, and end with numbers read in a locale.
 * Local helpers print the output of each stage as one string, so most cases are pairs of input
 * text and expected text, and a failure prints as the error kind with its range. Table-driven
 * tests pass both columns through u16 and stream the input after each check, so a failing row is
 * named. One test installs a process-wide message handler and log filter, then restores both.
 */
#include "MathTestSupport.h"

#include "math/OperatorSet.h"
#include "math/TokenGrouper.h"
#include "math/TokenResolver.h"
#include "math/Tokenizer.h"
#include "tests/support/Utf16.h"

#include <QLoggingCategory>

#include <cmath>

using namespace quillery::math;
using namespace quillery::math::test;

namespace {

// The kind's integer value indexes the names, so they must follow the declaration order of
// RawTokenKind.
QString rawTokenKindName(RawTokenKind kind)
{
    static const char* const names[] = {"hex",      "octal",    "decimal",  "fraction",  "localized",
                                        "exponent", "variable", "operator", "identifier"};
    return QString::fromLatin1(names[int(kind)]);
}

// "decimal:12@0..2 operator:+@2..3", or the error.
QString rawTokens(const QString& text, const MathParserConfiguration& configuration
                                       = MathParserConfiguration::defaultConfiguration())
{
    Tokenizer tokenizer(text, configuration);
    MathResult<std::vector<RawToken>> tokens = tokenizer.tokenize();
    if (!tokens)
        return errorText(tokens.error());
    QStringList printed;
    // Each token prints as kind:text@start..end, using the token's own string. For example, 0x1F
    // gives hex:1F@2..4, without the prefix.
    for (const RawToken& token : tokens.value())
        printed.append(QStringLiteral("%1:%2@%3..%4")
                           .arg(rawTokenKindName(token.kind), token.string.toString())
                           .arg(token.range.lowerBound)
                           .arg(token.range.upperBound));
    // Tokens are joined by single spaces, so input with no tokens prints as the empty string,
    // which the blank-input cases expect.
    return printed.join(u' ');
}

// Numbers print through Expression's number description, so 2 becomes 2.0, and variables get a $
// prefix. Operators print by function name, except the two parentheses, which print as themselves
// so the token order stays readable.
QString resolvedText(const ResolvedToken& token)
{
    switch (token.kind) {
    case ResolvedToken::Kind::number:
        return Expression::number(token.numberValue)->description();
    case ResolvedToken::Kind::variable:
        return u'$' + token.name;
    case ResolvedToken::Kind::identifier:
        return token.name;
    case ResolvedToken::Kind::operatorToken:
        if (token.builtInOperator() == BuiltInOperator::parenthesisOpen)
            return QStringLiteral("(");
        if (token.builtInOperator() == BuiltInOperator::parenthesisClose)
            return QStringLiteral(")");
        return token.resolvedOperator->function();
    }
    // Returning after the switch gives every path a value, even for a kind outside the four cases
    // handled.
    return {};
}

// "2.0 implicitMultiply $x": operators by their function, parentheses as themselves.
QString resolved(const QString& text, const MathParserConfiguration& configuration
                                      = MathParserConfiguration::defaultConfiguration())
{
    MathResult<std::vector<ResolvedToken>> tokens = TokenResolver(text, configuration).resolve();
    if (!tokens)
        return errorText(tokens.error());
    QStringList printed;
    for (const ResolvedToken& token : tokens.value())
        printed.append(resolvedText(token));
    return printed.join(u' ');
}

QString groupedText(const GroupedToken& token)
{
    QStringList children;
    for (const GroupedToken& child : token.children)
        children.append(groupedText(child));
    switch (token.kind) {
    case GroupedToken::Kind::number:
        return Expression::number(token.number)->description();
    case GroupedToken::Kind::variable:
        return u'$' + token.name;
    case GroupedToken::Kind::operatorToken:
        return token.op->function();
    case GroupedToken::Kind::function:
        return token.name + u'(' + children.join(QStringLiteral(", ")) + u')';
    case GroupedToken::Kind::group:
        return u'[' + children.join(u' ') + u']';
    }
    return {};
}

QString grouped(const QString& text, const MathParserConfiguration& configuration
                                     = MathParserConfiguration::defaultConfiguration())
{
    MathResult<GroupedToken> root = TokenGrouper(TokenResolver(text, configuration)).group();
    return root ? groupedText(root.value()) : errorText(root.error());
}

// Function and level of every listed operator, in list order.
QStringList levels(const OperatorSet& set)
{
    QStringList listed;
    for (const OperatorPtr& op : set.operators())
        listed.append(op->function() + u' ' + QString::number(op->precedence().value_or(-1)));
    return listed;
}

// Returns the level of the first listed operator with that function. It gives -1 when the function
// is not listed or has no level, which the tests use to check that an operator was removed.
int levelOf(const OperatorSet& set, const QString& function)
{
    for (const OperatorPtr& op : set.operators()) {
        if (op->function() == function)
            return op->precedence().value_or(-1);
    }
    return -1;
}

// One table row holds the input text and the printed result expected for it.
struct Case {
    const char16_t* text;
    const char16_t* expected;
};

using quillery::test::u16;

} // namespace

TEST(Operators, TextFormEqualityAndBuiltInLookup)
{
    // A built-in operator starts without a level, and its description shows UNKNOWN until
    // setPrecedence gives it one.
    const OperatorPtr power = Operator::make(BuiltInOperator::power);
    EXPECT_EQ(power->description(), u"{[**] -> pow(), Binary Left, precedence: UNKNOWN}");
    power->setPrecedence(12);
    EXPECT_EQ(power->description(), u"{[**] -> pow(), Binary Left, precedence: 12}");
    // When an operator has more than one spelling, the description lists all of them inside the
    // brackets, separated by commas.
    EXPECT_EQ(Operator::make(BuiltInOperator::minus)->description(),
              u16(u"{[-, \u2212] -> subtract(), Binary Left, precedence: UNKNOWN}"));

    // Equality is function, arity and associativity; spellings and levels do not count.
    const OperatorPtr first = Operator::make(BuiltInOperator::add);
    const OperatorPtr second = Operator::make(BuiltInOperator::add);
    second->setPrecedence(3);
    second->addTokens({QStringLiteral("plus")});
    // Two calls to make give two distinct objects, so the pointers differ while the operators
    // compare equal by value.
    EXPECT_NE(first, second);
    EXPECT_EQ(*first, *second);
    EXPECT_FALSE(*first == *Operator::make(BuiltInOperator::unaryPlus));

    // Lookup by raw value is case-sensitive, so Add finds nothing.
    EXPECT_EQ(builtInOperatorFromRawValue(u"add"), BuiltInOperator::add);
    EXPECT_EQ(builtInOperatorFromRawValue(u"Add"), std::nullopt);
    EXPECT_EQ(rawValue(BuiltInOperator::implicitMultiply), u"implicitMultiply");
}

TEST(OperatorSets, DefaultLevelsAndRecordedOperators)
{
    const OperatorSet& set = *OperatorSet::defaultSet();
    // Levels are shared and the list is not sorted by level. The comparison operators all sit at
    // 3, and mod comes last with 9, between implicitMultiply at 8 and lshift at 10. The add
    // function appears twice, at 6 and at 14.
    EXPECT_EQ(levels(set),
              QStringList({"l_or 1",       "l_and 2",      "l_eq 3",       "l_neq 3",     "l_lt 3",
                           "l_gt 3",       "l_ltoe 3",     "l_gtoe 3",     "add 6",       "subtract 6",
                           "or 6",         "xor 6",        "multiply 7",   "divide 7",    "and 7",
                           "implicitMultiply 8", "lshift 10", "rshift 10", "not 11",      "negate 11",
                           "positive 11",  "sqrt 11",      "cuberoot 11",  "l_not 11",    "factorial2 12",
                           "factorial 12", "dtor 12",      "pow 13",       "add 14",      "open_paren 15",
                           "close_paren 15", "comma 16",   "mod 9"}));

    // The recorded operators keep their build-time levels and are no longer the listed objects.
    EXPECT_EQ(set.multiplyOperator()->precedence(), 7);
    // The listed pow and second add read 13 and 14, one above the recorded 12 and 13. So the
    // listed entries moved up a level after these operators were recorded, and the recorded ones
    // did not.
    EXPECT_EQ(set.implicitMultiplyOperator()->precedence(), 8);
    EXPECT_EQ(set.powerOperator()->precedence(), 12);
    EXPECT_EQ(set.addFractionOperator()->precedence(), 13);
    for (const OperatorPtr& listed : set.operators()) {
        EXPECT_NE(listed, set.powerOperator());
        EXPECT_NE(listed, set.multiplyOperator());
    }

    // Lookups return matches in list order.
    const auto functions = [&](const QString& token, std::optional<Operator::Arity> arity = std::nullopt) {
        // The lambda dereferences precedence directly, so every match in the default set must have
        // a level.
        QStringList found;
        for (const OperatorPtr& op : set.operators(token, arity))
            found.append(op->function() + u' ' + QString::number(*op->precedence()));
        return found;
    };
    // * is a spelling of both multiply and implicitMultiply, and ! of both l_not and factorial, so
    // a lookup alone does not decide which operator applies.
    EXPECT_EQ(functions("*"), QStringList({"multiply 7", "implicitMultiply 8"}));
    EXPECT_EQ(functions("!"), QStringList({"l_not 11", "factorial 12"}));
    // With the arity filter only binary operators remain, and both adds pass: the first at 6, the
    // second at 14.
    EXPECT_EQ(functions("+", Operator::Arity::binary), QStringList({"add 6", "add 14"}));
    EXPECT_EQ(functions("%"), QStringList({"mod 9"}));
    EXPECT_TRUE(functions("@").isEmpty());
}

TEST(OperatorSets, PercentSwitchThereAndBack)
{
    // The constructor argument chooses whether % means modulo. true gives the same levels as the
    // default list, with mod at 9.
    OperatorSet set(true);
    // Switching off removes mod and appends percent at factorial's level. Factorial stays at 12,
    // so the gap left by mod is not closed up.
    set.setInterpretsPercentSignAsModulo(false);
    EXPECT_EQ(levelOf(set, "mod"), -1);
    EXPECT_EQ(set.operators().back()->function(), u"percent");
    EXPECT_EQ(set.operators().back()->precedence(), levelOf(set, "factorial"));
    EXPECT_EQ(levelOf(set, "factorial"), 12);
    EXPECT_TRUE(set.operators().back()->isPostfix());

    // Back again: "mod" just above the implicit multiplication, everything above moves once more.
    set.setInterpretsPercentSignAsModulo(true);
    // Switching back inserts mod at 9, one above implicitMultiply's 8, and raises lshift from 10
    // to 11, factorial from 12 to 13 and comma from 16 to 17. The set now has higher levels than
    // one freshly built with modulo.
    EXPECT_EQ(levelOf(set, "percent"), -1);
    EXPECT_EQ(levelOf(set, "implicitMultiply"), 8);
    EXPECT_EQ(levelOf(set, "mod"), 9);
    EXPECT_EQ(levelOf(set, "lshift"), 11);
    EXPECT_EQ(levelOf(set, "factorial"), 13);
    EXPECT_EQ(levelOf(set, "comma"), 17);

    // Built without modulo: "percent" joins the postfix level and nothing moves.
    const OperatorSet percent(false);
    // Without modulo, percent and factorial share 11 and pow is 12, one below the levels of a set
    // built with modulo.
    EXPECT_EQ(levelOf(percent, "percent"), 11);
    EXPECT_EQ(levelOf(percent, "factorial"), 11);
    EXPECT_EQ(levelOf(percent, "pow"), 12);
}

TEST(OperatorSets, RelativeInsertionMergingAndConflicts)
{
    OperatorSet set(true);
    // The reference operator is a freshly made object that is not in the set, so the set matches
    // it by operator equality, not by pointer.
    const OperatorPtr multiply = Operator::make(BuiltInOperator::multiply);

    auto below = std::make_shared<Operator>("below", Operator::Arity::binary, Operator::Associativity::left,
                                            QStringList{"@@"});
    // lessThan gives the new operator multiply's old level of 7 and raises multiply and everything
    // above it by one. and goes to 8 and implicitMultiply to 9, while add stays at 6. The new
    // operator is appended at the end of the list.
    set.addOperator(below, OperatorSet::Relation::lessThan, *multiply);
    EXPECT_EQ(below->precedence(), 7);
    EXPECT_EQ(levelOf(set, "multiply"), 8);
    EXPECT_EQ(levelOf(set, "and"), 8);
    EXPECT_EQ(levelOf(set, "implicitMultiply"), 9);
    EXPECT_EQ(levelOf(set, "add"), 6);
    EXPECT_EQ(set.operators().back(), below);
    EXPECT_EQ(set.operators("@@").front(), below);

    auto same = std::make_shared<Operator>("same", Operator::Arity::unary, Operator::Associativity::right,
                                           QStringList{"#"});
    set.addOperator(same, OperatorSet::Relation::equalTo, *Operator::make(BuiltInOperator::bitwiseNot));
    EXPECT_EQ(same->precedence(), levelOf(set, "not"));

    // An operator equal to a listed one only adds its spellings to the first such, clashes or not.
    const std::size_t count = set.operators().size();
    // This add matches the listed add in function, arity and associativity, so the greaterThan
    // relation is ignored. The list keeps its size and the new object stays without a level. The
    // hyphen now also finds add first, because add comes before subtract in the list.
    auto plus = std::make_shared<Operator>("add", Operator::Arity::binary, Operator::Associativity::left,
                                           QStringList{"plus", "-"});
    set.addOperator(plus, OperatorSet::Relation::greaterThan, *multiply);
    EXPECT_EQ(set.operators().size(), count);
    EXPECT_EQ(set.operators("plus").front()->precedence(), 6);
    EXPECT_EQ(set.operators("-").front()->function(), u"add");
    EXPECT_FALSE(plus->precedence().has_value());

    // Spellings another operator has refuse the addition, with one log line.
    static QStringList logged;
    // logged is static because the lambda must have no captures to convert to a plain
    // QtMessageHandler function pointer.
    logged.clear();
    // The debug category must be on for the conflict message to be logged. The filter rules and
    // the handler are process-wide, so both are reset straight after the call.
    QLoggingCategory::setFilterRules(QStringLiteral("quillery.math.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged.append(message); });
    auto clash = std::make_shared<Operator>("clash", Operator::Arity::binary, Operator::Associativity::left,
                                            QStringList{"+", "new"});
    // + already belongs to add, so the whole operator is refused. Neither it nor its unclaimed
    // spelling new is added, and the log names only the spelling that clashes.
    set.addOperator(clash, OperatorSet::Relation::equalTo, *multiply);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(set.operators().size(), count);
    EXPECT_TRUE(set.operators("new").empty());
    EXPECT_EQ(logged, QStringList{"cannot add operator with conflicting tokens: [\"+\"]"});

    // An unknown reference is ignored; spellings are added lower-cased, skipping known ones.
    set.addOperator(std::make_shared<Operator>("x", Operator::Arity::binary, Operator::Associativity::left,
                                               QStringList{"xx"}),
                    OperatorSet::Relation::equalTo,
                    Operator("nothing", Operator::Arity::binary, Operator::Associativity::left, {}));
    // The reference nothing matches no listed operator, so x is not added.
    EXPECT_EQ(set.operators().size(), count);
    // MOD is lower-cased to mod and added. % is already mod's and + belongs to add, so both are
    // skipped, leaving mod's spellings as % then mod.
    set.addTokens({"MOD", "%", "+"}, *Operator::make(BuiltInOperator::modulo));
    EXPECT_EQ(set.operators("mod").front()->function(), u"mod");
    EXPECT_EQ(set.operators("mod").front()->tokens(), QStringList({"%", "mod"}));
}

TEST(Errors, KindEqualityComparesCarriedValues)
{
    using Kind = MathParserError::Kind;
    const auto x = MathParserError::unknownVariable("x", {0, 1});
    // The same kind with the same carried name matches even when the ranges differ.
    EXPECT_TRUE(x.hasSameKind(MathParserError::unknownVariable("x", {4, 9})));
    EXPECT_FALSE(x.hasSameKind(MathParserError::unknownVariable("y", {0, 1})));
    EXPECT_FALSE(x.hasSameKind(MathParserError::unknownFunction("x", {0, 1})));
    EXPECT_TRUE(MathParserError(Kind::cannotParseHexNumber, {}).hasSameKind(MathParserError(Kind::cannotParseHexNumber, {1, 2})));
    EXPECT_FALSE(MathParserError(Kind::cannotParseHexNumber, {}).hasSameKind(MathParserError(Kind::cannotParseOctalNumber, {})));
    // A carried operator is compared by operator equality, so two separately made adds match,
    // while add and unaryPlus do not.
    EXPECT_TRUE(MathParserError::missingLeftOperand(Operator::make(BuiltInOperator::add), {})
                    .hasSameKind(MathParserError::missingLeftOperand(Operator::make(BuiltInOperator::add), {})));
    EXPECT_FALSE(MathParserError::missingLeftOperand(Operator::make(BuiltInOperator::add), {})
                     .hasSameKind(MathParserError::missingLeftOperand(Operator::make(BuiltInOperator::unaryPlus), {})));
}

TEST(Configuration, DefaultsAndIndependentCopies)
{
    const MathParserConfiguration& shared = MathParserConfiguration::defaultConfiguration();
    EXPECT_FALSE(shared.locale.has_value());
    EXPECT_FALSE(shared.allowZeroLengthVariables);
    EXPECT_TRUE(shared.unescapesQuotedVariables && shared.allowArgumentlessFunctions
                && shared.allowImplicitMultiplication && shared.useHighPrecedenceImplicitMultiplication);
    // The default configuration holds the same operator set pointer as defaultSet.
    EXPECT_EQ(shared.operatorSet, OperatorSet::defaultSet());

    // The flags of a copy are independent, but its operatorSet is the same object as the
    // default's. Tests that change operators therefore give their configuration a new set first,
    // as the word-operator test does.
    MathParserConfiguration copy = shared;
    copy.allowImplicitMultiplication = false;
    EXPECT_TRUE(MathParserConfiguration::defaultConfiguration().allowImplicitMultiplication);
    EXPECT_EQ(copy.operatorSet, shared.operatorSet);
}

TEST(ExpressionTrees, PrintedForm)
{
    const auto n = [](double v) { return Expression::number(v); };
    EXPECT_EQ(n(4)->description(), u"4.0");
    EXPECT_EQ(n(0.5)->description(), u"0.5");
    EXPECT_EQ(Expression::variable("a")->description(), u"$a");
    // A variable name that contains a space prints in quotes instead of with a $ prefix.
    EXPECT_EQ(Expression::variable("my var")->description(), u"\"my var\"");
    EXPECT_EQ(Expression::function("max", {n(1), n(2)})->description(), u"max(1.0, 2.0)");
    EXPECT_EQ(Expression::function("pi", {})->description(), u"pi()");
    // A known operator function with a matching number of arguments prints in operator form, and
    // implicitMultiply prints as * just like multiply.
    EXPECT_EQ(Expression::function("add", {n(1), n(2)})->description(), u"1.0 + 2.0");
    EXPECT_EQ(Expression::function("implicitMultiply", {n(2), n(3)})->description(), u"2.0 * 3.0");
    EXPECT_EQ(Expression::function("negate", {n(5)})->description(), u"-5.0");
    EXPECT_EQ(Expression::function("factorial", {n(5)})->description(), u"5.0!");
    // An operator's name with another number of arguments prints as a call.
    EXPECT_EQ(Expression::function("add", {n(1)})->description(), u"add(1.0)");
    EXPECT_EQ(Expression::function("negate", {n(1), n(2)})->description(), u"negate(1.0, 2.0)");
}

TEST(ExpressionTrees, EqualityParentsAndPrecedenceInPrint)
{
    // Both texts print the same because description adds no parentheses, yet the trees differ.
    // This is why the support header's structure prints every call.
    const ExpressionPtr sumFirst = expressionize("1 + 2 * 3").value();
    const ExpressionPtr productFirst = expressionize("(1 + 2) * 3").value();
    EXPECT_EQ(sumFirst->description(), u"1.0 + 2.0 * 3.0");
    EXPECT_EQ(productFirst->description(), u"1.0 + 2.0 * 3.0");
    EXPECT_FALSE(*sumFirst == *productFirst);

    // Ranges take no part; NaN equals nothing, not even itself.
    EXPECT_TRUE(*expressionize("1+2*3").value() == *sumFirst);
    const ExpressionPtr nan = Expression::number(std::nan(""));
    EXPECT_FALSE(*nan == *nan);
    // Variable names compare case-sensitively.
    EXPECT_FALSE(*Expression::variable("x") == *Expression::variable("X"));

    // Making a function node points its arguments at it, re-pointing one that had a parent.
    // The link reads as null once that node is gone.
    const ExpressionPtr leaf = Expression::number(1);
    ExpressionPtr first = Expression::function("f", {leaf});
    EXPECT_EQ(leaf->parent(), first.get());
    // Building g from the same leaf moves the leaf's parent link from f to g, and g, being a root,
    // has no parent.
    ExpressionPtr second = Expression::function("g", {leaf});
    EXPECT_EQ(leaf->parent(), second.get());
    EXPECT_EQ(second->parent(), nullptr);
    first.reset();
    EXPECT_EQ(leaf->parent(), second.get());
    second.reset();
    EXPECT_EQ(leaf->parent(), nullptr);
    for (const ExpressionPtr& argument : sumFirst->kind().arguments())
        EXPECT_EQ(argument->parent(), sumFirst.get());
}

TEST(Tokenizer, TokensOfEachExtractor)
{
    // Ranges are half-open positions. In 12+$a the number spans 0..2 and $a spans 3..5, including
    // the dollar sign, while hex and octal tokens keep only their digits and start after the
    // prefix. Several kinds of space are skipped. A reader that cannot finish falls back: 0xg
    // gives decimal 0 and identifier xg, and 12.5e keeps 12.5 and leaves e as an identifier. A
    // bare $ fails with an empty range at its own position, 2..2 in 1+$.
    const Case cases[] = {
        {u"12+$a", u"decimal:12@0..2 operator:+@2..3 variable:a@3..5"},
        {u"", u""},
        {u" \t\n ", u""},
        {u" 1\t+\u00A0 2\u3000", u"decimal:1@1..2 operator:+@3..4 decimal:2@6..7"},
        {u"0x1F", u"hex:1F@2..4"},
        {u"0X1F", u"hex:1F@2..4"},
        {u"0xg", u"decimal:0@0..1 identifier:xg@1..3"},
        {u"0o17", u"octal:17@2..4"},
        {u"0o8", u"decimal:0@0..1 identifier:o8@1..3"},
        {u"12.5e-3", u"decimal:12.5e-3@0..7"},
        {u"12.5e", u"decimal:12.5@0..4 identifier:e@4..5"},
        {u"5.", u"decimal:5.@0..2"},
        {u".5", u"decimal:.5@0..2"},
        {u"1e+", u"decimal:1@0..1 identifier:e@1..2 operator:+@2..3"},
        {u"1e\u22123", u"decimal:1e\u22123@0..4"},
        {u"\u00BD\u00BC", u"fraction:\u00BD@0..1 fraction:\u00BC@1..2"},
        {u"2\u00B2", u"decimal:2@0..1 exponent:2@1..2"},
        {u"x\u00B2", u"identifier:x\u00B2@0..2"},
        {u"\u207D\u00B9\u207A\u00B2\u207E", u"exponent:(1+2)@0..5"},
        {u"$abc", u"variable:abc@0..4"},
        {u"\"my var\"+'b'", u"variable:my var@0..8 operator:+@8..9 variable:b@9..12"},
        {u"<=3<4", u"operator:<=@0..2 decimal:3@2..3 operator:<@3..4 decimal:4@4..5"},
        {u"ab1+c", u"identifier:ab1@0..3 operator:+@3..4 identifier:c@4..5"},
        {u"ab\ncd 1", u"identifier:ab\ncd@0..5 decimal:1@6..7"},
        // Positions count user-perceived characters.
        {u"e\u0301+1", u"identifier:e\u0301@0..1 operator:+@1..2 decimal:1@2..3"},
        {u".+1", u"identifier:.@0..1 operator:+@1..2 decimal:1@2..3"},
        // Failures: the first failure of the first position that gives no token.
        {u".", u"cannotParseNumber 0..1"},
        {u"$", u"cannotParseVariable 0..0"},
        {u"$5", u"cannotParseVariable 0..0"},
        {u"1+$", u"cannotParseVariable 2..2"},
        {u"\"\"", u"zeroLengthVariable 0..2"},
        {u"1+\"abc", u"cannotParseQuotedVariable 2..6"},
        {u"\"a\\", u"cannotParseQuotedVariable 0..3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rawTokens(u16(c.text)), u16(c.expected)) << u16(c.text).toStdString();
}

TEST(Tokenizer, SwitchesAndWordOperators)
{
    MathParserConfiguration zeroLength;
    zeroLength.allowZeroLengthVariables = true;
    // With zero-length variables allowed, a lone $ becomes a variable with an empty name whose
    // range covers the dollar sign.
    EXPECT_EQ(rawTokens("$", zeroLength), u"variable:@0..1");
    EXPECT_EQ(rawTokens("$+", zeroLength), u"variable:@0..1 operator:+@1..2");
    EXPECT_EQ(rawTokens("''", zeroLength), u"variable:@0..2");

    // Quoted names are unescaped by default, so backslash-n becomes a newline and backslash-quote
    // becomes a quote. The range still covers all nine source characters.
    EXPECT_EQ(rawTokens(R"("a\nb\"c")"), u"variable:a\nb\"c@0..9");
    MathParserConfiguration literal;
    literal.unescapesQuotedVariables = false;
    // Without unescaping, the backslashes stay in the name as written.
    EXPECT_EQ(rawTokens(R"("a\nb\"c")", literal), u"variable:a\\nb\\\"c@0..9");

    // A word operator: the first character in the input's case, the rest compared lower-cased,
    // and never the start of a longer word.
    MathParserConfiguration words;
    // A fresh set keeps the word operator out of the shared default set.
    words.operatorSet = std::make_shared<OperatorSet>(true);
    words.operatorSet->addOperator(std::make_shared<Operator>("l_and", Operator::Arity::binary,
                                                              Operator::Associativity::left, QStringList{"and"}),
                                   OperatorSet::Relation::equalTo, *Operator::make(BuiltInOperator::logicalAnd));
    EXPECT_EQ(rawTokens("1 and 0", words), u"decimal:1@0..1 operator:and@2..5 decimal:0@6..7");
    EXPECT_EQ(rawTokens("andy", words), u"identifier:andy@0..4");
    // AND fails because its first character must match a exactly. In aND, a matches and ND
    // lower-cases to nd, so it is an operator.
    EXPECT_EQ(rawTokens("AND", words), u"identifier:AND@0..3");
    EXPECT_EQ(rawTokens("aND", words), u"operator:aND@0..3");
    // The resolver looks spellings up as written.
    EXPECT_EQ(resolved("1 aND 0", words), u"unknownOperator 2..5");
    EXPECT_EQ(resolved("1 and 0", words), u"1.0 l_and 0.0");
}

TEST(Tokenizer, TooManyTokensFailOverTheWholeText)
{
    // The loop grows 1+1+1 up to 1999 characters, one token per character, so 1999 tokens pass.
    // Two more characters make 2001 tokens, which fail.
    QString text = QStringLiteral("1");
    while (text.size() < 1999)
        text += QStringLiteral("+1");
    EXPECT_TRUE(Tokenizer(text, MathParserConfiguration::defaultConfiguration()).tokenize());
    text += QStringLiteral("+1");
    // The error covers the whole text, 0..2001, not just the token that crossed the limit.
    EXPECT_EQ(rawTokens(text), u"tooLarge 0..2001");
}

TEST(TokenResolver, WorkedResults)
{
    // Implicit multiplication is inserted between adjacent operands, including after a postfix
    // operator, as in 3!2. An identifier not followed by a parenthesis becomes an argumentless
    // call. A leading or repeated - is negate. A fraction character after a number is added to it,
    // and a superscript becomes pow with a parenthesised exponent. Sixteen hex digits still parse,
    // rounded to a double, while seventeen fail over the digits' range, 2..19.
    const Case cases[] = {
        {u"2$x", u"2.0 implicitMultiply $x"},
        {u"2(3)", u"2.0 implicitMultiply ( 3.0 )"},
        {u"(1)(2)", u"( 1.0 ) implicitMultiply ( 2.0 )"},
        {u"3!2", u"3.0 factorial implicitMultiply 2.0"},
        {u"-2", u"negate 2.0"},
        {u"1-2", u"1.0 subtract 2.0"},
        {u"2--3", u"2.0 subtract negate 3.0"},
        {u"5!", u"5.0 factorial"},
        {u"!$x", u"l_not $x"},
        {u"pi", u"pi ( )"},
        {u"pi 2", u"pi ( ) implicitMultiply 2.0"},
        {u"sin(2)", u"sin ( 2.0 )"},
        {u"2 pi", u"2.0 implicitMultiply pi ( )"},
        {u"sin cos", u"sin ( ) implicitMultiply cos ( )"},
        {u"pi-2", u"pi ( ) subtract 2.0"},
        {u"pi!", u"pi ( ) factorial"},
        {u"$x $y", u"$x implicitMultiply $y"},
        {u"2 sin(1)", u"2.0 implicitMultiply sin ( 1.0 )"},
        {u"2*3", u"2.0 multiply 3.0"},
        {u"2\u00BD", u"2.0 add 0.5"},
        {u"\u00BD", u"0.5"},
        {u"$x \u00BD", u"$x implicitMultiply 0.5"},
        {u"2\u00B3", u"2.0 pow ( 3.0 )"},
        {u"1e3", u"1000.0"},
        {u"0x1F+0o17", u"31.0 add 15.0"},
        {u"0xFFFFFFFFFFFFFFFF", u"1.8446744073709552e+19"},
        {u"", u""},
        {u"0x10000000000000000", u"cannotParseHexNumber 2..19"},
        {u"*2", u"ambiguousOperator 0..1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolved(u16(c.text)), u16(c.expected)) << u16(c.text).toStdString();
}

TEST(TokenResolver, InsertedOperatorsAndRanges)
{
    const OperatorSet& set = *OperatorSet::defaultSet();
    // The inserted addition is the set's recorded addFractionOperator, placed with an empty range
    // where the fraction starts, 1..1.
    const std::vector<ResolvedToken> fraction = TokenResolver("2\u00BD", MathParserConfiguration::defaultConfiguration()).resolve().value();
    EXPECT_EQ(fraction[1].resolvedOperator, set.addFractionOperator());
    EXPECT_EQ(fraction[1].range, (SourceRange{1, 1}));
    // A written + resolves to the listed add at level 6, not to the recorded fraction addition.
    EXPECT_EQ(TokenResolver("1+2", MathParserConfiguration::defaultConfiguration()).resolve().value()[1].resolvedOperator->precedence(), 6);

    // The superscript keeps its positions: "**" and "(" at its start, ")" at its end.
    const std::vector<ResolvedToken> power = TokenResolver("10\u00B2\u00B3", MathParserConfiguration::defaultConfiguration()).resolve().value();
    ASSERT_EQ(power.size(), 5u);
    EXPECT_EQ(power[1].resolvedOperator, set.powerOperator());
    EXPECT_EQ(power[1].range, (SourceRange{2, 2}));
    EXPECT_EQ(power[2].range, (SourceRange{2, 2}));
    EXPECT_EQ(power[3].range, (SourceRange{2, 4}));
    // The two superscript digits are read together as the single number 23.
    EXPECT_EQ(power[3].numberValue, 23);
    EXPECT_EQ(power[4].range, (SourceRange{4, 4}));

    // The inserted implicit multiplication carries * as its text and an empty range between the
    // two operands.
    const std::vector<ResolvedToken> implicit = TokenResolver("2$x", MathParserConfiguration::defaultConfiguration()).resolve().value();
    EXPECT_EQ(implicit[1].resolvedOperator, set.implicitMultiplyOperator());
    EXPECT_EQ(implicit[1].range, (SourceRange{1, 1}));
    EXPECT_EQ(implicit[1].string.view(), u"*");
}

TEST(TokenResolver, Switches)
{
    MathParserConfiguration noCalls;
    noCalls.allowArgumentlessFunctions = false;
    // Without argumentless calls an identifier stays bare, and nothing is inserted between two
    // identifiers.
    EXPECT_EQ(resolved("pi", noCalls), u"pi");
    EXPECT_EQ(resolved("sin cos", noCalls), u"sin cos");

    MathParserConfiguration noImplicit;
    noImplicit.allowImplicitMultiplication = false;
    // Without implicit multiplication nothing is inserted. The Expressionizer then rejects
    // adjacent operands, as its invalidFormat case shows.
    EXPECT_EQ(resolved("2(3)", noImplicit), u"2.0 ( 3.0 )");

    MathParserConfiguration lowImplicit;
    lowImplicit.useHighPrecedenceImplicitMultiplication = false;
    // With low-precedence implicit multiplication, the resolver inserts the recorded ordinary
    // multiply at level 7 instead of implicitMultiply at 8.
    const std::vector<ResolvedToken> tokens = TokenResolver("2$x", lowImplicit).resolve().value();
    EXPECT_EQ(tokens[1].resolvedOperator, OperatorSet::defaultSet()->multiplyOperator());
    EXPECT_EQ(tokens[1].resolvedOperator->precedence(), 7);
}

TEST(TokenGrouper, GroupsAndTheirErrors)
{
    MathParserConfiguration noCalls;
    noCalls.allowArgumentlessFunctions = false;
    // Without argumentless calls, a bare identifier is a function with no open parenthesis,
    // reported as an empty range at the end of the text, 2..2.
    EXPECT_EQ(grouped("pi", noCalls), u"missingOpenParenthesis 2..2");

    // Groups print in brackets and collapse when they hold a single item, so ((2)) prints as 2.0.
    // In a call a trailing comma is dropped, but an empty argument is reported as an empty range
    // where it would start. Outside a call, a comma is an ordinary operator. An unclosed group
    // spans from its parenthesis to the end of the text, while an unclosed call reports an empty
    // range at the end.
    const Case cases[] = {
        {u"2", u"2.0"},
        {u"((2))", u"2.0"},
        {u"1+2", u"[1.0 add 2.0]"},
        {u"2(3+4)", u"[2.0 implicitMultiply [3.0 add 4.0]]"},
        {u"max(1, 2)", u"max(1.0, 2.0)"},
        {u"f(2+3)", u"f([2.0 add 3.0])"},
        {u"pi", u"pi()"},
        {u"f()", u"f()"},
        {u"f(1,)", u"f(1.0)"},
        {u"1,2", u"[1.0 comma 2.0]"},
        {u"2\u00B3", u"[2.0 pow 3.0]"},
        {u"", u"emptyGroup 0..0"},
        {u"   ", u"emptyGroup 0..0"},
        {u"()", u"emptyGroup 0..2"},
        {u")", u"missingOpenParenthesis 0..1"},
        {u"2)", u"missingOpenParenthesis 1..2"},
        {u"(1", u"missingCloseParenthesis 0..2"},
        {u"(", u"missingCloseParenthesis 0..1"},
        {u"f(1", u"missingCloseParenthesis 3..3"},
        {u"f(", u"missingCloseParenthesis 2..2"},
        {u"f(,1)", u"emptyFunctionArgument 2..2"},
        {u"f(1,,2)", u"emptyFunctionArgument 4..4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grouped(u16(c.text)), u16(c.expected)) << u16(c.text).toStdString();
}

TEST(Expressionizer, TreesAndErrors)
{
    MathParserConfiguration noImplicit;
    noImplicit.allowImplicitMultiplication = false;
    // With implicit multiplication off, two adjacent numbers cannot form a tree, and the error
    // points at the first number, 0..1.
    EXPECT_EQ(treeOrError(expressionize("2 3", noImplicit)), u"invalidFormat 0..1");

    // ** groups from the left, so 2 ** 3 ** 2 nests the first power inside. negate binds more
    // loosely than ** (-2 ** 2 is negate of pow), yet it can still be the right operand of **.
    // Unary plus leaves only its operand, whose range 1..2 leaves out the sign. Parentheses are
    // not part of a node's range, so (1 + 2) * 3 starts at 1. In f(x), the identifier argument
    // becomes an argumentless call.
    const Case cases[] = {
        {u"7", u"7.0 0..1"},
        {u"f(x)", u"f(x()) 0..4"},
        {u"8-3-2", u"subtract(subtract(8.0, 3.0), 2.0) 0..5"},
        {u"1 + 2 * 3", u"add(1.0, multiply(2.0, 3.0)) 0..9"},
        {u"2(3+4)", u"implicitMultiply(2.0, add(3.0, 4.0)) 0..5"},
        {u"2 ** 3 ** 2", u"pow(pow(2.0, 3.0), 2.0) 0..11"},
        {u"2 ** -3", u"pow(2.0, negate(3.0)) 0..7"},
        {u"-2 ** 2", u"negate(pow(2.0, 2.0)) 0..7"},
        {u"+5", u"5.0 1..2"},
        {u"-5", u"negate(5.0) 0..2"},
        {u"(1 + 2) * 3", u"multiply(add(1.0, 2.0), 3.0) 1..11"},
        {u"3! !", u"factorial(factorial(3.0)) 0..4"},
        {u"5 % 3", u"mod(5.0, 3.0) 0..5"},
        // The superscript's power has the factorial's level, and comes first.
        {u"2\u00B3!", u"factorial(pow(2.0, 3.0)) 0..3"},
        {u"/2", u"missingLeftOperand(divide) 0..1"},
        {u"2/", u"missingRightOperand(divide) 1..2"},
        {u"~", u"missingRightOperand(not) 0..1"},
        {u"2+~", u"missingRightOperand(not) 2..3"},
        {u"\u00B05", u"missingLeftOperand(dtor) 0..1"},
        {u"f(/)", u"missingLeftOperand(divide) 2..3"},
        // The right operand is settled first.
        {u"(/1) + (2/)", u"missingRightOperand(divide) 9..10"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(treeOrError(expressionize(u16(c.text))), u16(c.expected)) << u16(c.text).toStdString();

    // The multiply node of 1 + 2 * 3 spans "2 * 3".
    EXPECT_EQ(expressionize("1 + 2 * 3").value()->kind().arguments()[1]->range(), (SourceRange{4, 9}));
}

TEST(Expressionizer, TreesDeeperThanTheLimitFailOverTheWholeText)
{
    // 999 minus signs above one number nest to a height of 1000, which still builds. One more sign
    // passes the depth limit, and the error spans the whole 1001-character text.
    const QString deepest = QString(999, u'-') + u'1';
    EXPECT_EQ(expressionize(deepest).value()->height(), 1000);
    EXPECT_EQ(treeOrError(expressionize(u'-' + deepest)), u"tooLarge 0..1001");
}

TEST(Tokenizer, NumbersInALocale)
{
    MathParserConfiguration german;
    german.locale = icu::Locale("de_DE");
    // In this locale the comma is the decimal separator, so 1,5 is read as one localized number
    // spanning 0..3.
    EXPECT_EQ(rawTokens("1,5+2", german), u"localized:1,5@0..3 operator:+@3..4 localized:2@4..5");
    EXPECT_EQ(resolved("1,5 + 2", german), u"1.5 add 2.0");
    // A trailing separator is not part of the number.
    EXPECT_EQ(rawTokens("2,", german), u"localized:2@0..1 operator:,@1..2");
}
