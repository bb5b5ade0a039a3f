#include "actions/words/TextActionReplaceString.h"

#include "text/EscapeSequences.h"
#include "base/Logging.h"
#include "engine/RunContext.h"
#include "engine/RunReporter.h"
#include "text/PlainSearch.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

namespace quillery {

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
    const TextActionReplaceStringOptions current = options();
    bool invalid = false;
    QString result = replaced(text, current, &invalid);
    context.reporter().updateShownAction(
        *this, [invalid](TextActionReplaceString& shown) { shown.setNotValidRegEx(invalid); });
    return result;
}

QString TextActionReplaceString::replaced(const QString& text, const TextActionReplaceStringOptions& current,
                                          bool* invalidPattern)
{
    if (current.replaceString.isEmpty())
        return text;

    const QString replacement = resolveTypedEscapes(current.withString);
    if (!current.isRegEx) {
        const Qt::CaseSensitivity cs = current.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        return plainReplaceAll(text, resolveTypedEscapes(current.replaceString), replacement, cs);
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
    std::optional<QString> result = replaceAllMatches(*regex, text, replacementTemplate);
    if (!result) {
        qCDebug(lcEngine) << "Replace Text: matching ran out of time";
        *invalidPattern = true;
        return kNotValidRegExText.toString();
    }
    return std::move(*result);
}

} // namespace quillery
