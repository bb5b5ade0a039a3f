#pragma once

#include "base/Limits.h"
#include "text/UserRegex.h"

#include <QString>
#include <QThreadPool>

#include <optional>
#include <span>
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

    // Where a capture group matched in the text; start < 0 when it took no part in the match.
    struct GroupSpan {
        qsizetype start = -1;
        qsizetype end = -1;
    };
    // The groups the template inserts, each once, in the order of their first use.
    std::span<const int32_t> usedGroups() const { return usedGroups_; }
    // The expansion, and its size, for the spans of usedGroups() (in that order) in text.
    void appendExpansion(QString& out, std::span<const GroupSpan> spans, QStringView text) const;
    qsizetype expansionSize(std::span<const GroupSpan> spans) const;

private:
    struct Piece {
        QString literal; // used when group < 0
        int32_t group = -1;
        std::size_t slot = 0; // the group's index in usedGroups_
    };
    std::vector<Piece> pieces_;
    std::vector<int32_t> usedGroups_;
    // What expansionSize() adds up: the literal units, and how often each used group is inserted.
    qsizetype literalUnits_ = 0;
    std::vector<qsizetype> usesPerGroup_;
};

// What replacing in a text may add to its size: as much as keeps it within the limit, nothing when
// it is already longer. Pieces of one text replaced apart, on several threads, share one; a piece
// that shrinks gives nothing back, so the outcome does not depend on which piece is done first.
class OutputGrowthAllowance : public SharedAllowance {
public:
    OutputGrowthAllowance(qsizetype textSize, OutputLimit limit) : SharedAllowance(limit.units() - textSize) {}
};

// The functions below replace in two passes: the first logs every match in a few bytes (plus a few
// per group the template uses), the second writes the result. The log is working memory, taken
// from the memory allowance as it grows (without one, an allowance of the working-memory limit of
// its own), shared by the pieces of a text scanned on several threads. When it is refused the scan
// stops there: the text stays as it was, the outcome is finished and the allowance is refused.

// text with every match of regex replaced by the expansion of replacement. Nothing when matching
// did not finish; *outcome (when given) then says why. Without a budget the scan has one of its own.
std::optional<QString> replaceAllMatches(const UserRegex& regex, const QString& text,
                                         const ReplacementTemplate& replacement, RegexBudget* budget = nullptr,
                                         UserRegex::Outcome* outcome = nullptr,
                                         WorkingMemoryAllowance* memory = nullptr);

// The same for a text the caller gives up: where the text is not shared, the result is written over
// its own storage, so that a large text is never held twice. Anything but Outcome::finished leaves
// the text as it was. With a lineLiteral, which every match holds and no match reaches past a line
// feed (see PatternScope), the pattern runs only on the lines that hold the literal. A result longer
// than the text is built only once its growth is taken from the allowance (without one, an
// allowance of the text's own up to kOutputLimit: a caller whose replacement may grow the text
// passes its own); otherwise the text stays as it was, the outcome is finished and the allowance is
// refused.
UserRegex::Outcome replaceAllMatchesInPlace(const UserRegex& regex, QString& text,
                                            const ReplacementTemplate& replacement, RegexBudget* budget = nullptr,
                                            QStringView lineLiteral = {}, OutputGrowthAllowance* allowance = nullptr,
                                            WorkingMemoryAllowance* memory = nullptr);

// The outcome of a scan run in pieces: cancelled when the pool stopped before every piece ran,
// otherwise the first piece's outcome that is not finished, or finished.
[[nodiscard]] UserRegex::Outcome outcomeOfPieces(bool everyPieceRan, std::span<const UserRegex::Outcome> outcomes);

// Where matches of a pattern may start: the first place in [from, to) of text where one may, or -1.
// It may name places where none does, never skip one that does.
using MatchStarts = qsizetype (*)(QStringView text, qsizetype from, qsizetype to);

// The same, with the text scanned in pieces on the pool's threads: cut at `cuts` (ascending places
// in it), each piece scanned by itself but seeing the text around it, and the result written once
// over the whole text. The caller vouches that no match reaches across a cut, so that a scan
// resuming at one finds what the scan of the whole text finds after it. With `starts`, the
// pattern is tried only where they say a match may start.
UserRegex::Outcome replaceAllMatchesInPieces(const UserRegex& regex, QString& text,
                                             const ReplacementTemplate& replacement, RegexBudget& budget,
                                             std::span<const qsizetype> cuts, QThreadPool& pool,
                                             QStringView lineLiteral = {}, MatchStarts starts = nullptr,
                                             OutputGrowthAllowance* allowance = nullptr,
                                             WorkingMemoryAllowance* memory = nullptr);

} // namespace quillery
