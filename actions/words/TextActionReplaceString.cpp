#include "actions/words/TextActionReplaceString.h"

#include "text/EscapeSequences.h"
#include "base/Logging.h"
#include "engine/MainThread.h"
#include "text/PlainSearch.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

#include <QPointer>

namespace quillery {

TextActionReplaceString::TextActionReplaceString() : TextActionWithOptions(kind, displayName(kind)) {}

void TextActionReplaceString::setNotValidRegEx(bool invalid)
{
    if (notValidRegEx_.exchange(invalid) == invalid)
        return;
    postToMainThread([action = QPointer<TextActionReplaceString>(this)] {
        if (action)
            emit action->notValidRegExChanged();
    });
}

void TextActionReplaceString::adoptRunReport(const TextAction& runCopy)
{
    if (const auto* copy = dynamic_cast<const TextActionReplaceString*>(&runCopy))
        setNotValidRegEx(copy->notValidRegEx());
}

QString TextActionReplaceString::transform(const QString& text, const RunContext&)
{
    const TextActionReplaceStringOptions current = options();
    bool invalid = false;
    QString result = replaced(text, current, &invalid);
    setNotValidRegEx(invalid);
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
