#include "actions/formats/TextActionRemoveMarkdown.h"

#include "base/Logging.h"
#include "engine/RunContext.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

#include <array>

namespace quillery {

namespace {

struct Rule {
    bool TextActionRemoveMarkdownOptions::*option;
    std::optional<UserRegex> pattern;
    std::optional<ReplacementTemplate> replacement;
    // Where set, text that every match holds, and the matches stay within lines: the pattern then
    // runs only on the lines that hold it.
    QStringView lineLiteral;
};

Rule rule(bool TextActionRemoveMarkdownOptions::*option, const char16_t* pattern, const char16_t* replacement = u"",
          QStringView lineLiteral = {})
{
    std::optional<UserRegex> regex = UserRegex::compile(QString::fromUtf16(pattern), UREGEX_MULTILINE);
    std::optional<ReplacementTemplate> expansion;
    if (regex)
        expansion.emplace(QStringView(replacement), regex->groupCount());
    return {option, std::move(regex), std::move(expansion), lineLiteral};
}

// In order; each works on the output of the one before. "\t" and "\n" in these C++ literals are
// the tab and line feed characters themselves, as the patterns were stored. The rules given a line
// literal match no line break ("." and "\S" never do) and no "^", "$" or "\W", and what they look
// behind at a line start is what they see at the start of a text.
const std::array<Rule, 11>& rules()
{
    using O = TextActionRemoveMarkdownOptions;
    static const std::array<Rule, 11> all = {
        // Every run of "#" with the blanks and tabs around it, anywhere in a line; the group never
        // takes part because the blank run before it takes every blank. The leftmost match starts
        // where the scan resumes or after a character that is no blank or tab, so no other start is
        // tried, and the blank runs are possessive, as giving blanks back never lets "#" match:
        // trying every blank of a line's indentation was quadratic in its length.
        rule(&O::headers, u"(?:\\G|(?<![ \t]))[ \t]*+#{1,6}[ \t]*+( (.+))?", u"", u"#"),
        rule(&O::headers, u"^[=\\-]{2,}\\s*$"),
        rule(&O::lists, u"^([ \t]*+)([\\*\\-\\+]|\\d+\\.)\\s"),
        rule(&O::horizontalRules, u"^(-\\s*?|\\*\\s*?|_\\s*?){3,}\\s*"),
        rule(&O::codeBlock, u"~{3}.*\n"),
        rule(&O::codeBlock, u"`{3}.*\n"),
        rule(&O::emphasis, u"~~", u"", u"~~"),
        rule(&O::emphasis, u"([\\*]+)(\\S)(.*?\\S)??\\1", u"$2$3", u"*"),
        rule(&O::emphasis, u"([\\`]+)(\\S)", u"$2", u"`"),
        rule(&O::emphasis, u"(^|\\W)([_]+)(\\S)(.*?\\S)??\\2($|\\W)", u"$1$3$4$5"),
        rule(&O::blockQuote, u"^(\n)?\\s{0,3}>\\s?", u"$1"),
    };
    return all;
}

} // namespace

TextActionRemoveMarkdown::TextActionRemoveMarkdown()
    : TextActionWithOptions(kind, displayName(kind))
{
    kNewBadge.showIfSet(*this);
}

QString TextActionRemoveMarkdown::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    const TextActionRemoveMarkdownOptions current = options();
    // Every rule after the first writes over the result of the one before.
    QString result = text;
    for (const Rule& rule : rules()) {
        if (!(current.*rule.option) || !rule.pattern)
            continue;
        if (replaceAllMatchesInPlace(*rule.pattern, result, *rule.replacement, &context.regexBudget(), rule.lineLiteral)
            != UserRegex::Outcome::finished) {
            qCDebug(lcFormats) << "Remove Markdown: matching ran out of time";
            return text;
        }
    }
    return result;
}

} // namespace quillery
