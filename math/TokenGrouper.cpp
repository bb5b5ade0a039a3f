/*
 * Turns the resolver's flat token list into a tree. group() resolves the text and walks the tokens
 * once through a peeking iterator, passing each top-level token to Reader. Reader's readToken,
 * readParenthesizedGroup, readFunction and readArgument call one another recursively for nested
 * parentheses and calls. They all consume from the one shared iterator and move names and
 * operators out of the resolved vector, so each token is consumed once. The first error ends the
 * whole read and is returned as it is, and the finished root group is then passed to simplify.
 */
#include "math/TokenGrouper.h"

namespace quillery::math {

namespace {

using Iterator = PeekingIterator<VectorGenerator<ResolvedToken>>;
using Kind = MathParserError::Kind;

bool isBuiltIn(const ResolvedToken* token, BuiltInOperator which)
{
    // A null token, which peek() gives at the end, never matches, and neither does a token that is
    // not an operator.
    return token && token->builtInOperator() == which;
}

// The readers of the grammar below; each takes the tokens it reads from the iterator.
class Reader {
public:
    explicit Reader(Iterator& tokens) : tokens_(tokens) {}

    // Reads one complete token at the iterator's position, including everything nested inside it.
    // Callers must first check with peek() that a token remains, because an exhausted iterator is
    // treated as a program error.
    MathResult<GroupedToken> readToken()
    {
        ResolvedToken* peeked = tokens_.peek();
        if (!peeked)
            qFatal("Implementation flaw");
        switch (peeked->kind) {
        case ResolvedToken::Kind::number: {
            tokens_.next();
            GroupedToken token;
            token.kind = GroupedToken::Kind::number;
            token.number = peeked->numberValue;
            token.range = peeked->range;
            return token;
        }
        case ResolvedToken::Kind::variable: {
            tokens_.next();
            GroupedToken token;
            token.kind = GroupedToken::Kind::variable;
            // The name is moved out of the resolved vector's element, which the generator hands
            // out by pointer and which nothing reads again.
            token.name = std::move(peeked->name);
            token.range = peeked->range;
            return token;
        }
        case ResolvedToken::Kind::identifier:
            return readFunction();
        case ResolvedToken::Kind::operatorToken:
            break;
        }
        if (isBuiltIn(peeked, BuiltInOperator::parenthesisOpen))
            return readParenthesizedGroup();
        // Groups and argument lists stop before their own ")" and consume it themselves, so only a
        // stray ")" reaches this point. It is not consumed, since the error ends reading anyway.
        if (isBuiltIn(peeked, BuiltInOperator::parenthesisClose))
            return MathParserError(Kind::missingOpenParenthesis, peeked->range);
        // Every other operator becomes a plain operator token, including a comma that is not
        // directly inside an argument list.
        tokens_.next();
        GroupedToken token;
        token.kind = GroupedToken::Kind::operatorToken;
        token.op = std::move(peeked->resolvedOperator);
        token.range = peeked->range;
        return token;
    }

private:
    // Precondition: the next token is "(", as readToken has checked. Example: "(1+2)" gives a
    // group of three members whose range runs from the start of "(" to the end of ")".
    MathResult<GroupedToken> readParenthesizedGroup()
    {
        const ResolvedToken* open = tokens_.next();
        if (!isBuiltIn(open, BuiltInOperator::parenthesisOpen))
            qFatal("Implementation flaw");
        std::vector<GroupedToken> members;
        members.reserve(8);
        for (const ResolvedToken* peeked = tokens_.peek();
             peeked && !isBuiltIn(peeked, BuiltInOperator::parenthesisClose); peeked = tokens_.peek()) {
            MathResult<GroupedToken> member = readToken();
            if (!member)
                return member.error();
            members.push_back(std::move(member).value());
        }
        // Null here means the text ended before ")". The error spans from "(" to the end of the
        // last member read, or covers "(" alone when nothing followed it.
        const ResolvedToken* close = tokens_.next();
        if (!close) {
            const qsizetype end = members.empty() ? open->range.upperBound : members.back().range.upperBound;
            return MathParserError(Kind::missingCloseParenthesis, {open->range.lowerBound, end});
        }
        const SourceRange range{open->range.lowerBound, close->range.upperBound};
        // "()" is an error here, unlike the empty argument list of "f()", which readFunction
        // accepts.
        if (members.empty())
            return MathParserError(Kind::emptyGroup, range);
        GroupedToken group;
        group.kind = GroupedToken::Kind::group;
        group.children = std::move(members);
        group.range = range;
        return group;
    }

