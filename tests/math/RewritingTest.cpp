/*
 * Checks expression rewriting by printing each result's structure and comparing it with an
 * expected string. Single rules are built from predicate, template and optional condition text and
 * applied through RewriteRule::rewrite, while the default rule set goes through
 * ExpressionRewriter::defaultRewriter. Both take substitutions and the default evaluator, which
 * decides the conditions. An unchanged result is detected by pointer identity, and LogCapture
 * reads the rewriter's debug messages.
 */
#include "MathTestSupport.h"

#include "math/ExpressionRewriter.h"
#include "math/RewriteRule.h"
#include "math/RewriteRuleDefaults.h"

#include <QLoggingCategory>

using namespace quillery::math;
using namespace quillery::math::test;

namespace {

// Calls value() on the parse result, so every text handed in here must parse.
ExpressionPtr parsed(const QString& text) { return Expression::parse(text).value(); }

// Takes the template before the condition, whereas RewriteRule::make takes the condition second; a
// null condition becomes std::nullopt.
RewriteRule rule(const char* predicate, const char* templateText, const char* condition = nullptr)
{
    return RewriteRule::make(QString::fromLatin1(predicate),
                             condition ? std::optional<QString>(QString::fromLatin1(condition)) : std::nullopt,
                             QString::fromLatin1(templateText))
        .value();
}

// The rewritten text's structure, or "unchanged" when the rule hands back the very expression.
QString rewritten(const RewriteRule& r, const QString& text, const Substitutions& substitutions = {})
{
    const ExpressionPtr expression = parsed(text);
    const ExpressionPtr result = r.rewrite(expression, substitutions, Evaluator::defaultEvaluator());
    // Compares pointers, not structure: a rewrite that rebuilt an equal tree would print that
    // structure instead of "unchanged".
    return result == expression ? QStringLiteral("unchanged") : structure(*result);
}

QString rewrittenByDefault(const QString& text, const Substitutions& substitutions = {})
{
    return structure(*ExpressionRewriter::defaultRewriter().rewriteExpression(parsed(text), substitutions,
                                                                              Evaluator::defaultEvaluator()));
}

// Captures every message logged while it lives, with quillery.math debug output switched on. The
// handler and the filter rules are process-wide, so the destructor puts back the saved handler and
// clears the rules.
struct LogCapture {
    LogCapture()
    {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("quillery.math.debug=true"));
        // The handler must be a captureless lambda to convert to QtMessageHandler, which is why it
        // appends to a static list instead of a member.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            lines().append(message);
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // The constructor empties this list, so lines from an earlier capture never reach the next
    // check.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    QtMessageHandler previous;
};

} // namespace

TEST(RewriteRules, MatchingAndTemplates)
{
    const RewriteRule doubled = rule("__exp1 + __exp1", "2 * __exp1");
    EXPECT_EQ(rewritten(doubled, "sin($x) + sin($x)"), u"multiply(2.0, sin($x))");
    EXPECT_EQ(rewritten(doubled, "sin($x) + sin($y)"), u"unchanged");

    const RewriteRule swap = rule("__num1 * __var1", "__var1 * __num1");
    EXPECT_EQ(rewritten(swap, "2 * $x"), u"multiply($x, 2.0)");
    EXPECT_EQ(rewritten(swap, "$x * 2"), u"unchanged");
    // A number placeholder binds only a number literal: (1 + 1) is not one, even though it
    // evaluates to 2.
    EXPECT_EQ(rewritten(swap, "(1 + 1) * $x"), u"unchanged");

    const RewriteRule zero = rule("0 + __exp1", "__exp1");
    EXPECT_EQ(rewritten(zero, "0 + max(1, $y)"), u"max(1.0, $y)");
    EXPECT_EQ(rewritten(zero, "1 + $y"), u"unchanged");

    // A call placeholder binds a whole call, an operator's too, and nothing else.
    const RewriteRule call = rule("__func1 + 1", "__func1 * 10");
    EXPECT_EQ(rewritten(call, "($a - $b) + 1"), u"multiply(subtract($a, $b), 10.0)");
    EXPECT_EQ(rewritten(call, "cos(0) + 1"), u"multiply(cos(0.0), 10.0)");
    EXPECT_EQ(rewritten(call, "$a + 1"), u"unchanged");
    EXPECT_EQ(rewritten(call, "3 + 1"), u"unchanged");

    // Arguments written after a placeholder are ignored; an unbound one stays a call.
    EXPECT_EQ(rewritten(rule("abs(__exp1(5))", "__exp1 + __exp9"), "abs($z)"), u"add($z, __exp9())");
    // Bound nodes keep their own ranges; template nodes have the rule text's.
    const ExpressionPtr result = swap.rewrite(parsed("  2 * $x"), {}, Evaluator::defaultEvaluator());
    // The template "__var1 * __num1" is 15 characters, hence 0..15 for the new multiply node,
    // while $x keeps 6..8 from the input indented by two spaces.
    EXPECT_EQ(result->kind().arguments()[0]->range(), (SourceRange{6, 8}));
    EXPECT_EQ(result->range(), (SourceRange{0, 15}));

    // Predicate errors carry ranges in the predicate text, here the "+" at offset 2; condition
    // errors count from the condition's own start.
    EXPECT_EQ(errorText(RewriteRule::make("1 +", std::nullopt, "1").error()), u"missingRightOperand(add) 2..3");
    EXPECT_EQ(errorText(RewriteRule::make("1", QStringLiteral("("), "1").error()), u"missingCloseParenthesis 0..1");
}

