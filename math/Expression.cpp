#include "math/Expression.h"

#include "math/Operator.h"
#include "text/NumberText.h"

#include <QStringList>

#include <algorithm>

namespace quillery::math {

Expression::Kind Expression::Kind::number(double value)
{
    Kind kind;
    kind.case_ = Case::number;
    kind.number_ = value;
    return kind;
}

Expression::Kind Expression::Kind::variable(QString name)
{
    Kind kind;
    kind.case_ = Case::variable;
    kind.name_ = std::move(name);
    return kind;
}

Expression::Kind Expression::Kind::function(QString name, std::vector<ExpressionPtr> arguments)
{
    Kind kind;
    kind.case_ = Case::function;
    kind.name_ = std::move(name);
    kind.arguments_ = std::move(arguments);
    return kind;
}

std::optional<double> Expression::Kind::numberValue() const
{
    return isNumber() ? std::optional<double>(number_) : std::nullopt;
}

std::optional<QString> Expression::Kind::variableName() const
{
    return isVariable() ? std::optional<QString>(name_) : std::nullopt;
}

std::optional<QString> Expression::Kind::functionName() const
{
    return isFunction() ? std::optional<QString>(name_) : std::nullopt;
}

const std::vector<ExpressionPtr>* Expression::Kind::functionArguments() const
{
    return isFunction() ? &arguments_ : nullptr;
}

bool operator==(const Expression::Kind& a, const Expression::Kind& b)
{
    if (a.case_ != b.case_)
        return false;
    switch (a.case_) {
    case Expression::Kind::Case::number:
        return a.number_ == b.number_;
    case Expression::Kind::Case::variable:
        return a.name_ == b.name_;
    case Expression::Kind::Case::function:
        if (a.name_ != b.name_ || a.arguments_.size() != b.arguments_.size())
            return false;
        for (std::size_t i = 0; i < a.arguments_.size(); ++i) {
            if (!(*a.arguments_[i] == *b.arguments_[i]))
                return false;
        }
        return true;
    }
    return false;
}

Expression::Expression(Token, Kind kind, SourceRange range) : kind_(std::move(kind)), range_(range)
{
    for (const ExpressionPtr& argument : kind_.arguments())
        height_ = std::max(height_, argument->height_ + 1);
}

ExpressionPtr Expression::make(Kind kind, SourceRange range)
{
    auto node = std::make_shared<const Expression>(Token(), std::move(kind), range);
    for (const ExpressionPtr& argument : node->kind_.arguments())
        argument->parent_ = node;
    return node;
}

QString Expression::description() const
{
    switch (kind_.kindCase()) {
    case Kind::Case::number:
        return shortestDoubleText(kind_.number());
    case Kind::Case::variable:
        if (kind_.name().contains(u' '))
            return u'"' + kind_.name() + u'"';
        return u'$' + kind_.name();
    case Kind::Case::function:
        break;
    }

    const std::vector<ExpressionPtr>& arguments = kind_.arguments();
    QStringList printed;
    printed.reserve(qsizetype(arguments.size()));
    for (const ExpressionPtr& argument : arguments)
        printed.append(argument->description());

    if (const std::optional<BuiltInOperator> builtIn = builtInOperatorFromRawValue(kind_.name())) {
        const OperatorPtr op = Operator::make(*builtIn);
        if (op->tokens().isEmpty())
            qFatal("Built-in operator doesn't have any tokens");
        const QString& token = op->tokens().first();
        if (op->isBinary() && arguments.size() == 2)
            return printed[0] + u' ' + token + u' ' + printed[1];
        if (op->isPostfix() && arguments.size() == 1)
            return printed[0] + token;
        if (op->isPrefix() && arguments.size() == 1)
            return token + printed[0];
    }
    return kind_.name() + u'(' + printed.join(QLatin1StringView(", ")) + u')';
}

} // namespace quillery::math
