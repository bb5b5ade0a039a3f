/*
 * Keeps one static table of the built-in operators, indexed by enum value, and a lazily built
 * reverse hash from function name to enum case. Operators made from the table view its literal
 * texts without copying them, record which built-in case their function name denotes, and keep
 * their spellings free of duplicates. Several cases share a spelling and differ only by arity and
 * associativity: "-" is both subtract and negate, "*" both multiply and implicitMultiply, "!" both
 * l_not and factorial.
 */
#include "math/Operator.h"

#include <QHash>

#include <array>
#include <string>

namespace quillery::math {

namespace {

using Arity = Operator::Arity;
using Associativity = Operator::Associativity;

// One row of the table: the function name, the placement and every spelling.
struct BuiltInDefinition {
    const char16_t* function;
    Arity arity;
    Associativity associativity;
    std::initializer_list<const char16_t*> tokens;
};

// Texts over the static table: copying them costs no reference counting.
QString staticText(const char16_t* text)
{
    // fromRawData wraps the literal without copying it, which holds up only because these literals
    // have static storage; the length is counted in UTF-16 units.
    return QString::fromRawData(reinterpret_cast<const QChar*>(text), qsizetype(std::char_traits<char16_t>::length(text)));
}

// In the declaration order of BuiltInOperator.
const std::array<BuiltInDefinition, 33>& definitions()
{
    // Rows are reached by std::size_t(BuiltInOperator), so they must stay in the enum's order and
    // their count must equal the enum's case count; a misplaced row silently gives a case another
    // operator's function and spellings.
    static const std::array<BuiltInDefinition, 33> table = {{
        {u"l_or", Arity::binary, Associativity::left, {u"||", u"\u2228"}},
        {u"l_and", Arity::binary, Associativity::left, {u"&&", u"\u2227"}},
        {u"l_not", Arity::unary, Associativity::right, {u"!", u"\u00AC"}},
        {u"l_eq", Arity::binary, Associativity::left, {u"==", u"="}},
        {u"l_neq", Arity::binary, Associativity::left, {u"!=", u"\u2260"}},
        {u"l_lt", Arity::binary, Associativity::left, {u"<"}},
        {u"l_gt", Arity::binary, Associativity::left, {u">"}},
        {u"l_ltoe", Arity::binary, Associativity::left, {u"<=", u"=<", u"\u2264", u"\u226F"}},
        {u"l_gtoe", Arity::binary, Associativity::left, {u">=", u"=>", u"\u2265", u"\u226E"}},
        {u"or", Arity::binary, Associativity::left, {u"|"}},
        {u"xor", Arity::binary, Associativity::left, {u"^"}},
        {u"and", Arity::binary, Associativity::left, {u"&"}},
        {u"lshift", Arity::binary, Associativity::left, {u"<<"}},
        {u"rshift", Arity::binary, Associativity::left, {u">>"}},
        {u"subtract", Arity::binary, Associativity::left, {u"-", u"\u2212"}},
        {u"add", Arity::binary, Associativity::left, {u"+"}},
        {u"divide", Arity::binary, Associativity::left, {u"/", u"\u00F7"}},
        {u"multiply", Arity::binary, Associativity::left, {u"*", u"\u00D7"}},
        {u"implicitMultiply", Arity::binary, Associativity::left, {u"*", u"\u00D7"}},
        {u"mod", Arity::binary, Associativity::left, {u"%"}},
        {u"not", Arity::unary, Associativity::right, {u"~"}},
        {u"factorial", Arity::unary, Associativity::left, {u"!"}},
        {u"factorial2", Arity::unary, Associativity::left, {u"!!"}},
        {u"dtor", Arity::unary, Associativity::left, {u"\u00BA", u"\u00B0", u"\u2218"}},
        {u"percent", Arity::unary, Associativity::left, {u"%"}},
        {u"pow", Arity::binary, powerAssociativity, {u"**"}},
        {u"open_paren", Arity::unary, Associativity::right, {u"("}},
        {u"close_paren", Arity::unary, Associativity::left, {u")"}},
        {u"comma", Arity::binary, Associativity::left, {u","}},
        {u"negate", Arity::unary, Associativity::right, {u"-", u"\u2212"}},
        {u"positive", Arity::unary, Associativity::right, {u"+"}},
        {u"sqrt", Arity::unary, Associativity::right, {u"\u221A"}},
        {u"cuberoot", Arity::unary, Associativity::right, {u"\u221B"}},
    }};
    return table;
}

const QHash<QString, BuiltInOperator>& byFunction()
{
    static const QHash<QString, BuiltInOperator> table = [] {
        QHash<QString, BuiltInOperator> made;
        // Each function name appears in one row only, so every name maps back to exactly one case.
        for (std::size_t i = 0; i < definitions().size(); ++i)
            made.insert(staticText(definitions()[i].function), BuiltInOperator(i));
        return made;
    }();
    return table;
}

} // namespace

QString rawValue(BuiltInOperator op) { return staticText(definitions()[std::size_t(op)].function); }

std::optional<BuiltInOperator> builtInOperatorFromRawValue(QStringView function)
{
    // The match is exact and case-sensitive; the view is copied into a QString to query the hash.
    const auto found = byFunction().constFind(function.toString());
    if (found == byFunction().constEnd())
        return std::nullopt;
    return *found;
}

// builtIn_ is looked up from the member function_, because the parameter has already been moved
// from; this relies on function_ being declared before builtIn_.
Operator::Operator(QString function, Arity arity, Associativity associativity, QStringList tokens)
    : function_(std::move(function)), arity_(arity), associativity_(associativity),
      builtIn_(builtInOperatorFromRawValue(function_))
{
    addTokens(tokens);
}

std::shared_ptr<Operator> Operator::make(BuiltInOperator op)
{
    const BuiltInDefinition& definition = definitions()[std::size_t(op)];
    QStringList tokens;
    for (const char16_t* token : definition.tokens)
        tokens.append(staticText(token));
    return std::make_shared<Operator>(staticText(definition.function), definition.arity, definition.associativity,
                                      std::move(tokens));
}

void Operator::addTokens(const QStringList& tokens)
{
    // A linear check skips repeated spellings, so each one keeps its first position.
    for (const QString& token : tokens) {
        if (!tokens_.contains(token))
            tokens_.append(token);
    }
}

QString Operator::description() const
{
    // The multi-argument arg fills all five placeholders in one pass, so a spelling such as "%"
    // inside the joined list is never taken for a placeholder.
    return QStringLiteral("{[%1] -> %2(), %3 %4, precedence: %5}")
        .arg(tokens_.join(QLatin1StringView(", ")), function_,
             arity_ == Arity::unary ? QLatin1StringView("Unary") : QLatin1StringView("Binary"),
             associativity_ == Associativity::left ? QLatin1StringView("Left") : QLatin1StringView("Right"),
             precedence_ ? QString::number(*precedence_) : QStringLiteral("UNKNOWN"));
}

} // namespace quillery::math
