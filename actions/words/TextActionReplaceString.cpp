#include "actions/words/TextActionReplaceString.h"

#include "text/EscapeSequences.h"
#include "base/Logging.h"
#include "engine/RunContext.h"
#include "engine/RunReporter.h"
#include "text/PlainSearch.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

namespace quillery {

namespace {

const QString kReplaceStringKey = QStringLiteral("ReplaceString");
const QString kWithStringKey = QStringLiteral("WithString");
const QString kCaseSensitiveKey = QStringLiteral("CaseSensitive");
const QString kIsRegExKey = QStringLiteral("isRegEx");

} // namespace

TextActionReplaceString::TextActionReplaceString()
    : TextActionWithOptions(TextActionType::replaceString, displayName(TextActionType::replaceString))
{
}

std::shared_ptr<TextAction> TextActionReplaceString::fromDictionary(const Dictionary& dictionary)
{
    auto action = std::make_shared<TextActionReplaceString>();
    action->updateOptions([&](TextActionReplaceStringOptions& options) {
        options.replaceString = stringValue(dictionary, kReplaceStringKey).value_or(options.replaceString);
        options.withString = stringValue(dictionary, kWithStringKey).value_or(options.withString);
        options.caseSensitive = boolValue(dictionary, kCaseSensitiveKey).value_or(options.caseSensitive);
        options.isRegEx = boolValue(dictionary, kIsRegExKey).value_or(options.isRegEx);
    });
    return action;
}

Dictionary TextActionReplaceString::toDictionary() const
{
    Dictionary dictionary = TextAction::toDictionary();
    const TextActionReplaceStringOptions current = options();
    dictionary.insert_or_assign(kReplaceStringKey, current.replaceString);
    dictionary.insert_or_assign(kWithStringKey, current.withString);
    dictionary.insert_or_assign(kCaseSensitiveKey, current.caseSensitive);
    dictionary.insert_or_assign(kIsRegExKey, current.isRegEx);
    return dictionary;
}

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