    MathResult<GroupedToken> readFunction()
    {
        ResolvedToken* identifier = tokens_.next();
        if (!identifier || !identifier->isIdentifier())
            qFatal("Implementation flaw");
        const ResolvedToken* open = tokens_.next();
        // A name followed by anything other than "(" is reported with an empty range just after
        // the name. The "(" check has already consumed that token, but the error ends reading.
        if (!isBuiltIn(open, BuiltInOperator::parenthesisOpen)) {
            const qsizetype end = identifier->range.upperBound;
            return MathParserError(Kind::missingOpenParenthesis, {end, end});
        }
        std::vector<GroupedToken> arguments;
        arguments.reserve(4);
        // Each pass reads one argument. readArgument consumes the comma after an argument but
        // leaves ")", so this loop sees ")" and stops. Example: "f(1,2)" gives two argument
        // children.
        for (const ResolvedToken* peeked = tokens_.peek();
             peeked && !isBuiltIn(peeked, BuiltInOperator::parenthesisClose); peeked = tokens_.peek()) {
            MathResult<GroupedToken> argument = readArgument(peeked->range.lowerBound);
            if (!argument)
                return argument.error();
            arguments.push_back(std::move(argument).value());
        }
        const ResolvedToken* close = tokens_.next();
        if (!close) {
            const qsizetype end = arguments.empty() ? open->range.upperBound : arguments.back().range.upperBound;
            // Both ends of this error's range sit where ")" was expected: after the last argument,
            // or after "(" when there are no arguments.
            return MathParserError(Kind::missingCloseParenthesis, {end, end});
        }
        GroupedToken function;
        function.kind = GroupedToken::Kind::function;
        function.name = std::move(identifier->name);
        function.children = std::move(arguments);
        function.range = SourceRange{identifier->range.lowerBound, close->range.upperBound};
        return function;
    }

    // Collects one argument's tokens up to a comma, which it consumes, or up to ")", which it
    // leaves. A comma inside nested parentheses never reaches here, because readToken reads the
    // whole nested group. start gives the error an empty range when the argument has no tokens, as
    // in "f(,1)".
    MathResult<GroupedToken> readArgument(qsizetype start)
    {
        std::vector<GroupedToken> members;
        members.reserve(8);
        while (const ResolvedToken* peeked = tokens_.peek()) {
            if (isBuiltIn(peeked, BuiltInOperator::comma)) {
                tokens_.next();
                break;
            }
            if (isBuiltIn(peeked, BuiltInOperator::parenthesisClose))
                break;
            MathResult<GroupedToken> member = readToken();
            if (!member)
                return member.error();
            members.push_back(std::move(member).value());
        }
        if (members.empty())
            return MathParserError(Kind::emptyFunctionArgument, {start, start});
        // The argument is always wrapped in a group, even with one member. simplify unwraps that
        // group later, and the function still keeps one child per argument.
        GroupedToken group;
        group.kind = GroupedToken::Kind::group;
        group.range = SourceRange{members.front().range.lowerBound, members.back().range.upperBound};
        group.children = std::move(members);
        return group;
    }

    Iterator& tokens_;
};

// Replaces every group of one member by that member, throughout.
void simplify(GroupedToken& token)
{
    // Only groups and functions have children. Children are simplified first, so inner groups
    // collapse before their parent is checked.
    if (token.kind != GroupedToken::Kind::group && token.kind != GroupedToken::Kind::function)
        return;
    for (GroupedToken& child : token.children)
        simplify(child);
    if (token.kind == GroupedToken::Kind::group && token.children.size() == 1) {
        // The member is moved into a local first because token owns children, and assigning from
        // its own child directly would overwrite the vector that holds the source. Example: for
        // "((x))" the innermost group becomes x, then each enclosing group, the root included,
        // becomes x with x's range.
        GroupedToken member = std::move(token.children.front());
        token = std::move(member);
    }
}

} // namespace

TokenGrouper::TokenGrouper(const QString& text)
    : resolver_(text, MathParserConfiguration::defaultConfiguration())
{
}

MathResult<GroupedToken> TokenGrouper::group()
{
    MathResult<std::vector<ResolvedToken>> resolved = resolver_.resolve();
    if (!resolved)
        return resolved.error();
    // The generator points into resolved's vector, which lives until this function returns, so the
    // readers may move contents out of its elements.
    Iterator tokens{VectorGenerator<ResolvedToken>(resolved.value())};
    Reader reader(tokens);
    std::vector<GroupedToken> members;
    members.reserve(resolved.value().size());
    while (tokens.peek()) {
        MathResult<GroupedToken> member = reader.readToken();
        if (!member)
            return member.error();
        members.push_back(std::move(member).value());
    }
    // A text with no tokens at all is reported as an empty group at {0, 0}.
    if (members.empty())
        return MathParserError(Kind::emptyGroup, {0, 0});
    GroupedToken root;
    root.kind = GroupedToken::Kind::group;
    root.range = SourceRange{members.front().range.lowerBound, members.back().range.upperBound};
    root.children = std::move(members);
    simplify(root);
    return root;
}

} // namespace quillery::math
