/*
 * Turns the grouper's token tree into an Expression tree. Numbers, variables and function calls
 * map directly to nodes. Each group goes to Folder, which keeps a working list of unfolded tokens
 * and finished expressions and folds the highest-precedence operator with its neighbours until one
 * expression remains. A binary operator first settles its right operand and then its left, so a
 * neighbouring prefix operator on the right, or postfix operator on the left, is folded first. A
 * finished tree taller than maximumTreeHeight is rejected as tooLarge.
 */
#include "math/Expressionizer.h"

#include <limits>

namespace quillery::math {

namespace {

using Kind = MathParserError::Kind;

// One element of a group being folded: a grouped token not yet folded, or a folded expression.
struct TokenOrExpression {
    // Exactly one of the two is set: an unfolded element has a token, and a folded one has an
    // expression.
    const GroupedToken* token = nullptr;
    ExpressionPtr expression;

    SourceRange range() const { return token ? token->range : expression->range(); }
    // Non-null only for an unfolded operator token; finished expressions and other tokens give
    // null.
    const OperatorPtr* op() const
    {
        return token && token->kind == GroupedToken::Kind::operatorToken ? &token->op : nullptr;
    }
};

using WorkingList = std::vector<TokenOrExpression>;

// Holds a reference to the Expressionizer, which turns non-operator tokens into nodes; it is built
// fresh for each group.
class Folder {
public:
    explicit Folder(const Expressionizer& expressionizer) : expressionizer_(expressionizer) {}

    MathResult<ExpressionPtr> reduceGroup(const std::vector<GroupedToken>& tokens) const
    {
        WorkingList list;
        list.reserve(tokens.size());
        for (const GroupedToken& token : tokens)
            list.push_back({&token, nullptr});
        return reduce(list);
    }

    MathResult<ExpressionPtr> reduceLoneOperator(const GroupedToken& token) const
    {
        WorkingList list{{&token, nullptr}};
        return reduce(list);
    }

private:
    MathResult<ExpressionPtr> reduce(WorkingList& list) const
    {
        // Runs while more than one element remains, or while the single element is still an
        // unfolded token; a lone operator token enters here and fails for its missing operand.
        while (list.size() > 1 || (list.size() == 1 && list.front().token)) {
            // The first operator, from the left, of the highest precedence, and every position
            // that has that precedence.
            int highest = std::numeric_limits<int>::min();
            const OperatorPtr* leading = nullptr;
            std::size_t firstPosition = 0;
            std::size_t lastPosition = 0;
            bool found = false;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const OperatorPtr* op = list[i].op();
                if (!op)
                    continue;
                const std::optional<int> precedence = (*op)->precedence();
                if (!precedence)
                    qFatal("Operator with unknown precedence");
                // Ties at the highest precedence move only the last position, so the first
                // position and the leading operator stay at the leftmost occurrence.
                if (found && *precedence == highest) {
                    lastPosition = i;
                } else if (!found || *precedence > highest) {
                    highest = *precedence;
                    leading = op;
                    firstPosition = lastPosition = i;
                    found = true;
                }
            }
            // Elements remain but none of them is an operator, so they cannot be joined; the error
            // points at the first element.
            if (!found)
                return MathParserError(Kind::invalidFormat, list.front().range());
            if (!leading)
                qFatal("Indices but no operator??");

            // The leading operator's associativity picks among the tied positions. For "a - b - c"
            // with left associativity, the first "-" folds first, giving (a - b) - c; a
            // right-associative operator folds its last occurrence first.
            const std::size_t position
                = (*leading)->associativity() == Operator::Associativity::left ? firstPosition : lastPosition;
            const OperatorPtr* chosen = list[position].op();
            if (!chosen)
                qFatal("Implementation flaw");
            std::optional<MathParserError> error;
            const OperatorPtr& op = *chosen;
            if (op->isBinary())
                error = reduceBinary(list, position);
            else if (op->isPostfix())
                error = reducePostfix(list, position, nullptr);
            else
                error = reducePrefix(list, position);
            if (error)
                return *error;
        }
        return list.front().expression;
    }

    // An element that is not an operator waiting for operands, as an expression.
    std::optional<MathParserError> settle(TokenOrExpression& element) const
    {
        if (element.expression)
            return std::nullopt;
        // A group or function token nested in the list is expressionized recursively here, so
        // inner parentheses fold independently.
        MathResult<ExpressionPtr> made = expressionizer_.expression(*element.token);
        if (!made)
            return made.error();
        element.expression = std::move(made).value();
        element.token = nullptr;
        return std::nullopt;
    }

    static bool isTokenOf(const TokenOrExpression& element, bool (Operator::*role)() const)
    {
        const OperatorPtr* op = element.op();
        return op && ((**op).*role)();
    }

    // Makes the element after position i an expression, folding a prefix operator there first.
    std::optional<MathParserError> settleOperandAfter(WorkingList& list, std::size_t i) const
    {
        // A prefix operator right after the position is folded first, which handles chains such as
        // "a * - - b" through recursion.
        if (!isTokenOf(list[i + 1], &Operator::isPrefix))
            return settle(list[i + 1]);
        if (std::optional<MathParserError> error = reducePrefix(list, i + 1))
            return error;
        if (!list[i + 1].expression)
            qFatal("Never resolved right operand");
        return std::nullopt;
    }

    // Makes the element before position i an expression, folding a postfix operator there first
    // (which moves it one position left); *operand is where it then stands.
    std::optional<MathParserError> settleOperandBefore(WorkingList& list, std::size_t i, std::size_t* operand) const
    {
        *operand = i - 1;
        // A postfix operator is folded with its own operand first; that removes one element, so
        // the operand ends up one position further left.
        if (!isTokenOf(list[*operand], &Operator::isPostfix))
            return settle(list[*operand]);
        if (std::optional<MathParserError> error = reducePostfix(list, *operand, operand))
            return error;
        if (!list[*operand].expression)
            qFatal("Never resolved left operand");
        return std::nullopt;
    }

