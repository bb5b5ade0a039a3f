#include "actions/formats/TextActionRemoveHTML.h"

#include "base/Logging.h"
#include "base/ParallelWork.h"
#include "engine/RegexLimit.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/CharacterSets.h"
#include "text/Lines.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

#include <unicode/ustring.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <span>
#include <vector>

namespace quillery {

namespace {

constexpr uint32_t kPatternFlags = UREGEX_CASE_INSENSITIVE | UREGEX_MULTILINE;

// An element removed with its content, and the closing tag without which it cannot match.
struct ElementPattern {
    std::optional<UserRegex> element;
    std::optional<UserRegex> closingTag;
};

struct StripPatterns {
    ElementPattern style;
    ElementPattern script;
};

const StripPatterns& stripPatterns()
{
    static const StripPatterns patterns{
        {UserRegex::compile(QStringLiteral(R"(<style[^>]*>[\s\S]*?</style>)"), kPatternFlags),
         UserRegex::compile(QStringLiteral("</style>"), kPatternFlags)},
        {UserRegex::compile(QStringLiteral(R"(<script[^>]*>[\s\S]*?</script>)"), kPatternFlags),
         UserRegex::compile(QStringLiteral("</script>"), kPatternFlags)},
    };
    return patterns;
}

// Whether the text holds a match; nothing when the search did not finish (*outcome then says why),
// since a text cut off before its match would otherwise read as one without it.
std::optional<bool> contains(const UserRegex& regex, const QString& text, RegexBudget& budget,
                             UserRegex::Outcome* outcome)
{
    bool found = false;
    const auto stopAtFirst = [&found](const icu::RegexMatcher&) {
        found = true;
        return false;
    };
    *outcome = regex.forEachMatch(text, stopAtFirst, &budget);
    if (*outcome != UserRegex::Outcome::finished && !found)
        return std::nullopt;
    return found;
}

// The text without the pattern's elements; nothing when the search did not finish (*outcome then
// says why) or memory was refused. Without a closing tag (as the pattern's case folding reads it)
// nothing can match, and each opening tag would otherwise be tried against the whole rest of the
// text.
std::optional<QString> withoutElements(const ElementPattern& pattern, QString text, RegexBudget& budget,
                                       WorkingMemoryAllowance& memory, UserRegex::Outcome* outcome)
{
    if (!pattern.element || !pattern.closingTag)
        return text;
    const std::optional<bool> closed = contains(*pattern.closingTag, text, budget, outcome);
    if (!closed)
        return std::nullopt;
    if (!*closed)
        return text;
    std::optional<QString> result = replaceAllMatches(
        *pattern.element, text, ReplacementTemplate(QStringView(), pattern.element->groupCount()), &budget, outcome, &memory);
    if (memory.refused())
        return std::nullopt;
    return result;
}

// A part of the text to remove, [begin, end).
struct Span {
    qsizetype begin;
    qsizetype end;
};

// How the character at `at` compares with `letter` under the patterns' case folding, where a match
// would need it to fold to a text that starts with that letter: ASCII compares by its lower case
// alone; anything else is decided by its full case folding, which is certain only when it starts
// otherwise ("ſ" folds to "s", "ﬆ" to "st").
enum class Fold { same, different, uncertain };

Fold foldsTo(QStringView text, qsizetype at, char16_t letter)
{
    const char16_t unit = text[at].unicode();
    if (unit < 0x80)
        return (letter >= u'a' && letter <= u'z' ? (unit | 0x20) : unit) == letter ? Fold::same : Fold::different;
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const qsizetype units = text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
    const int32_t length = u_strFoldCase(folded, 8, reinterpret_cast<const UChar*>(text.utf16() + at), int32_t(units),
                                         U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status) || length == 0 || folded[0] == letter)
        return Fold::uncertain;
    return Fold::different;
}

// Whether `word` (lower-case ASCII) matches case-insensitively at `at`; nothing where a character
// that is no ASCII leaves it open.
std::optional<bool> wordAt(QStringView text, qsizetype at, QStringView word)
{
    if (text.size() - at < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        switch (foldsTo(text, at + i, word[i].unicode())) {
        case Fold::same:
            break;
        case Fold::different:
            return false;
        case Fold::uncertain:
            return std::nullopt;
        }
    }
    return true;
}

// Where the first "<" at or after from is that is followed by a unit for which follows() holds; -1
// when there is none. Looks for "<" eight units at a time.
template <typename Follows>
qsizetype findAngle(QStringView text, qsizetype from, Follows follows)
{
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    const char16_t* at = begin + from;
#if defined(__SSE2__)
    const __m128i angle = _mm_set1_epi16(u'<');
    for (; end - at >= 8; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Two mask bits a unit: the body clears the lower, the step the upper.
        for (unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(units, angle))); found != 0; found &= found - 1) {
            const char16_t* const candidate = at + std::countr_zero(found) / 2;
            found &= found - 1;
            if (candidate + 1 < end && follows(candidate[1]))
                return candidate - begin;
        }
    }