TEST(RewriteRules, Conditions)
{
    const RewriteRule cancel = rule("__exp1 / __exp1", "1", "__exp1 != 0");
    EXPECT_EQ(rewritten(cancel, "$x / $x"), u"unchanged");
    // With x = 3 the condition holds and the quotient becomes the template's number; with x = 0 it
    // is false and the tree stays.
    EXPECT_EQ(rewritten(cancel, "$x / $x", {{"x", std::make_shared<NumberSubstitution>(3)}}), u"1.0");
    EXPECT_EQ(rewritten(cancel, "$x / $x", {{"x", std::make_shared<NumberSubstitution>(0)}}), u"unchanged");
    // A condition that is not a number counts as true.
    EXPECT_EQ(rewritten(rule("__exp1 / 1", "__exp1", "sqrt(-1)"), "$x / 1"), u"$x");
}

TEST(ExpressionRewriter, DefaultRules)
{
    EXPECT_EQ(rewrittenByDefault("$x + 0"), u"$x");
    EXPECT_EQ(rewrittenByDefault("$x - $x"), u"0.0");
    EXPECT_EQ(rewrittenByDefault("$x * $x"), u"pow($x, 2.0)");
    EXPECT_EQ(rewrittenByDefault("2 * $x"), u"multiply($x, 2.0)");
    EXPECT_EQ(rewrittenByDefault("$x * 2"), u"multiply($x, 2.0)");
    EXPECT_EQ(rewrittenByDefault("--$y"), u"$y");
    EXPECT_EQ(rewrittenByDefault("exp($a) * exp($b)"), u"exp(add($a, $b))");
    EXPECT_EQ(rewrittenByDefault("sqrt($a ** 2)"), u"abs($a)");
    EXPECT_EQ(rewrittenByDefault("nthroot(pow($a, 3), 3)"), u"$a");
    EXPECT_EQ(rewrittenByDefault("nthroot(pow($a, 4), 4)"), u"abs($a)");
    EXPECT_EQ(rewrittenByDefault("($x + 0) * 1 + sin(0)"), u"$x");
    // Without variables the first pass simplifies the whole tree to a number.
    EXPECT_EQ(rewrittenByDefault("2 * (3 + 4)"), u"14.0");
    // No value for x: the condition "__exp1 != 0" fails to evaluate, so the division stays.
    EXPECT_EQ(rewrittenByDefault("$x / $x"), u"divide($x, $x)");
    // The text substitution's expression appears in the result in place of $x, and since $y has no
    // value either, the condition still cannot be decided.
    EXPECT_EQ(rewrittenByDefault("$x / $x", {{"x", std::make_shared<TextSubstitution>("$y")}}), u"divide($y, $y)");
}

TEST(ExpressionRewriter, UnchangedInputIsTheSameObject)
{
    const ExpressionPtr expression = parsed("$x + $y");
    EXPECT_EQ(ExpressionRewriter::defaultRewriter().rewriteExpression(expression, {}, Evaluator::defaultEvaluator()),
              expression);

    LogCapture log;
    const ExpressionPtr constant = parsed("1 + 2");
    // With no rules at all, even a constant sum comes back as the same object, and nothing is
    // logged.
    EXPECT_EQ(ExpressionRewriter({}, 5).rewriteExpression(constant, {}, Evaluator::defaultEvaluator()), constant);
    EXPECT_TRUE(LogCapture::lines().isEmpty());
}

TEST(ExpressionRewriter, RulesThatUndoEachOtherStopAtThePassLimit)
{
    // The two rules undo each other, so every pass changes the tree and only the limit of 256 ends
    // the loop.
    ExpressionRewriter rewriter({rule("__num1 * __var1", "__var1 * __num1")}, 256);
    rewriter.addRule(rule("__var1 * __num1", "__num1 * __var1"));
    LogCapture log;
    const ExpressionPtr result = rewriter.rewriteExpression(parsed("2 * $x"), {}, Evaluator::defaultEvaluator());
    // After the limit the tree is back in the input order, 2 before $x, and exactly one log line
    // reports the stop.
    EXPECT_EQ(structure(*result), u"multiply(2.0, $x)");
    EXPECT_EQ(LogCapture::lines(), QStringList{"replacement limit reached"});
}