    std::optional<MathParserError> reduceBinary(WorkingList& list, std::size_t i) const
    {
        const OperatorPtr& op = *list[i].op();
        const SourceRange opRange = list[i].range();
        // An operator at either end of the list lacks an operand on that side.
        if (i == 0)
            return MathParserError::missingLeftOperand(op, opRange);
        if (i == list.size() - 1)
            return MathParserError::missingRightOperand(op, opRange);

        // The right operand first, so that two bad operands report the right one.
        if (std::optional<MathParserError> error = settleOperandAfter(list, i))
            return error;
        std::size_t left = 0;
        if (std::optional<MathParserError> error = settleOperandBefore(list, i, &left))
            return error;

        // After both operands are settled, the list reads operand, operator, operand starting at
        // left, even if a postfix fold shifted the operator left. The node spans from the left
        // operand's start to the right operand's end.
        const SourceRange range{list[left].expression->range().lowerBound,
                                list[left + 2].expression->range().upperBound};
        std::vector<ExpressionPtr> operands;
        operands.reserve(2);
        operands.push_back(std::move(list[left].expression));
        operands.push_back(std::move(list[left + 2].expression));
        ExpressionPtr node = Expression::function(op->function(), std::move(operands), range);
        list[left] = {nullptr, std::move(node)};
        // Removes the operator and the right operand, leaving the new node at left.
        list.erase(list.begin() + std::ptrdiff_t(left) + 1, list.begin() + std::ptrdiff_t(left) + 3);
        return std::nullopt;
    }

    // Folds the postfix operator at i with its operand; the result stands at *resultPosition.
    std::optional<MathParserError> reducePostfix(WorkingList& list, std::size_t i, std::size_t* resultPosition) const
    {
        const OperatorPtr& op = *list[i].op();
        if (i == 0)
            return MathParserError::missingLeftOperand(op, list[i].range());

        std::size_t operand = 0;
        if (std::optional<MathParserError> error = settleOperandBefore(list, i, &operand))
            return error;
        // The operator now stands right after its operand.
        const SourceRange opRange = list[operand + 1].range();
        const SourceRange range{list[operand].expression->range().lowerBound, opRange.upperBound};
        // The node covers the operand and the operator token, e.g. "x!" from the start of x
        // through "!".
        std::vector<ExpressionPtr> operands(1, std::move(list[operand].expression));
        ExpressionPtr node = Expression::function(op->function(), std::move(operands), range);
        list[operand] = {nullptr, std::move(node)};
        list.erase(list.begin() + std::ptrdiff_t(operand) + 1);
        if (resultPosition)
            *resultPosition = operand;
        return std::nullopt;
    }

    std::optional<MathParserError> reducePrefix(WorkingList& list, std::size_t i) const
    {
        const OperatorPtr& op = *list[i].op();
        const SourceRange opRange = list[i].range();
        if (i == list.size() - 1)
            return MathParserError::missingRightOperand(op, opRange);

        if (std::optional<MathParserError> error = settleOperandAfter(list, i))
            return error;

        ExpressionPtr result = std::move(list[i + 1].expression);
        // Unary plus builds no node: its operand stands in its place and keeps its own range,
        // which does not include the "+".
        if (op->builtInOperator() != BuiltInOperator::unaryPlus) {
            const SourceRange range{opRange.lowerBound, result->range().upperBound};
            std::vector<ExpressionPtr> operands(1, std::move(result));
            result = Expression::function(op->function(), std::move(operands), range);
        }
        list[i] = {nullptr, std::move(result)};
        list.erase(list.begin() + std::ptrdiff_t(i) + 1);
        return std::nullopt;
    }

    const Expressionizer& expressionizer_;
};

} // namespace

MathResult<ExpressionPtr> Expressionizer::expression()
{
    // Grouping errors are returned before any folding starts.
    MathResult<GroupedToken> root = grouper_.group();
    if (!root)
        return root.error();
    MathResult<ExpressionPtr> tree = expression(root.value());
    // A too-tall tree is reported over the whole text, from 0 to the tokenizer's character count.
    if (tree && tree.value()->height() > maximumTreeHeight)
        return MathParserError(Kind::tooLarge, {0, grouper_.resolver().tokenizer().characterCount()});
    return tree;
}

MathResult<ExpressionPtr> Expressionizer::expression(const GroupedToken& token) const
{
    switch (token.kind) {
    case GroupedToken::Kind::number:
        return Expression::number(token.number, token.range);
    case GroupedToken::Kind::variable:
        return Expression::variable(token.name, token.range);
    case GroupedToken::Kind::function: {
        std::vector<ExpressionPtr> arguments;
        arguments.reserve(token.children.size());
        for (const GroupedToken& argument : token.children) {
            MathResult<ExpressionPtr> made = expression(argument);
            // The first failing argument ends the call with its error; later arguments are not
            // examined.
            if (!made)
                return made;
            arguments.push_back(std::move(made).value());
        }
        return Expression::function(token.name, std::move(arguments), token.range);
    }
    case GroupedToken::Kind::group:
        return Folder(*this).reduceGroup(token.children);
    case GroupedToken::Kind::operatorToken:
        // The list holds only this operator, so it always fails with a missing-operand error for
        // its side.
        return Folder(*this).reduceLoneOperator(token);
    }
    qFatal("Implementation flaw");
}

} // namespace quillery::math
