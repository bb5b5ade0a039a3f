#include "actions/formats/TextActionRemoveMarkdown.h"

#include "base/LargeBuffers.h"
#include "base/Logging.h"
#include "base/ParallelWork.h"
#include "engine/RegexLimit.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/CharacterSets.h"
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
    // Where set, the places where a match may start: the pattern is tried only there.
    MatchStarts starts = nullptr;
    // Where set, does what the pattern does, without it.
    void (*byHand)(QString& text) = nullptr;
};

Rule rule(bool TextActionRemoveMarkdownOptions::*option, const char16_t* pattern, const char16_t* replacement = u"",
          QStringView lineLiteral = {}, MatchStarts starts = nullptr)
{
    std::optional<UserRegex> regex = UserRegex::compile(QString::fromUtf16(pattern), UREGEX_MULTILINE);
    std::optional<ReplacementTemplate> expansion;
    if (regex)
        expansion.emplace(QStringView(replacement), regex->groupCount());
    return {option, std::move(regex), std::move(expansion), lineLiteral, starts};
}

Rule byHand(bool TextActionRemoveMarkdownOptions::*option, void (*replace)(QString&))
{
    return {option, std::nullopt, std::nullopt, {}, nullptr, replace};
}

// Deletes the ranges that next(text, from) finds, the first [start, end) at or after from each
// time (from being where the last one ended), left to right: in the text's own storage, or, for a
// text shared with another holder, into a new one beside it.
template <class Next>
void removeRanges(QString& text, Next next)
{
    const qsizetype size = text.size();
    std::optional<std::pair<qsizetype, qsizetype>> range = next(QStringView(text), 0);
    if (!range)
        return;
    qsizetype read = 0;
    if (!text.isDetached()) {
        const QStringView view(text);
        QString kept;
        reserveLarge(kept, size);
        for (; range; range = next(view, read)) {
            kept += view.sliced(read, range->first - read);
            read = range->second;
        }
        kept += view.sliced(read);
        text = std::move(kept);
        return;
    }
    char16_t* const data = reinterpret_cast<char16_t*>(text.data());
    const QStringView unread(data, size); // what lies from `read` on is still the text's own
    qsizetype write = 0;
    for (; range; range = next(unread, read)) {
        std::char_traits<char16_t>::move(data + write, data + read, std::size_t(range->first - read));
        write += range->first - read;
        read = range->second;
    }
    std::char_traits<char16_t>::move(data + write, data + read, std::size_t(size - read));
    text.truncate(write + size - read);
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

// "(?:\G|(?<![ \t]))[ \t]*+#{1,6}[ \t]*+( (.+))?": every run of "#" (up to six at a time) with the
// blanks and tabs around it. The group never takes part, as the blanks before it are all taken.
// A match starts where the last one ended ("\G") or after a character that is no blank or tab, so
// the first "#" after the last match always gives one, from the first blank before it that lies
// after that match.
void removeHeaderMarks(QString& text)
{
    removeRanges(text, [](QStringView in, qsizetype from) -> std::optional<std::pair<qsizetype, qsizetype>> {
        const qsizetype mark = in.indexOf(u'#', from);
        if (mark < 0)
            return std::nullopt;
        qsizetype start = mark;
        while (start > from && isBlank(in[start - 1]))
            --start;
        qsizetype end = mark + 1;
        while (end < in.size() && end - mark < 6 && in[end] == u'#')
            ++end;
        while (end < in.size() && isBlank(in[end]))
            ++end;
        return std::pair(start, end);
    });
}

// Where the first run of `length` units `unit` at or after from starts, or -1; the unit is looked
// for alone, which is quicker than a search for the run.
qsizetype indexOfRun(QStringView text, char16_t unit, qsizetype length, qsizetype from)
{
    for (qsizetype at = text.indexOf(QChar(unit), from); at >= 0; at = text.indexOf(QChar(unit), at + 1)) {
        qsizetype end = at + 1;
        while (end < text.size() && end - at < length && text[end] == unit)
            ++end;
        if (end - at == length)
            return at;
        at = end - 1;
    }
    return -1;
}

// "~~": every pair of tildes, left to right.
void removeDoubleTildes(QString& text)
{
    removeRanges(text, [](QStringView in, qsizetype from) -> std::optional<std::pair<qsizetype, qsizetype>> {
        const qsizetype found = indexOfRun(in, u'~', 2, from);
        if (found < 0)
            return std::nullopt;
        return std::pair(found, found + 2);
    });
}

bool isLineTerminator(char16_t c) { return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// "([\`]+)(\S)" replaced by "$2": a run of backticks goes where a character that is no white space
// follows it; elsewhere the run gives its last backtick to "\S" and all but that one go.
void removeBacktickRuns(QString& text)
{
    removeRanges(text, [](QStringView in, qsizetype from) -> std::optional<std::pair<qsizetype, qsizetype>> {
        for (qsizetype start = in.indexOf(u'`', from); start >= 0; start = in.indexOf(u'`', start)) {
            qsizetype end = start + 1;
            while (end < in.size() && in[end] == u'`')
                ++end;
            // White space lies in the basic plane: a surrogate, paired or lone, never is.
            if (end < in.size() && !isRegexWhitespace(in[end].unicode()))
                return std::pair(start, end);
            if (end - start >= 2)
                return std::pair(start, end - 1);
            start = end;
        }
        return std::nullopt;
    });
}

// "~{3}.*\n" and "`{3}.*\n": three marks and the rest of their line with its line feed. "." takes
// no line terminator, so a line that ends otherwise (CR LF, the text's end) holds no match, from
// these marks or any later ones on it.
template <char16_t mark>
void removeFences(QString& text)
{
    removeRanges(text, [](QStringView in, qsizetype from) -> std::optional<std::pair<qsizetype, qsizetype>> {
        while (from < in.size()) {
            const qsizetype found = indexOfRun(in, mark, 3, from);
            if (found < 0)
                return std::nullopt;
            qsizetype end = found + 3;
            while (end < in.size() && !isLineTerminator(in[end].unicode()))
                ++end;
            if (end < in.size() && in[end] == u'\n')
                return std::pair(found, end + 1);
            from = end + 1;
        }
        return std::nullopt;
    });
}

// Where a scan tries a pattern that starts with "^": at the start and after a line terminator of
// the engine's, but never between a CR and its LF.
bool isLineStart(QStringView text, qsizetype at)
{
    if (at == 0)
        return true;
    const char16_t before = text[at - 1].unicode();
    return before == u'\r' ? text[at] != u'\n' : isLineTerminator(before);
}

// The first line start in [from, to) whose line begins with one of the marks.
template <char16_t... marks>
qsizetype lineStartWith(QStringView text, qsizetype from, qsizetype to)
{
    const char16_t* const units = text.utf16();
    for (qsizetype at = from; at < to; ++at) {
        if (((units[at] == marks) || ...) && isLineStart(text, at))
            return at;
    }
    return -1;
}

// "^[=\-]{2,}": a line that begins with "=" or "-".
qsizetype underlineStarts(QStringView text, qsizetype from, qsizetype to)
{
    return lineStartWith<u'=', u'-'>(text, from, to);
}

// "^(-\s*?|\*\s*?|_\s*?){3,}": a line that begins with "-", "*" or "_".
qsizetype ruleStarts(QStringView text, qsizetype from, qsizetype to)
{
    return lineStartWith<u'-', u'*', u'_'>(text, from, to);
}

// "^([ \t]*+)([\*\-\+]|\d+\.)": a line whose first character after blanks and tabs is a marker, a
// digit or (for the digits of other scripts) anything not ASCII.
qsizetype listStarts(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype at = from; at < to; ++at) {
        if (!isLineStart(text, at))
            continue;
        qsizetype first = at;
        while (first < to && (text[first] == u' ' || text[first] == u'\t'))
            ++first;
        if (first < to) {
            const char16_t c = text[first].unicode();
            if (c == u'*' || c == u'-' || c == u'+' || (c >= u'0' && c <= u'9') || c >= 0x80)
                return at;
        }
        at = first;
    }
    return -1;
}

// "^(\n)?\s{0,3}>": a line start at most four characters before a ">".
qsizetype quoteStarts(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype mark = text.first(to).indexOf(u'>', from); mark >= 0; mark = text.first(to).indexOf(u'>', mark + 1)) {
        for (qsizetype at = std::max(from, mark - 4); at <= mark; ++at) {
            if (isLineStart(text, at))
                return at;
        }
    }
    return -1;
}

