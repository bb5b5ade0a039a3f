#include "actions/formats/TextActionRemoveMarkdown.h"

#include "base/Logging.h"
#include "base/ParallelWork.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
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

// Where the text may be cut into at most `count` pieces scanned apart: line starts whose first
// character is an ASCII letter. No rule takes a line feed and the letter after it into one match:
// the patterns take a line feed only through "\s", "\W", "\n" or the fences' closing "\n", and
// what a match may take after one is a blank, "-", "*", "_", ">" or nothing. So a scan resuming at
// such a line start finds what the scan of the whole text finds after it.
std::vector<qsizetype> pieceCuts(QStringView text, qsizetype count)
{
    const auto isAsciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    std::vector<qsizetype> cuts;
    qsizetype earliest = 0;
    for (qsizetype i = 1; i < count; ++i) {
        qsizetype lineFeed = text.indexOf(u'\n', std::max(earliest, text.size() / count * i));
        while (lineFeed >= 0 && lineFeed + 1 < text.size() && !isAsciiLetter(text[lineFeed + 1]))
            lineFeed = text.indexOf(u'\n', lineFeed + 1);
        if (lineFeed < 0 || lineFeed + 1 >= text.size())
            break;
        cuts.push_back(lineFeed + 1);
        earliest = lineFeed + 1;
    }
    return cuts;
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
    RegexBudget& budget = context.regexBudget();
    QThreadPool& pool = threadPool(context);
    for (const Rule& rule : rules()) {
        if (!(current.*rule.option) || !rule.pattern)
            continue;
        const std::vector<qsizetype> cuts = pieceCuts(result, parallelPieceCount(pool, result.size()));
        const UserRegex::Outcome outcome =
            cuts.empty() ? replaceAllMatchesInPlace(*rule.pattern, result, *rule.replacement, &budget, rule.lineLiteral)
                         : replaceAllMatchesInPieces(*rule.pattern, result, *rule.replacement, budget, cuts, pool,
                                                     rule.lineLiteral);
        if (outcome != UserRegex::Outcome::finished) {
            qCDebug(lcFormats) << "Remove Markdown: matching ran out of time";
            return text;
        }
    }
    return result;
}

} // namespace quillery
