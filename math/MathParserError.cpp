/*
 * Builds the errors that carry an operator or a name, and compares two errors by kind and payload
 * while ignoring where they occurred.
 */
#include "math/MathParserError.h"

#include "math/Operator.h"

namespace quillery::math {

MathParserError MathParserError::missingLeftOperand(std::shared_ptr<Operator> op, SourceRange range)
{
    MathParserError error(Kind::missingLeftOperand, range);
    error.op_ = std::move(op);
    return error;
}

MathParserError MathParserError::missingRightOperand(std::shared_ptr<Operator> op, SourceRange range)
{
    MathParserError error(Kind::missingRightOperand, range);
    error.op_ = std::move(op);
    return error;
}

MathParserError MathParserError::unknownFunction(QString name, SourceRange range)
{
    MathParserError error(Kind::unknownFunction, range);
    error.name_ = std::move(name);
    return error;
}

MathParserError MathParserError::unknownVariable(QString name, SourceRange range)
{
    MathParserError error(Kind::unknownVariable, range);
    error.name_ = std::move(name);
    return error;
}

bool MathParserError::hasSameKind(const MathParserError& other) const
{
    if (kind_ != other.kind_)
        return false;
    // An operator-carrying error with a null operator on either side never matches, not even
    // another one with a null operator.
    switch (kind_) {
    case Kind::missingLeftOperand:
    case Kind::missingRightOperand:
        return op_ && other.op_ && *op_ == *other.op_;
    case Kind::unknownFunction:
    case Kind::unknownVariable:
        return name_ == other.name_;
    default:
        // Kinds without a payload match on kind alone.
        return true;
    }
}

} // namespace quillery::math