#endif
    for (; end - at > 1; ++at) {
        if (*at == u'<' && follows(at[1]))
            return at - begin;
    }
    return -1;
}

// The matches of "<name[^>]*>[\s\S]*?</name>" (case-insensitive), found by hand: a match starts at a
// "<" followed by the name, runs to the first ">" after it, and ends with the first closing tag
// after that. Nothing where a character that is no ASCII makes a match depend on case folding
// beyond ASCII; the pattern then decides.
std::optional<std::vector<Span>> elementSpans(QStringView text, QStringView name)
{
    QString closing = QStringLiteral("</");
    closing += name;
    closing += u'>';
    // An opening needs a unit after "<" that may fold to the name's first letter ("s"), a closing a "/".
    const auto opening = [first = name[0].unicode()](char16_t unit) { return (unit | 0x20) == first || unit >= 0x80; };
    const auto closingSlash = [](char16_t unit) { return unit == u'/'; };
    std::vector<Span> spans;
    for (qsizetype at = findAngle(text, 0, opening); at >= 0; at = findAngle(text, at, opening)) {
        const std::optional<bool> opens = wordAt(text, at + 1, name);
        if (!opens)
            return std::nullopt;
        if (!*opens) {
            ++at;
            continue;
        }
        const qsizetype tagEnd = text.indexOf(u'>', at + 1 + name.size());
        if (tagEnd < 0)
            break; // no later opening has a ">" either
        qsizetype close = findAngle(text, tagEnd + 1, closingSlash);
        for (; close >= 0; close = findAngle(text, close + 1, closingSlash)) {
            const std::optional<bool> closes = wordAt(text, close, closing);
            if (!closes)
                return std::nullopt;
            if (*closes)
                break;
        }
        if (close < 0)
            break; // no later opening has a closing tag after it either
        spans.push_back({at, close + closing.size()});
        at = spans.back().end;
    }
    return spans;
}

// Copies [0, size) of from to to without the spans (in order, apart); to may be from. The size copied.
qsizetype copyWithout(const char16_t* from, qsizetype size, char16_t* to, const std::vector<Span>& spans)
{
    qsizetype kept = 0;
    qsizetype next = 0;
    for (const Span& span : spans) {
        std::memmove(to + kept, from + next, std::size_t(span.begin - next) * sizeof(char16_t));
        kept += span.begin - next;
        next = span.end;
    }
    std::memmove(to + kept, from + next, std::size_t(size - next) * sizeof(char16_t));
    return kept + size - next;
}

// The text that copyWithout(from, size, to, spans) was given, from what it kept and what the spans
// held, in order.
QString restored(QStringView kept, QStringView removed, const std::vector<Span>& spans)
{
    QString text;
    text.reserve(kept.size() + removed.size());
    qsizetype keptAt = 0;
    qsizetype removedAt = 0;
    qsizetype at = 0;
    for (const Span& span : spans) {
        text += kept.sliced(keptAt, span.begin - at);
        keptAt += span.begin - at;
        text += removed.sliced(removedAt, span.end - span.begin);
        removedAt += span.end - span.begin;
        at = span.end;
    }
    text += kept.sliced(keptAt);
    return text;
}

// Writes lines handed over in parts to out, each line trimmed, the empty ones left out, the others
// joined with "\n": what Trim Lines and then Remove Empty Lines give with their defaults (trimming
// again changes nothing, and a trimmed line holds no line feed). out may be where the parts come
// from, as long as each part lies at or after where the writing has got to.
class TrimmedLineWriter {
public:
    explicit TrimmedLineWriter(char16_t* out) : out_(out) {}

