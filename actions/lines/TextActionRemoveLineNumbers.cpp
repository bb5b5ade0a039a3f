/*
 * Strips list numbering from line starts by replacing each match of one shared multiline pattern
 * with an empty template. The pattern is compiled once, on first use; if it fails to compile, the
 * text comes back unchanged. A run that hits the regex budget returns the input through the
 * context's limit.
 */
#include "actions/lines/TextActionRemoveLineNumbers.h"

#include "engine/RegexLimit.h"
#include "engine/RunContext.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

namespace quillery {

namespace {

const std::optional<UserRegex>& lineNumberPattern()
{
    // "^" matches at every line start (after LF, CR, CR LF and the Unicode line separators).
    static const std::optional<UserRegex> pattern =
        UserRegex::compile(QStringLiteral(R"(^([ \t]*)(\d+\)|\d+\.|\d+\]|\d+\:|\d+\ ))"), UREGEX_MULTILINE);
    return pattern;
}

} // namespace

TextActionRemoveLineNumbers::TextActionRemoveLineNumbers()
    : TextAction(kind, displayName(kind))
{
    kNewBadge.showIfSet(*this);
}

QString TextActionRemoveLineNumbers::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    const std::optional<UserRegex>& pattern = lineNumberPattern();
    if (!pattern)
        return text;
    // An empty template with the pattern's group count drops each whole match, leading blanks
    // included.
    const ReplacementTemplate nothing(QStringView(), pattern->groupCount());
    UserRegex::Outcome outcome = UserRegex::Outcome::finished;
    std::optional<QString> result = replaceAllMatches(*pattern, text, nothing, &context.regexBudget(), &outcome);
    if (const std::optional<StepLimit> limit = limitReachedBy(outcome))
        return context.reachedLimit(*limit, text);
    return result ? std::move(*result) : text;
}

} // namespace quillery
