#include "actions/words/TextActionReplaceString.h"

#include "text/EscapeSequences.h"
#include "base/Logging.h"
#include "engine/RegexLimit.h"
#include "engine/RunContext.h"
#include "base/ParallelWork.h"
#include "engine/RunReporter.h"
#include "engine/RunThreads.h"
#include "text/LinePieces.h"
#include "text/PatternScope.h"
#include "text/PlainSearch.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

namespace quillery {

namespace {

// Whether replacing every occurrence of needle leaves the text no longer than the output limit or
// the text itself. The occurrences are counted only when the longest possible result, an
// occurrence at every unit, could pass it.
bool plainReplacementFits(QStringView text, QStringView needle, QStringView replacement, Qt::CaseSensitivity cs,
                          OutputLimit limit)
{
    if (limit.fits(text.size(), replacement.size()))
        return true;
    qsizetype size = text.size();
    PlainSearch(needle, cs).forEachMatch(text, [&](PlainSearch::Match match) {
        size += replacement.size() - (match.end - match.start);
        return true;
    });
    return size <= text.size() || limit.fits(size);
}

// replaceAllMatchesInPlace() for a pattern whose matches stay within lines: a large text is cut
// into pieces of whole lines, replaced on the pool's threads and joined. The pieces share the
// text's allowance to grow and the working memory; when either is refused the text stays as it was.
UserRegex::Outcome replaceInLinePieces(const UserRegex& regex, QString& text, const ReplacementTemplate& replacement,
                                       RegexBudget& budget, QStringView lineLiteral, QThreadPool& pool,
                                       OutputGrowthAllowance& allowance, WorkingMemoryAllowance& memory)
{
    const std::vector<QStringView> views = linePiecesFor(text, pool);
    if (views.size() < 2)
        return replaceAllMatchesInPlace(regex, text, replacement, &budget, lineLiteral, &allowance, &memory);
    const auto count = qsizetype(views.size());
    std::vector<QString> pieces(views.size());
    std::vector<UserRegex::Outcome> outcomes(views.size(), UserRegex::Outcome::finished);
    const bool finished = runInParallel(pool, count, [&](qsizetype i) {
        if (allowance.refused() || memory.refused())
            return;
        pieces[i] = views[i].toString();
        outcomes[i] = replaceAllMatchesInPlace(regex, pieces[i], replacement, &budget, lineLiteral, &allowance, &memory);
    }, [&budget] { return budget.isCancelled(); });
    if (const UserRegex::Outcome outcome = outcomeOfPieces(finished, outcomes); outcome != UserRegex::Outcome::finished)
        return outcome;
    if (!allowance.refused() && !memory.refused())
        text = joinedWithLineFeeds(std::move(pieces));
    return UserRegex::Outcome::finished;
}

} // namespace

TextActionReplaceString::TextActionReplaceString() : TextActionWithOptions(kind, displayName(kind)) {}

void TextActionReplaceString::setNotValidRegEx(bool invalid)
{
    if (notValidRegEx_ == invalid)
        return;
    notValidRegEx_ = invalid;
    emit notValidRegExChanged();
}

QString TextActionReplaceString::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

QString TextActionReplaceString::transformTaking(QString&& text, const RunContext& context)
{
    const TextActionReplaceStringOptions current = options();
    bool invalid = false;
    QString result = replaced(std::move(text), current, context, &invalid);
    context.reporter().updateShownAction(
        *this, [invalid](TextActionReplaceString& shown) { shown.setNotValidRegEx(invalid); });
    return result;
}

QString TextActionReplaceString::replaced(QString&& text, const TextActionReplaceStringOptions& current,
                                          const RunContext& context, bool* invalidPattern, qint64 memoryLimit)
{
    if (current.replaceString.isEmpty())
        return std::move(text);

    const QString replacement = resolveTypedEscapes(current.withString);
    if (!current.isRegEx) {
        const Qt::CaseSensitivity cs = current.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QString needle = resolveTypedEscapes(current.replaceString);
        if (!plainReplacementFits(text, needle, replacement, cs, context.outputLimit()))
            return context.reachedLimit(StepLimit::output, text);
        return plainReplaceAll(std::move(text), needle, replacement, cs);
    }

    // The pattern goes to the engine as typed: its own "\n" already means a line feed there.
    uint32_t flags = UREGEX_MULTILINE;
    if (!current.caseSensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    QString error;
    const std::optional<UserRegex> regex = UserRegex::compile(current.replaceString, flags, &error);
    if (!regex) {
        qCDebug(lcEngine) << "Replace Text: pattern does not compile:" << error;
        *invalidPattern = true;
        return kNotValidRegExText.toString();
    }
    const ReplacementTemplate replacementTemplate(replacement, regex->groupCount());
    const PatternScope scope = patternScope(current.replaceString, flags);
    OutputGrowthAllowance allowance(text.size(), context.outputLimit());
    WorkingMemoryAllowance memory(memoryLimit);
    RegexBudget& budget = context.regexBudget();
    const UserRegex::Outcome outcome =
        scope.withinLines ? replaceInLinePieces(*regex, text, replacementTemplate, budget, scope.requiredLiteral,
                                                threadPool(context), allowance, memory)
                          : replaceAllMatchesInPlace(*regex, text, replacementTemplate, &budget, {}, &allowance, &memory);
    if (allowance.refused())
        return context.reachedLimit(StepLimit::output, text);
    if (memory.refused())
        return context.reachedLimit(StepLimit::workingMemory, text);
    // A superseded run's output is never shown; the pattern itself is fine.
    if (outcome == UserRegex::Outcome::finished || outcome == UserRegex::Outcome::cancelled)
        return std::move(text);
    *invalidPattern = true;
    if (const std::optional<StepLimit> limit = limitReachedBy(outcome))
        return context.reachedLimit(*limit, kNotValidRegExText.toString());
    qCDebug(lcEngine) << "Replace Text: matching failed";
    return kNotValidRegExText.toString();
}

} // namespace quillery
