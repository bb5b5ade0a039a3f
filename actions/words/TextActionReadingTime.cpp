#include "actions/words/TextActionReadingTime.h"

#include "text/WordWalk.h"

#include <cmath>
#include <limits>

namespace quillery {

namespace {

// A finite double truncated toward zero, as an integer; converting anything else would be
// undefined, so it gives 0.
qint64 truncatedToInteger(double value)
{
    constexpr double kLimit = 9.0e18;
    if (!std::isfinite(value) || std::fabs(value) > kLimit)
        return 0;
    return qint64(value);
}

} // namespace

TextActionReadingTime::TextActionReadingTime() : TextActionWithOptions(kind, displayName(kind))
{
    kNewBadge.showIfSet(*this);
}

QString readingTimeText(qint64 wordCount, qint64 wordsPerMinute)
{
    // No words per minute would divide by zero; it reads as one.
    const double perMinute = wordsPerMinute == 0 ? 1.0 : double(wordsPerMinute);
    const double totalSeconds = double(wordCount) / perMinute * 60.0;
    const qint64 minutes = truncatedToInteger(totalSeconds / 60.0);
    const qint64 seconds = truncatedToInteger(totalSeconds) - minutes * 60;
    if (minutes < 1)
        return QStringLiteral("%1 seconds").arg(seconds);
    return QStringLiteral("%1 minutes, %2 seconds").arg(minutes).arg(seconds);
}

QString TextActionReadingTime::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    // Lower-casing, which the word count of the statistics does first, never adds or removes a
    // separator, so the words are counted in the text as it is.
    qint64 wordCount = 0;
    forEachWordPiece(text, [&](QStringView piece) { wordCount += !piece.isEmpty(); });
    return readingTimeText(wordCount, options().wordsPerMinute);
}

} // namespace quillery
