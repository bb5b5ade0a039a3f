#pragma once

#include "math/TokenResolver.h"

#include <QString>

#include <vector>

namespace quillery::math {

// A resolved token in the tree of parentheses and argument lists. Parentheses and the commas
// between arguments are gone; a comma outside an argument list stays an operator.
struct GroupedToken {
    enum class Kind { number, variable, operatorToken, function, group };

    Kind kind = Kind::group;
    double number = 0;        // number
    QString name;             // variable, function
    OperatorPtr op;           // operatorToken
    // A function's arguments (one group or token each), or a group's members.
    std::vector<GroupedToken> children;
    SourceRange range;
};

// Groups resolved tokens by parentheses and function argument lists, reports unbalanced and empty
// groups, and replaces every group of one member by that member.
class TokenGrouper {
public:
    explicit TokenGrouper(TokenResolver resolver) : resolver_(std::move(resolver)) {}
    // Over the text with the default configuration.
    explicit TokenGrouper(const QString& text);

    const TokenResolver& resolver() const { return resolver_; }

    MathResult<GroupedToken> group();

private:
    TokenResolver resolver_;
};

} // namespace quillery::math
