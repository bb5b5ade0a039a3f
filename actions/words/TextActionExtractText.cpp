/*
 * Gathers the pieces of a text picked by the chosen extraction kind and joins them with the
 * separator through PieceJoiner, which refuses any piece that would pass the run's output limit.
 * The regex and e-mail kinds compile a pattern and scan it with RegexScan under the run's regex
 * budget. The e-mail kind uses one pattern compiled once for all runs and scans only the runs of
 * e-mail characters that hold an "@". The link, phone-number and date kinds take findings from
 * detectors through a callback that appends each one and returns whether it fit. Going over the
 * limit sends the input to the context's output-limit result. A stopped scan maps to a step limit
 * or to the empty text.
 */
#include "actions/words/TextActionExtractText.h"

#include "base/Environment.h"
#include "base/Logging.h"
#include "engine/RegexLimit.h"
#include "engine/RunContext.h"
#include "text/EscapeSequences.h"
#include "text/UserRegex.h"
#include "text/detectors/DateDetector.h"
#include "text/detectors/LinkDetector.h"
#include "text/detectors/PhoneNumberDetector.h"

#include <QStringList>

namespace quillery {

namespace {

// Puts the separator between the pieces, refusing to grow past the limit.
class PieceJoiner {
public:
    PieceJoiner(QString separator, OutputLimit limit) : separator_(std::move(separator)), limit_(limit) {}

    // False when the piece would take the text past the limit (nothing is appended then).
    bool append(QStringView piece)
    {
        // The separator only counts from the second piece on. With separator "\n", text "ab" and
        // piece "cd", the check is 2 + 1 + 2 = 5.
        const qsizetype separatorSize = pieces_ > 0 ? separator_.size() : 0;
        if (!limit_.fits(text_.size() + separatorSize + piece.size()))
            return false;
        if (pieces_ > 0)
            text_ += separator_;
        text_ += piece;
        // An empty piece still counts, so the next piece is preceded by the separator.
        ++pieces_;
        return true;
    }

    QString take() { return std::move(text_); }

private:
    QString separator_;
    OutputLimit limit_;
    QString text_;
    qsizetype pieces_ = 0;
};

// Whether offset falls between the two units of a surrogate pair.
bool splitsSurrogatePair(const QString& text, qsizetype offset)
{
    // Offsets 0 and size() cannot split a pair. A match that starts or ends inside a pair would
    // slice half a character, so appendMatches skips it.
    return offset > 0 && offset < text.size() && text[offset].isLowSurrogate() && text[offset - 1].isHighSurrogate();
}

// Exactly the characters the e-mail pattern's classes allow, which is why no e-mail match can
// cross a character outside this set.
bool isEmailCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_'
           || c == u'-' || c == u'@';
}

// scanStopped: the scan ended for another reason than having no more matches (its outcome says
// which).
enum class Joined { done, overLimit, scanStopped };

// Appends each match of the scan within [start, end) of text; matches over the range's edges are
// not seen.
Joined appendMatches(RegexScan& scan, const QString& text, qsizetype start, qsizetype end, PieceJoiner& out)
{
    // A range the scan refuses stops the extraction like any other scan stop.
    if (!scan.setRange(start, end))
        return Joined::scanStopped;
    while (scan.findNext()) {
        // One status serves both calls, so a failure in either is caught by the single check.
        UErrorCode status = U_ZERO_ERROR;
        const qsizetype matchStart = scan.match().start(status);
        const qsizetype matchEnd = scan.match().end(status);
        if (U_FAILURE(status))
            return Joined::scanStopped;
        if (splitsSurrogatePair(text, matchStart) || splitsSurrogatePair(text, matchEnd))
            continue;
        if (!out.append(QStringView(text).sliced(matchStart, matchEnd - matchStart)))
            return Joined::overLimit;
    }
    // findNext also returns false when the budget runs out or the scan is cancelled; only
    // Outcome::finished means there were no more matches.
    return scan.outcome() == UserRegex::Outcome::finished ? Joined::done : Joined::scanStopped;
}

const std::optional<UserRegex>& emailPattern()
{
    // A function-local static, so it is compiled once, on first use. If it does not compile it
    // stays nullopt, and every e-mail run gives the empty text.
    static const std::optional<UserRegex> pattern =
        UserRegex::compile(QStringLiteral("([a-zA-Z0-9._-]+@[a-zA-Z0-9._-]+\\.[a-zA-Z0-9_-]+)"), 0);
    return pattern;
}

// The matches of the scan's pattern; with onlyEmailRuns, looked for only in the maximal runs of e-mail
// characters holding an "@", which every match of the e-mail pattern lies in (far faster over
// long texts, same result).
Joined appendPatternMatches(RegexScan& scan, const QString& text, bool onlyEmailRuns, PieceJoiner& out)
{
    // Without the narrowing, the whole text is one range.
    if (!onlyEmailRuns)
        return appendMatches(scan, text, 0, text.size(), out);
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        if (!isEmailCharacter(text[i].unicode())) {
            ++i;
            continue;
        }
        const qsizetype runStart = i;
        bool holdsAt = false;
        while (i < size && isEmailCharacter(text[i].unicode())) {
            holdsAt |= text[i] == u'@';
            ++i;
        }
        // A run without "@" cannot hold a match, because the pattern needs one.
        if (!holdsAt)
            continue;
        // Stops at the first result other than done, whether over the limit or a stopped scan.
        if (const Joined joined = appendMatches(scan, text, runStart, i, out); joined != Joined::done)
            return joined;
    }
    return Joined::done;
}

} // namespace