    void append(const char16_t* from, const char16_t* to)
    {
        while (from < to) {
            const char16_t* const lineFeed = findLineFeed(from, to);
            if (lineStart_ < 0) {
                if (kept_)
                    out_[size_++] = u'\n';
                lineStart_ = size_;
            }
            std::memmove(out_ + size_, from, std::size_t(lineFeed - from) * sizeof(char16_t));
            size_ += lineFeed - from;
            if (lineFeed == to)
                return;
            endLine();
            from = lineFeed + 1;
        }
    }

    // The size written.
    qsizetype finish()
    {
        if (lineStart_ >= 0)
            endLine();
        return size_;
    }

private:
    void endLine()
    {
        const QStringView trimmed = trimWhitespacesAndNewlines(QStringView(out_ + lineStart_, out_ + size_));
        if (trimmed.isEmpty()) {
            size_ = lineStart_ - (kept_ ? 1 : 0);
        } else {
            std::memmove(out_ + lineStart_, trimmed.utf16(), std::size_t(trimmed.size()) * sizeof(char16_t));
            size_ = lineStart_ + trimmed.size();
            kept_ = true;
        }
        lineStart_ = -1;
    }

    char16_t* out_;
    qsizetype size_ = 0;
    qsizetype lineStart_ = -1; // where the line being written starts, -1 between lines
    bool kept_ = false;        // whether a line has been written
};

// What the last pass keeps of [from, to) of the text in data: the text without the spans (those
// within the range), then without tags ("<" to the first ">" after it; one after lastClose, the last
// ">" left, stays), then with its lines trimmed and the empty ones dropped. Written at data + from;
// the size written. from is a line start outside any tag.
qsizetype stripRange(char16_t* data, qsizetype from, qsizetype to, std::span<const Span> spans, qsizetype lastClose)
{
    const QStringView view(data, to);
    TrimmedLineWriter writer(data + from);
    bool inTag = false;
    const auto keep = [&](qsizetype begin, qsizetype end) {
        const qsizetype tagsEnd = std::min(end, lastClose + 1);
        while (begin < tagsEnd) {
            const QStringView rest = view.sliced(begin, tagsEnd - begin);
            const qsizetype found = rest.indexOf(inTag ? u'>' : u'<');
            const qsizetype at = found < 0 ? tagsEnd : begin + found;
            if (!inTag)
                writer.append(data + begin, data + at);
            if (found < 0) {
                begin = tagsEnd;
                break;
            }
            inTag = !inTag;
            begin = at + 1;
        }
        if (begin < end)
            writer.append(data + begin, data + end);
    };
    qsizetype next = from;
    for (const Span& span : spans) {
        keep(next, span.begin);
        next = span.end;
    }
    keep(next, to);
    return writer.finish();
}

// Where the last pass may cut the text into at most `count` pieces done apart: line starts after a
// ">" with no "<" and no span between them, so that no tag is open there and the line before ends.
std::vector<qsizetype> tidyingCuts(QStringView text, const std::vector<Span>& spans, qsizetype count)
{
    std::vector<qsizetype> cuts;
    qsizetype from = 0;
    for (qsizetype i = 1; i < count; ++i) {
        from = std::max(from, text.size() / count * i);
        for (;;) {
            const qsizetype close = text.indexOf(u'>', from);
            const qsizetype lineFeed = close < 0 ? -1 : text.indexOf(u'\n', close + 1);
            if (lineFeed < 0 || lineFeed + 1 >= text.size())
                return cuts;
            const qsizetype cut = lineFeed + 1;
            if (const qsizetype open = text.sliced(close, cut - close).indexOf(u'<'); open >= 0) {
                from = close + open + 1;
                continue;
            }
            const auto after = std::upper_bound(spans.begin(), spans.end(), close,
                                                [](qsizetype at, const Span& span) { return at < span.end; });
            if (after != spans.end() && after->begin < cut) {
                from = after->end;
                continue;
            }
            cuts.push_back(cut);
            from = cut;
            break;
        }
    }
    return cuts;
}

