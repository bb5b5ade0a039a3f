#pragma once

#include "text/UserRegex.h"

#include <QString>

#include <optional>
#include <vector>

namespace quillery {

// The replacement template of a user's regular-expression replace:
//   - "$" followed by digits inserts the text of that capture group ("$0" is the whole match).
//     The first digit always belongs to the reference; further digits are taken only while the
//     number stays a group of the pattern, so with three groups "$12" is group 1 then "2".
//     A group that does not exist or did not take part in the match inserts nothing;
//   - a backslash makes the next character literal ("\$" is a dollar sign, "\\" a backslash);
//     a backslash at the very end stands for itself;
//   - a "$" not followed by a digit, and everything else, is literal.
// Unlike ICU's own replacement, no template is ever rejected.
class ReplacementTemplate {
public:
    // groupCount: the number of capture groups of the pattern the template is used with.
    ReplacementTemplate(QStringView templateText, int32_t groupCount);

    // Appends the expansion for the matcher's current match; text is what the matcher runs over.
    void appendExpansion(QString& out, const icu::RegexMatcher& match, QStringView text) const;

private:
    struct Piece {
        QString literal; // used when group < 0
        int32_t group = -1;
    };
    std::vector<Piece> pieces_;
};

// text with every match of regex replaced by the expansion of replacement. Nothing when matching
// did not finish; *outcome (when given) then says why. Without a budget the scan has one of its own.
std::optional<QString> replaceAllMatches(const UserRegex& regex, const QString& text,
                                         const ReplacementTemplate& replacement, RegexBudget* budget = nullptr,
                                         UserRegex::Outcome* outcome = nullptr);

} // namespace quillery
