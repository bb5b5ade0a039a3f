/*
 * Keeps the default rewrite rules as texts and parses them into RewriteRule objects once, on the
 * first call of defaultRewriteRules, keeping the table order. A text that does not parse stops the
 * program with qFatal, so a bad entry shows at the first use of the rules rather than as a rule
 * that quietly never applies.
 */
#include "math/RewriteRuleDefaults.h"

namespace quillery::math {

namespace {

// One rule as Latin-1 texts, in the argument order of RewriteRule::make.
struct RuleText {
    const char* predicate;
    const char* condition; // null without one
    const char* templateText;
};

// Entries with the same predicate differ only in their condition: nthroot(pow(x, n), n) becomes
// abs(x) when n % 2 == 0 and x when n % 2 == 1.
constexpr RuleText ruleTexts[] = {
    {"0 + __exp1", nullptr, "__exp1"},
    {"__exp1 + 0", nullptr, "__exp1"},
    {"__exp1 + __exp1", nullptr, "2 * __exp1"},
    {"__exp1 - __exp1", nullptr, "0"},
    {"1 * __exp1", nullptr, "__exp1"},
    {"__exp1 * 1", nullptr, "__exp1"},
    {"__exp1 / 1", nullptr, "__exp1"},
    {"__exp1 * __exp1", nullptr, "__exp1 ** 2"},
    {"__num1 * __var1", nullptr, "__var1 * __num1"},
    {"0 * __exp1", nullptr, "0"},
    {"__exp1 * 0", nullptr, "0"},
    {"--__exp1", nullptr, "__exp1"},
    {"abs(-__exp1)", nullptr, "abs(__exp1)"},
    {"exp(__exp1) * exp(__exp2)", nullptr, "exp(__exp1 + __exp2)"},
    {"(__exp1 ** __exp3) * (__exp2 ** __exp3)", nullptr, "(__exp1 * __exp2) ** __exp3"},
    {"__exp1 ** 0", nullptr, "1"},
    {"__exp1 ** 1", nullptr, "__exp1"},
    {"sqrt(__exp1 ** 2)", nullptr, "abs(__exp1)"},
    {"dtor(rtod(__exp1))", nullptr, "__exp1"},
    {"rtod(dtor(__exp1))", nullptr, "__exp1"},
    {"__exp1 / __exp1", "__exp1 != 0", "1"},
    {"(__exp1 * __exp2) / __exp2", "__exp2 != 0", "__exp1"},
    {"(__exp2 * __exp1) / __exp2", "__exp2 != 0", "__exp1"},
    {"__exp2 / (__exp2 * __exp1)", "__exp2 != 0", "1/__exp1"},
    {"__exp2 / (__exp1 * __exp2)", "__exp2 != 0", "1/__exp1"},
    {"nthroot(__exp1, 1)", nullptr, "__exp1"},
    {"nthroot(pow(__exp1, __exp2), __exp2)", "__exp2 % 2 == 0", "abs(__exp1)"},
    {"nthroot(pow(__exp1, __exp2), __exp2)", "__exp2 % 2 == 1", "__exp1"},
    {"abs(__exp1)", "__exp1 >= 0", "__exp1"},
};

std::vector<RewriteRule> makeRules()
{
    std::vector<RewriteRule> rules;
    rules.reserve(std::size(ruleTexts));
    for (const RuleText& text : ruleTexts) {
        // A null condition pointer becomes an empty optional, which make turns into a rule without
        // condition.
        const std::optional<QString> condition
            = text.condition ? std::optional<QString>(QString::fromLatin1(text.condition)) : std::nullopt;
        MathResult<RewriteRule> rule
            = RewriteRule::make(QString::fromLatin1(text.predicate), condition, QString::fromLatin1(text.templateText));
        if (!rule)
            qFatal("Default rewrite rule does not parse: %s", text.predicate);
        rules.push_back(std::move(rule).value());
    }
    return rules;
}

} // namespace

const std::vector<RewriteRule>& defaultRewriteRules()
{
    // A function-local static is initialized once, even when first calls race, and is only read
    // afterwards.
    static const std::vector<RewriteRule> rules = makeRules();
    return rules;
}

} // namespace quillery::math