// The text without the spans, then without tags, then with its lines trimmed and the empty ones
// dropped: one pass in the text's own storage, in pieces on the pool's threads for a large text,
// each written at its own place and then moved together.
void removeSpansTagsAndEmptyLines(QString& text, const std::vector<Span>& spans, QThreadPool& pool,
                                  const std::function<bool()>& stop)
{
    char16_t* const data = reinterpret_cast<char16_t*>(text.data());
    const QStringView view(data, text.size());
    // The last ">" left once the spans are gone: no tag starts after it.
    qsizetype lastClose = view.lastIndexOf(u'>');
    for (auto span = spans.rbegin(); span != spans.rend() && lastClose >= 0; ++span) {
        if (lastClose >= span->end)
            break;
        if (lastClose >= span->begin)
            lastClose = span->begin > 0 ? view.first(span->begin).lastIndexOf(u'>') : -1;
    }
    const std::vector<qsizetype> cuts = tidyingCuts(view, spans, parallelPieceCount(pool, view.size()));
    const auto count = qsizetype(cuts.size()) + 1;
    const auto start = [&](qsizetype i) { return i > 0 ? cuts[i - 1] : 0; };
    std::vector<qsizetype> sizes(std::size_t(count), 0);
    // A stopped run's result is dropped, so pieces left undone do no harm.
    if (!runInParallel(pool, count, [&](qsizetype i) {
            const qsizetype from = start(i);
            const qsizetype to = i + 1 < count ? cuts[i] : view.size();
            const auto first = std::lower_bound(spans.begin(), spans.end(), from,
                                                [](const Span& span, qsizetype at) { return span.begin < at; });
            const auto last = std::lower_bound(first, spans.end(), to,
                                               [](const Span& span, qsizetype at) { return span.begin < at; });
            sizes[i] = stripRange(data, from, to, std::span(first, last), lastClose);
        }, stop))
        return;
    // Each piece wrote less than its range less its last line feed, so none is overwritten before
    // it moves.
    qsizetype size = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (sizes[i] == 0)
            continue;
        if (size > 0)
            data[size++] = u'\n';
        std::memmove(data + size, data + start(i), std::size_t(sizes[i]) * sizeof(char16_t));
        size += sizes[i];
    }
    text.truncate(size);
}

} // namespace

TextActionRemoveHTML::TextActionRemoveHTML()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionRemoveHTML::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

QString TextActionRemoveHTML::transformTaking(QString&& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    return stripHTML(std::move(text), context);
}

QString TextActionRemoveHTML::stripHTML(QString&& text, const RunContext& context, qint64 memoryLimit)
{
    const StripPatterns& patterns = stripPatterns();
    RegexBudget& budget = context.regexBudget();
    // Shared by both patterns' logs, though the first is gone before the second is made: few texts
    // come near the limit with either.
    WorkingMemoryAllowance memory(memoryLimit);
    // The elements are found by hand unless the text leaves a match to case folding beyond ASCII,
    // where the patterns decide. Every step removes parts, so all work in the text's own storage;
    // what the style elements held is kept aside, to give the text back whole should the script
    // pattern run out of time.
    std::optional<QString> stripped;
    UserRegex::Outcome outcome = UserRegex::Outcome::finished;
    const std::optional<std::vector<Span>> styles = elementSpans(text, u"style");
    QString removedStyles;
    if (styles) {
        for (const Span& span : *styles)
            removedStyles += QStringView(text).sliced(span.begin, span.end - span.begin);
        char16_t* const data = reinterpret_cast<char16_t*>(text.data());
        text.truncate(copyWithout(data, text.size(), data, *styles));
        stripped = std::move(text);
    } else {
        stripped = withoutElements(patterns.style, text, budget, memory, &outcome);
    }
    std::optional<std::vector<Span>> scripts;
    if (stripped) {
        scripts = elementSpans(*stripped, u"script");
        if (!scripts) {
            std::optional<QString> withoutScripts = withoutElements(patterns.script, *stripped, budget, memory, &outcome);
            if (!withoutScripts && styles)
                text = restored(*stripped, removedStyles, *styles);
            stripped = std::move(withoutScripts);
            scripts.emplace();
        }
    }
    if (!stripped && memory.refused())
        return context.reachedLimit(StepLimit::workingMemory, text);
    if (!stripped) {
        if (const std::optional<StepLimit> limit = limitReachedBy(outcome))
            return context.reachedLimit(*limit, text);
        return std::move(text);
    }
    removeSpansTagsAndEmptyLines(*stripped, *scripts, threadPool(context), [&context] { return isSuperseded(context); });
    return std::move(*stripped);
}

} // namespace quillery