// "(^|\W)([_]+)": the first "_" of a run, or the character before it ("_" itself is a word
// character, so no match starts inside a run).
qsizetype underscoreStarts(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype at = from;;) {
        const qsizetype mark = text.first(to).indexOf(u'_', at);
        if (mark < 0)
            return -1;
        if (mark > at)
            return mark - 1;
        if (mark == 0 || text[mark - 1] != u'_')
            return mark;
        for (at = mark; at < to && text[at] == u'_';)
            ++at;
    }
}

// In order; each works on the output of the one before. "\t" and "\n" in these C++ literals are
// the tab and line feed characters themselves, as the patterns were stored. The rules given a line
// literal match no line break ("." and "\S" never do) and no "^", "$" or "\W", and what they look
// behind at a line start is what they see at the start of a text.
const std::array<Rule, 11>& rules()
{
    using O = TextActionRemoveMarkdownOptions;
    static const std::array<Rule, 11> all = {
        byHand(&O::headers, removeHeaderMarks),
        rule(&O::headers, u"^[=\\-]{2,}\\s*$", u"", {}, underlineStarts),
        rule(&O::lists, u"^([ \t]*+)([\\*\\-\\+]|\\d+\\.)\\s", u"", {}, listStarts),
        rule(&O::horizontalRules, u"^(-\\s*?|\\*\\s*?|_\\s*?){3,}\\s*", u"", {}, ruleStarts),
        byHand(&O::codeBlock, removeFences<u'~'>), // "~{3}.*\n"
        byHand(&O::codeBlock, removeFences<u'`'>), // "`{3}.*\n"
        byHand(&O::emphasis, removeDoubleTildes), // "~~"
        rule(&O::emphasis, u"([\\*]+)(\\S)(.*?\\S)??\\1", u"$2$3", u"*"),
        byHand(&O::emphasis, removeBacktickRuns), // "([\`]+)(\S)" by "$2"
        rule(&O::emphasis, u"(^|\\W)([_]+)(\\S)(.*?\\S)??\\2($|\\W)", u"$1$3$4$5", {}, underscoreStarts),
        rule(&O::blockQuote, u"^(\n)?\\s{0,3}>\\s?", u"$1", {}, quoteStarts),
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
    return withoutMarkdown(text, options(), context);
}

QString TextActionRemoveMarkdown::withoutMarkdown(const QString& text, const TextActionRemoveMarkdownOptions& current,
                                                  const RunContext& context, qint64 memoryLimit)
{
    // Every rule after the first writes over the result of the one before.
    QString result = text;
    RegexBudget& budget = context.regexBudget();
    QThreadPool& pool = threadPool(context);
    for (const Rule& rule : rules()) {
        if (!(current.*rule.option))
            continue;
        if (rule.byHand) {
            rule.byHand(result);
            continue;
        }
        if (!rule.pattern)
            continue;
        const std::vector<qsizetype> cuts = pieceCuts(result, parallelPieceCount(pool, result.size()));
        // A rule's log is gone before the next rule runs.
        WorkingMemoryAllowance memory(memoryLimit);
        const UserRegex::Outcome outcome = replaceAllMatchesInPieces(*rule.pattern, result, *rule.replacement, budget,
                                                                     cuts, pool, rule.lineLiteral, rule.starts,
                                                                     nullptr, &memory);
        if (memory.refused())
            return context.reachedLimit(StepLimit::workingMemory, text);
        if (const std::optional<StepLimit> limit = limitReachedBy(outcome))
            return context.reachedLimit(*limit, text);
        if (outcome != UserRegex::Outcome::finished)
            return text;
    }
    return result;
}

} // namespace quillery
