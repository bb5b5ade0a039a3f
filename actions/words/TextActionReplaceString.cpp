#include "actions/words/TextActionReplaceString.h"

#include "text/EscapeSequences.h"
#include "base/Logging.h"
#include "engine/RunContext.h"
#include "engine/RunReporter.h"
#include "text/OutputLimit.h"
#include "text/PlainSearch.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

namespace quillery {

namespace {

// Whether replacing every occurrence of needle leaves the text no longer than the output limit or
// the text itself. The occurrences are counted only when the longest possible result, an
// occurrence at every unit, could pass it.
bool plainReplacementFits(QStringView text, QStringView needle, QStringView replacement, Qt::CaseSensitivity cs)
{
    if (fitsOutputLimit(text.size(), replacement.size()))
        return true;
    qsizetype size = text.size();
    PlainSearch(needle, cs).forEachMatch(text, [&](PlainSearch::Match match) {
        size += replacement.size() - (match.end - match.start);
        return true;
    });
    return size <= text.size() || fitsOutputLimit(size);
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
    QString result = replaced(std::move(text), current, context.regexBudget(), &invalid);
    context.reporter().updateShownAction(
        *this, [invalid](TextActionReplaceString& shown) { shown.setNotValidRegEx(invalid); });
    return result;
}

QString TextActionReplaceString::replaced(QString&& text, const TextActionReplaceStringOptions& current,
                                          RegexBudget& budget, bool* invalidPattern)
{
    if (current.replaceString.isEmpty())
        return std::move(text);

    const QString replacement = resolveTypedEscapes(current.withString);
    if (!current.isRegEx) {
        const Qt::CaseSensitivity cs = current.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QString needle = resolveTypedEscapes(current.replaceString);
        if (!plainReplacementFits(text, needle, replacement, cs))
            return unchangedOverOutputLimit(text, "Replace Text");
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
    bool overOutputLimit = false;
    const UserRegex::Outcome outcome =
        replaceAllMatchesInPlace(*regex, text, replacementTemplate, &budget, &overOutputLimit);
    if (overOutputLimit)
        return unchangedOverOutputLimit(text, "Replace Text");
    // A superseded run's output is never shown; the pattern itself is fine.
    if (outcome == UserRegex::Outcome::finished || outcome == UserRegex::Outcome::cancelled)
        return std::move(text);
    qCDebug(lcEngine) << "Replace Text: matching took too long or failed";
    *invalidPattern = true;
    return kNotValidRegExText.toString();
}

} // namespace quillery
