#include "actions/formats/TextActionRemoveHTML.h"

#include "base/Logging.h"
#include "engine/RunContext.h"
#include "text/CharacterSets.h"
#include "text/Lines.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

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
    std::optional<UserRegex> tag;
};

const StripPatterns& stripPatterns()
{
    static const StripPatterns patterns{
        {UserRegex::compile(QStringLiteral(R"(<style[^>]*>[\s\S]*?</style>)"), kPatternFlags),
         UserRegex::compile(QStringLiteral("</style>"), kPatternFlags)},
        {UserRegex::compile(QStringLiteral(R"(<script[^>]*>[\s\S]*?</script>)"), kPatternFlags),
         UserRegex::compile(QStringLiteral("</script>"), kPatternFlags)},
        UserRegex::compile(QStringLiteral("<[^>]*>"), kPatternFlags),
    };
    return patterns;
}

// Whether the text holds a match; nothing when the search did not finish, since a text cut off
// before its match would otherwise read as one without it.
std::optional<bool> contains(const UserRegex& regex, const QString& text, RegexBudget& budget)
{
    bool found = false;
    const auto stopAtFirst = [&found](const icu::RegexMatcher&) {
        found = true;
        return false;
    };
    if (regex.forEachMatch(text, stopAtFirst, &budget) != UserRegex::Outcome::finished && !found)
        return std::nullopt;
    return found;
}

// The text without the pattern's elements. Without a closing tag (as the pattern's case folding
// reads it) nothing can match, and each opening tag would otherwise be tried against the whole rest
// of the text.
std::optional<QString> withoutElements(const ElementPattern& pattern, QString text, RegexBudget& budget)
{
    if (!pattern.element || !pattern.closingTag)
        return text;
    const std::optional<bool> closed = contains(*pattern.closingTag, text, budget);
    if (!closed)
        return std::nullopt;
    if (!*closed)
        return text;
    return replaceAllMatches(*pattern.element, text, ReplacementTemplate(QStringView(), pattern.element->groupCount()),
                             &budget);
}

// The text without tags. None can start after the last ">", so the pattern only sees the text up
// to it: a "<" with no ">" after it would otherwise be tried against the whole rest of the text.
std::optional<QString> withoutTags(const UserRegex& tag, const QString& text, RegexBudget& budget)
{
    const qsizetype lastClose = text.lastIndexOf(u'>');
    if (lastClose < 0)
        return text;
    std::optional<QString> stripped = replaceAllMatches(tag, text.first(lastClose + 1),
                                                        ReplacementTemplate(QStringView(), tag.groupCount()), &budget);
    if (stripped)
        *stripped += QStringView(text).sliced(lastClose + 1);
    return stripped;
}

} // namespace

TextActionRemoveHTML::TextActionRemoveHTML()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionRemoveHTML::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    const StripPatterns& patterns = stripPatterns();
    std::optional<QString> stripped = withoutElements(patterns.style, text, context.regexBudget());
    if (stripped)
        stripped = withoutElements(patterns.script, *stripped, context.regexBudget());
    if (stripped && patterns.tag)
        stripped = withoutTags(*patterns.tag, *stripped, context.regexBudget());
    if (!stripped) {
        qCDebug(lcFormats) << "Strip HTML: matching ran out of time";
        return text;
    }
    // What Trim Lines and then Remove Empty Lines give with their defaults: every line trimmed,
    // then the trimmed text's lines trimmed again and the empty ones dropped.
    LineJoiner trimmed(stripped->size());
    forEachLine(*stripped, [&](QStringView line) { trimmed.append(trimWhitespacesAndNewlines(line)); });
    const QString trimmedText = trimmed.take();
    LineJoiner result(trimmedText.size());
    forEachLine(trimmedText, [&](QStringView line) {
        line = trimWhitespacesAndNewlines(line);
        if (!line.isEmpty())
            result.append(line);
    });
    return result.take();
}

} // namespace quillery
