#include "actions/formats/TextActionRemoveMarkdown.h"

#include "base/Logging.h"
#include "engine/NewBadge.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

#include <array>

namespace quillery {

namespace {

const QString kHeadersKey = QStringLiteral("Headers");
const QString kListsKey = QStringLiteral("Lists");
const QString kHorizontalRulesKey = QStringLiteral("HorizontalRules");
const QString kBlockQuoteKey = QStringLiteral("BlockQuote");
const QString kCodeBlockKey = QStringLiteral("CodeBlock");
const QString kEmphasisKey = QStringLiteral("Emphasis");

const NewBadge& newBadge()
{
    static const NewBadge badge(TextActionRemoveMarkdown::kNewFlagKey, true);
    return badge;
}

struct Rule {
    bool TextActionRemoveMarkdownOptions::*option;
    std::optional<UserRegex> pattern;
    std::optional<ReplacementTemplate> replacement;
};

Rule rule(bool TextActionRemoveMarkdownOptions::*option, const char16_t* pattern, const char16_t* replacement = u"")
{
    std::optional<UserRegex> regex = UserRegex::compile(QString::fromUtf16(pattern), UREGEX_MULTILINE);
    std::optional<ReplacementTemplate> expansion;
    if (regex)
        expansion.emplace(QStringView(replacement), regex->groupCount());
    return {option, std::move(regex), std::move(expansion)};
}

// In order; each works on the output of the one before. "\t" and "\n" in these C++ literals are
// the tab and line feed characters themselves, as the patterns were stored.
const std::array<Rule, 11>& rules()
{
    using O = TextActionRemoveMarkdownOptions;
    static const std::array<Rule, 11> all = {
        // Every run of "#" with the blanks and tabs around it: the anchor is optional, and the
        // group never takes part because the blank run before it takes every blank.
        rule(&O::headers, u"^?[ \t]{0,}#{1,6}[ \t]*( (.+))?"),
        rule(&O::headers, u"^[=\\-]{2,}\\s*$"),
        rule(&O::lists, u"^([ \t]*)([\\*\\-\\+]|\\d+\\.)\\s"),
        rule(&O::horizontalRules, u"^(-\\s*?|\\*\\s*?|_\\s*?){3,}\\s*"),
        rule(&O::codeBlock, u"~{3}.*\n"),
        rule(&O::codeBlock, u"`{3}.*\n"),
        rule(&O::emphasis, u"~~"),
        rule(&O::emphasis, u"([\\*]+)(\\S)(.*?\\S)??\\1", u"$2$3"),
        rule(&O::emphasis, u"([\\`]+)(\\S)", u"$2"),
        rule(&O::emphasis, u"(^|\\W)([_]+)(\\S)(.*?\\S)??\\2($|\\W)", u"$1$3$4$5"),
        rule(&O::blockQuote, u"^(\n)?\\s{0,3}>\\s?", u"$1"),
    };
    return all;
}

} // namespace

const QString TextActionRemoveMarkdown::kNewFlagKey = QStringLiteral("isActionRemoveMarkdownNew");

TextActionRemoveMarkdown::TextActionRemoveMarkdown()
    : TextActionWithOptions(TextActionType::removeMarkdown, displayName(TextActionType::removeMarkdown))
{
    if (isActionNew())
        setIsNew(true);
}

bool TextActionRemoveMarkdown::isActionNew() { return newBadge().isSet(); }

std::shared_ptr<TextAction> TextActionRemoveMarkdown::fromDictionary(const Dictionary& dictionary)
{
    auto action = std::make_shared<TextActionRemoveMarkdown>();
    action->updateOptions([&](TextActionRemoveMarkdownOptions& options) {
        options.headers = boolValue(dictionary, kHeadersKey).value_or(options.headers);
        options.lists = boolValue(dictionary, kListsKey).value_or(options.lists);
        options.horizontalRules = boolValue(dictionary, kHorizontalRulesKey).value_or(options.horizontalRules);
        options.blockQuote = boolValue(dictionary, kBlockQuoteKey).value_or(options.blockQuote);
        options.codeBlock = boolValue(dictionary, kCodeBlockKey).value_or(options.codeBlock);
        options.emphasis = boolValue(dictionary, kEmphasisKey).value_or(options.emphasis);
    });
    return action;
}

Dictionary TextActionRemoveMarkdown::toDictionary() const
{
    Dictionary dictionary = TextAction::toDictionary();
    const TextActionRemoveMarkdownOptions current = options();
    dictionary.insert_or_assign(kHeadersKey, current.headers);
    dictionary.insert_or_assign(kListsKey, current.lists);
    dictionary.insert_or_assign(kHorizontalRulesKey, current.horizontalRules);
    dictionary.insert_or_assign(kBlockQuoteKey, current.blockQuote);
    dictionary.insert_or_assign(kCodeBlockKey, current.codeBlock);
    dictionary.insert_or_assign(kEmphasisKey, current.emphasis);
    return dictionary;
}

QString TextActionRemoveMarkdown::transform(const QString& text, const RunContext&)
{
    newBadge().clearAfterRun(*this);
    const TextActionRemoveMarkdownOptions current = options();
    QString result = text;
    for (const Rule& rule : rules()) {
        if (!(current.*rule.option) || !rule.pattern)
            continue;
        std::optional<QString> replaced = replaceAllMatches(*rule.pattern, result, *rule.replacement);
        if (!replaced) {
            qCDebug(lcFormats) << "Remove Markdown: matching ran out of time";
            return text;
        }
        result = std::move(*replaced);
    }
    return result;
}

} // namespace quillery
