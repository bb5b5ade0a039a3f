#include "actions/lines/TextActionRemoveLineNumbers.h"

#include "engine/NewBadge.h"
#include "engine/RunContext.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

namespace quillery {

namespace {

const NewBadge& newBadge()
{
    static const NewBadge badge(TextActionRemoveLineNumbers::kNewFlagKey, true);
    return badge;
}

const std::optional<UserRegex>& lineNumberPattern()
{
    // "^" matches at every line start (after LF, CR, CR LF and the Unicode line separators).
    static const std::optional<UserRegex> pattern =
        UserRegex::compile(QStringLiteral(R"(^([ \t]*)(\d+\)|\d+\.|\d+\]|\d+\:|\d+\ ))"), UREGEX_MULTILINE);
    return pattern;
}

} // namespace

const QString TextActionRemoveLineNumbers::kNewFlagKey = QStringLiteral("isActionRemoveLineNumbers");

TextActionRemoveLineNumbers::TextActionRemoveLineNumbers()
    : TextAction(kind, displayName(kind))
{
    if (isActionNew())
        setIsNew(true);
}

bool TextActionRemoveLineNumbers::isActionNew() { return newBadge().isSet(); }

QString TextActionRemoveLineNumbers::transform(const QString& text, const RunContext& context)
{
    newBadge().clearAfterRun(*this, context);
    const std::optional<UserRegex>& pattern = lineNumberPattern();
    if (!pattern)
        return text;
    const ReplacementTemplate nothing(QStringView(), pattern->groupCount());
    return replaceAllMatches(*pattern, text, nothing, &context.regexBudget()).value_or(text);
}

} // namespace quillery
