#include "actions/words/TextActionReplaceString.h"

#include "text/EscapeSequences.h"
#include "base/Logging.h"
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

// replaceAllMatchesInPlace() for a pattern whose matches stay within lines: a large text is cut
// into pieces of whole lines, which take its place (so it is not held twice), are replaced on the
// pool's threads and joined again. Anything but Outcome::finished may leave the text replaced in
// part.
UserRegex::Outcome replaceInLinePieces(const UserRegex& regex, QString& text, const ReplacementTemplate& replacement,
                                       RegexBudget& budget, QStringView lineLiteral, QThreadPool& pool)
{
    const std::vector<QStringView> views = linePiecesFor(text, pool);
    if (views.size() < 2)
        return replaceAllMatchesInPlace(regex, text, replacement, &budget, lineLiteral);
    const auto count = qsizetype(views.size());
    std::vector<QString> pieces(views.size());
    runInParallel(pool, count, [&](qsizetype i) { pieces[i] = views[i].toString(); });
    text = QString();
    std::vector<UserRegex::Outcome> outcomes(views.size(), UserRegex::Outcome::finished);
    const bool finished = runInParallel(pool, count, [&](qsizetype i) {
        outcomes[i] = replaceAllMatchesInPlace(regex, pieces[i], replacement, &budget, lineLiteral);
    }, [&budget] { return budget.isCancelled(); });
    text = joinedWithLineFeeds(std::move(pieces));
    if (!finished)
        return UserRegex::Outcome::cancelled;
    for (const UserRegex::Outcome outcome : outcomes) {
        if (outcome != UserRegex::Outcome::finished)
            return outcome;
    }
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
    QString result = replaced(std::move(text), current, context.regexBudget(), threadPool(context), &invalid);
    context.reporter().updateShownAction(
        *this, [invalid](TextActionReplaceString& shown) { shown.setNotValidRegEx(invalid); });
    return result;
}

QString TextActionReplaceString::replaced(QString&& text, const TextActionReplaceStringOptions& current,
                                          RegexBudget& budget, QThreadPool& pool, bool* invalidPattern)
{
    if (current.replaceString.isEmpty())
        return std::move(text);

    const QString replacement = resolveTypedEscapes(current.withString);
    if (!current.isRegEx) {
        const Qt::CaseSensitivity cs = current.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        return plainReplaceAll(std::move(text), resolveTypedEscapes(current.replaceString), replacement, cs);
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
    const UserRegex::Outcome outcome =
        scope.withinLines
            ? replaceInLinePieces(*regex, text, replacementTemplate, budget, scope.requiredLiteral, pool)
            : replaceAllMatchesInPlace(*regex, text, replacementTemplate, &budget);
    // A superseded run's output is never shown; the pattern itself is fine.
    if (outcome == UserRegex::Outcome::finished || outcome == UserRegex::Outcome::cancelled)
        return std::move(text);
    qCDebug(lcEngine) << "Replace Text: matching took too long or failed";
    *invalidPattern = true;
    return kNotValidRegExText.toString();
}

} // namespace quillery
