/*
 * Helpers shared by the math parser tests turn parser errors and expression trees into short
 * strings that can be compared directly, and run the whole text-to-tree pipeline in one call.
 * errorText builds an error's text from kindName's table, then adds the carried name or operator
 * and the source range. structure walks function nodes recursively and lets every other node print
 * its own description. treeOrError chooses between the tree's structure and errorText. PrintTo
 * makes GoogleTest show a QString that fails to match as quoted text.
 */
#pragma once

#include "math/Expression.h"
#include "math/Expressionizer.h"
#include "math/MathParserError.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

namespace quillery::math::test {

inline const char* kindName(MathParserError::Kind kind)
{
    static const char* const names[] = {
        "missingLeftOperand", "missingRightOperand", "unknownFunction", "unknownVariable", "cannotParseNumber",
        "cannotParseHexNumber", "cannotParseOctalNumber", "cannotParseFractionalNumber", "cannotParseExponent",
        "cannotParseIdentifier", "cannotParseVariable", "cannotParseQuotedVariable", "cannotParseOperator",
        "zeroLengthVariable", "cannotParseLocalizedNumber", "unknownOperator", "ambiguousOperator",
        "missingOpenParenthesis", "missingCloseParenthesis", "emptyFunctionArgument", "emptyGroup", "invalidFormat",
        "divideByZero", "invalidArguments", "tooLarge"};
    // The kind's integer value indexes the table directly, so the names must stay in the
    // declaration order of MathParserError::Kind, and each new kind needs an entry here.
    return names[int(kind)];
}

// "kind a..b", with the carried name or operator function: "unknownVariable(x) 0..1".
inline QString errorText(const MathParserError& error)
{
    QString text = QString::fromLatin1(kindName(error.kind()));
    if (!error.name().isEmpty())
        text += u'(' + error.name() + u')';
    // An error that carries both a name and an operator prints both bracketed parts, the name
    // first.
    if (error.op())
        text += u'(' + error.op()->function() + u')';
    return text + QStringLiteral(" %1..%2").arg(error.range().lowerBound).arg(error.range().upperBound);
}

// Every call as name(arguments), so the grouping shows: "add(1.0, multiply(2.0, 3.0))".
inline QString structure(const Expression& expression)
{
    const Expression::Kind& kind = expression.kind();
    // Every node that is not a function prints through its own description. Only function nodes
    // are spelled out as calls, so the grouping that operator-style printing hides stays visible.
    if (!kind.isFunction())
        return expression.description();
    QStringList arguments;
    for (const ExpressionPtr& argument : kind.arguments())
        arguments.append(structure(*argument));
    return kind.name() + u'(' + arguments.join(QStringLiteral(", ")) + u')';
}

// The tree's structure and range ("add(1.0, 2.0) 0..3"), or the error's text.
inline QString treeOrError(const MathResult<ExpressionPtr>& result)
{
    if (!result)
        return errorText(result.error());
    const SourceRange range = result.value()->range();
    return structure(*result.value()) + QStringLiteral(" %1..%2").arg(range.lowerBound).arg(range.upperBound);
}

inline MathResult<ExpressionPtr> expressionize(const QString& text, const MathParserConfiguration& configuration
                                                                    = MathParserConfiguration::defaultConfiguration())
{
    // Each stage wraps the previous one: the resolver reads the text, the grouper consumes the
    // resolver, and the Expressionizer consumes the grouper.
    return Expressionizer(TokenGrouper(TokenResolver(text, configuration))).expression();
}

} // namespace quillery::math::test

// PrintTo sits in Qt's namespace so that argument-dependent lookup finds it for QString, which is
// how GoogleTest picks up a custom printer.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
