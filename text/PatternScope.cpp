#include "text/PatternScope.h"

#include <unicode/uregex.h>

#include <algorithm>

namespace quillery {

namespace {

bool isAsciiAlphanumeric(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// What ends a line for the matching engine ("." never matches it).
bool isLineBreak(char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Reads a pattern one atom at a time, failing on anything it cannot vouch for.
class Reader {
public:
    explicit Reader(QStringView pattern) : pattern_(pattern) {}

    PatternScope read(bool caseless)
    {
        PatternScope scope;
        QString run;       // required literal characters read one after another at the top level
        QString best;
        bool alternation = false;
        bool caret = false;
        while (position_ < pattern_.size()) {
            Atom atom;
            if (!readAtom(atom))
                return {};
            const Quantifier quantifier = readQuantifier();
            if (quantifier == Quantifier::invalid)
                return {};
            if (atom.kind == Atom::Kind::alternation && depth_ == 0)
                alternation = true;
            if (atom.kind == Atom::Kind::anchor && atom.literal == u'^')
                caret = true;
            const bool requiredLiteral = atom.kind == Atom::Kind::literal && depth_ == 0 && !atom.inGroup
                                         && quantifier == Quantifier::none;
            if (requiredLiteral) {
                run += QChar(atom.literal);
            } else {
                if (run.size() > best.size())
                    best = run;
                run.clear();
            }
        }
        if (depth_ != 0)
            return {};
        if (run.size() > best.size())
            best = run;
        // "^" matches no empty line at the very end of a text, so an empty match there would differ
        // between a text and its pieces: only a pattern that takes at least one character may hold it.
        if (caret && (best.isEmpty() || alternation))
            return {};
        scope.withinLines = true;
        const bool literalSafe = !caseless || std::all_of(best.cbegin(), best.cend(), [](QChar c) {
            return c.unicode() < 0x80 && !isAsciiAlphanumeric(c.unicode());
        });
        if (!alternation && literalSafe)
            scope.requiredLiteral = best;
        return scope;
    }

private:
    struct Atom {
        enum class Kind { literal, other, alternation, anchor } kind = Kind::other;
        char16_t literal = 0;
        bool inGroup = false;
    };
    enum class Quantifier { none, some, mayBeZero, invalid };

    bool atEnd() const { return position_ >= pattern_.size(); }
    char16_t peek() const { return pattern_[position_].unicode(); }

    bool readAtom(Atom& atom)
    {
        atom.inGroup = depth_ > 0;
        const char16_t c = pattern_[position_++].unicode();
        switch (c) {
        case u'\\':
            return readEscape(atom, false);
        case u'[':
            return readClass();
        case u'(':
            if (!atEnd() && peek() == u'?') {
                if (position_ + 1 >= pattern_.size() || pattern_[position_ + 1] != u':')
                    return false; // lookaround, named groups, inline flags
                position_ += 2;
            }
            ++depth_;
            atom.kind = Atom::Kind::anchor; // a quantifier cannot follow an opening parenthesis
            return true;
        case u')':
            if (depth_ == 0)
                return false;
            --depth_;
            atom.inGroup = true;
            return true;
        case u'|':
            atom.kind = Atom::Kind::alternation;
            return true;
        case u'^':
            atom.kind = Atom::Kind::anchor;
            atom.literal = c;
            return true;
        case u'.':
            return true; // never a line break without the dot-all flag, which is never given here
        case u'$': case u']': case u'{': case u'}': case u'*': case u'+': case u'?':
            return false;
        default:
            if (isLineBreak(c) || QChar::isSurrogate(c))
                return false;
            atom.kind = Atom::Kind::literal;
            atom.literal = c;
            return true;
        }
    }

    // After a backslash; in a class, "\b" and back-references mean something else and are refused.
    bool readEscape(Atom& atom, bool inClass)
    {
        if (atEnd())
            return false;
        const char16_t c = pattern_[position_++].unicode();
        if (c == u'w' || c == u'd')
            return true;
        if (!inClass && (c == u'b' || c == u'B')) {
            atom.kind = Atom::Kind::anchor;
            return true;
        }
        if (!inClass && c >= u'1' && c <= u'9') {
            while (!atEnd() && peek() >= u'0' && peek() <= u'9')
                ++position_;
            return true; // a back-reference repeats text of the same match
        }
        if (c < 0x80 && !isAsciiAlphanumeric(c) && c > u' ') {
            atom.kind = Atom::Kind::literal;
            atom.literal = c;
            return true;
        }
        return false;
    }

    // After "[": a class of literal characters, ranges of them, "\w" and "\d"; no negation, no
    // nested sets, nothing that could hold a line break.
    bool readClass()
    {
        if (atEnd() || peek() == u'^' || peek() == u']')
            return false;
        char16_t previous = 0;
        bool range = false;
        while (!atEnd()) {
            const char16_t c = pattern_[position_++].unicode();
            if (c == u']')
                return !range;
            if (c == u'[' || c == u'&' || isLineBreak(c) || QChar::isSurrogate(c))
                return false;
            char16_t literal = c;
            if (c == u'\\') {
                Atom escaped;
                if (!readEscape(escaped, true))
                    return false;
                literal = escaped.kind == Atom::Kind::literal ? escaped.literal : 0;
                if (literal == 0 && range)
                    return false;
            } else if (c == u'-' && previous != 0 && !atEnd() && peek() != u']') {
                range = true;
                continue;
            }
            if (range) {
                // A range that takes in a line break could match one.
                const auto takesIn = [&](char16_t first, char16_t last) { return previous <= last && literal >= first; };
                if (literal < previous || takesIn(0x0A, 0x0D) || takesIn(0x85, 0x85) || takesIn(0x2028, 0x2029))
                    return false;
                range = false;
                previous = 0;
                continue;
            }
            previous = literal;
        }
        return false;
    }

    Quantifier readQuantifier()
    {
        if (atEnd())
            return Quantifier::none;
        Quantifier quantifier = Quantifier::none;
        switch (peek()) {
        case u'*':
        case u'?':
            quantifier = Quantifier::mayBeZero;
            ++position_;
            break;
        case u'+':
            quantifier = Quantifier::some;
            ++position_;
            break;
        case u'{': {
            ++position_;
            qsizetype digits = 0;
            bool zero = true;
            while (!atEnd() && peek() >= u'0' && peek() <= u'9') {
                zero = zero && peek() == u'0';
                ++position_;
                ++digits;
            }
            if (digits == 0)
                return Quantifier::invalid;
            if (!atEnd() && peek() == u',') {
                ++position_;
                while (!atEnd() && peek() >= u'0' && peek() <= u'9')
                    ++position_;
            }
            if (atEnd() || peek() != u'}')
                return Quantifier::invalid;
            ++position_;
            quantifier = zero ? Quantifier::mayBeZero : Quantifier::some;
            break;
        }
        default:
            return Quantifier::none;
        }
        if (!atEnd() && (peek() == u'?' || peek() == u'+'))
            ++position_; // lazy or possessive
        if (!atEnd() && (peek() == u'*' || peek() == u'+' || peek() == u'?' || peek() == u'{'))
            return Quantifier::invalid;
        return quantifier;
    }

    QStringView pattern_;
    qsizetype position_ = 0;
    int depth_ = 0;
};

} // namespace

PatternScope patternScope(QStringView pattern, uint32_t flags)
{
    // Dot-all lets "." match a line break; comments change what blanks and "#" mean; literal
    // patterns have no syntax at all.
    if ((flags & (UREGEX_DOTALL | UREGEX_COMMENTS | UREGEX_LITERAL)) != 0 || pattern.isEmpty())
        return {};
    return Reader(pattern).read((flags & UREGEX_CASE_INSENSITIVE) != 0);
}

} // namespace quillery
