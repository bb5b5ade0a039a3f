/*
 * Implements Insert Date: transform writes the run's current instant once with the options'
 * format, then dispatches on textPosition to add a first or last line, insert into every line at a
 * character position, or insert around or in place of each search match. Each path checks the
 * run's output limit before building its result, and when the result would not fit it returns the
 * text unchanged through reachedLimit. The constructor shows the new badge while its flag holds;
 * each run clears it.
 */
#include "actions/dates/TextActionAddDate.h"

#include "base/Environment.h"
#include "base/Logging.h"
#include "engine/RunContext.h"
#include "text/DatePatterns.h"
#include "text/Graphemes.h"
#include "text/Lines.h"
#include "text/PlainSearch.h"

namespace quillery {

namespace {

// The date inserted into every line, after `position` - 1 characters (at the end of shorter lines).
QString insertAtPosition(const QString& text, const QString& date, qint64 position, const RunContext& context)
{
    // Checked up front from the line count and sizes, so an oversized result is refused before any
    // line is built.
    if (!context.outputLimit().fits(lineCount(text), date.size(), text.size()))
        return context.reachedLimit(StepLimit::output, text);
    // Each line grows by exactly date.size() units, so this reserves the final size.
    LineJoiner joiner(text.size() + lineCount(text) * date.size());
    QString line;
    forEachLine(text, [&](QStringView original) {
        GraphemeWalker walker(original);
        // Counting from 1, position 3 skips two user-perceived characters, so "abc" becomes "ab" +
        // date + "c"; a position of 1 or below skips none, and a shorter line stops at its end.
        for (qint64 skipped = 1; skipped < position && !walker.atEnd(); ++skipped)
            walker.next();
        const qsizetype offset = walker.position();
        // The buffer is reused for every line, keeping its capacity between lines.
        line.clear();
        line += original.first(offset);
        line += date;
        line += original.sliced(offset);
        joiner.append(line);
    });
    return joiner.take();
}

// Every occurrence of needle replaced by before + needle + after, or by the date alone.
QString insertAtOccurrences(const QString& text, const QString& needle, const QString& date,
                            AddTextPositionType placement, const RunContext& context)
{
    PlainSearch search(needle, Qt::CaseSensitive);
    if (search.needleIsEmpty())
        return text;
    QString output;
    output.reserve(text.size());
    qsizetype copiedUpTo = 0;
    bool withinLimit = true;
    search.forEachMatch(text, [&](PlainSearch::Match match) {
        const QStringView before = QStringView(text).sliced(copiedUpTo, match.start - copiedUpTo);
        const QStringView found = QStringView(text).sliced(match.start, match.end - match.start);
        // Units this match adds: the gap since the previous match and the date, plus the match
        // itself unless it is replaced.
        const qsizetype added = before.size() + date.size() + (placement == AddTextPositionType::replaceText ? 0 : found.size());
        if (!context.outputLimit().fits(output.size() + added)) {
            withinLimit = false;
            // Returning false stops the search at the first match that would pass the limit.
            return false;
        }
        output += before;
        if (placement == AddTextPositionType::afterText)
            output += found;
        output += date;
        if (placement == AddTextPositionType::beforeText)
            output += found;
        copiedUpTo = match.end;
        return true;
    });
    // The unmatched tail after the last match must fit as well.
    if (!withinLimit || !context.outputLimit().fits(output.size() + text.size() - copiedUpTo))
        return context.reachedLimit(StepLimit::output, text);
    output += QStringView(text).sliced(copiedUpTo);
    return output;
}

} // namespace

TextActionAddDate::TextActionAddDate() : TextActionWithOptions(kind, displayName(kind))
{
    kNewBadge.showIfSet(*this);
}

QString TextActionAddDate::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    const TextActionAddDateOptions current = options();
    const Environment& environment = context.environment();

    // The instant is taken once per run.
    const UDate now = environmentNow(environment);
    const std::unique_ptr<icu::TimeZone> zone = environmentTimeZone(environment);
    const std::unique_ptr<DatePattern> pattern = DatePattern::make(current.format, environment.locale, *zone, now);
    std::optional<QString> written = pattern ? pattern->write(now) : std::nullopt;
    // Either the pattern could not be made or it could not write the instant.
    if (!written) {
        qCDebug(lcEngine) << "Insert Date: the date format is not usable";
        return text;
    }
    const QString& date = *written;

    switch (current.textPosition) {
    case AddTextPositionType::atFirstLine:
    case AddTextPositionType::atLastLine:
        // The 1 is the newline that joins the date and the text.
        if (!context.outputLimit().fits(text.size() + 1 + date.size()))
            return context.reachedLimit(StepLimit::output, text);
        return current.textPosition == AddTextPositionType::atFirstLine ? date + u'\n' + text : text + u'\n' + date;
    case AddTextPositionType::atPosition:
        return insertAtPosition(text, date, current.position, context);
    case AddTextPositionType::beforeText:
    case AddTextPositionType::afterText:
    case AddTextPositionType::replaceText:
        return insertAtOccurrences(text, current.insetBeforeAfterText, date, current.textPosition, context);
    }
    // Reached only by a textPosition outside the enum's listed values.
    return text;
}

} // namespace quillery