TextActionExtractText::TextActionExtractText() : TextActionWithOptions(kind, displayName(kind)) {}

std::shared_ptr<TextActionExtractText> TextActionExtractText::fromDictionary(const Dictionary& dictionary)
{
    QStringList keys;
    // The keys are gathered only for the debug line; readOptions reads the values.
    for (const auto& entry : dictionary)
        keys << entry.first;
    qCDebug(lcEngine) << "Extract Text reads a stored action with the keys" << keys;
    auto action = std::make_shared<TextActionExtractText>();
    action->readOptions(dictionary);
    return action;
}

QString TextActionExtractText::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    // A copy, so the whole run sees one set of options.
    const TextActionExtractTextOptions current = options();
    // The separator is resolved from its typed form once per run.
    PieceJoiner out(resolveTypedEscapes(current.separator), context.outputLimit());

    switch (current.extractTextType) {
    case ExtractTextType::regex:
    case ExtractTextType::email: {
        const bool email = current.extractTextType == ExtractTextType::email;
        QString error;
        const std::optional<UserRegex> userPattern =
            email ? std::nullopt : UserRegex::compile(current.regex, UREGEX_MULTILINE, &error);
        const std::optional<UserRegex>& pattern = email ? emailPattern() : userPattern;
        if (!pattern) {
            // For the e-mail pattern, error stays empty.
            qCDebug(lcEngine).noquote() << "Error creating regular expression: " + error;
            return QString();
        }
        RegexScan scan(*pattern, text, &context.regexBudget());
        switch (appendPatternMatches(scan, text, email, out)) {
        case Joined::done:
            return out.take();
        case Joined::overLimit:
            return context.reachedLimit(StepLimit::output, text);
        case Joined::scanStopped:
            break;
        }
        // A budget the scan ran out of becomes that step's limit result, given the empty text
        // rather than the input.
        if (const std::optional<StepLimit> limit = limitReachedBy(scan.outcome()))
            return context.reachedLimit(*limit, QString());
        qCDebug(lcEngine) << "Extract Text: matching was cancelled or failed";
        return QString();
    }
    case ExtractTextType::urls:
    case ExtractTextType::phoneNumbers:
    case ExtractTextType::dates: {
        // Each finding goes straight into the output: a long text holds millions of them.
        bool fits = true;
        // fits holds the result of the most recent append; the lambda returns it to the detector.
        const auto append = [&](const detectors::Detection& found) {
            fits = out.append(QStringView(text).sliced(found.start, found.length));
            return fits;
        };
        if (current.extractTextType == ExtractTextType::urls) {
            detectors::forEachLink(text, append);
        } else if (current.extractTextType == ExtractTextType::phoneNumbers) {
            if (const std::optional<ModuleError> error =
                    detectors::forEachPhoneNumber(text, context.environment().locale, append)) {
                qCWarning(lcEngine).noquote() << "Extract Text:" << error->description();
                return QString();
            }
        } else {
            // Date detections carry their span in range, so they go through the same append.
            detectors::forEachDate(text, [&](const detectors::DateDetection& date) { return append(date.range); });
        }
        if (!fits)
            return context.reachedLimit(StepLimit::output, text);
        return out.take();
    }
    }
    // Reached only for a type value outside the five kinds, which gives the empty text.
    return QString();
}

} // namespace quillery
