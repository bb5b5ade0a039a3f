#include "text/ReplacementTemplate.h"

#include "base/LargeBuffers.h"
#include "base/ParallelWork.h"
#include "text/OutputLimit.h"

#include <algorithm>
#include <string>

namespace quillery {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

using GroupSpan = ReplacementTemplate::GroupSpan;

// The matches of one scan, kept for a second pass over the text in a few bytes each: the start
// after the previous match's end, the length, then for each group the template uses its length
// plus one (0 when it took no part) and, when it took part, its start against the match's start.
// A checkpoint every kMatchesPerSegment matches lets the second pass walk them backwards too.
class MatchLog {
public:
    static constexpr std::size_t kMatchesPerSegment = 1024;

    struct Segment {
        std::size_t offset = 0; // in bytes_
        qsizetype previousEnd = 0; // the end of the match before the segment's first, or 0
        qsizetype shift = 0; // how far the result has moved the text at previousEnd
        std::size_t count = 0;
        qsizetype origin = 0; // what the first match's start is written against: previousEnd but in
                              // the first segment of a log appended to another
    };

    // The matches of one segment, read back.
    struct Matches {
        std::vector<qsizetype> starts;
        std::vector<qsizetype> ends;
        std::vector<GroupSpan> spans; // groups per match, match after match
    };

    explicit MatchLog(std::size_t groups) : groups_(groups) {}

    bool isEmpty() const { return segments_.empty(); }
    const std::vector<Segment>& segments() const { return segments_; }
    qsizetype lastEnd() const { return previousEnd_; }
    qsizetype totalShift() const { return shift_; }

    void append(qsizetype start, qsizetype end, std::span<const GroupSpan> spans, qsizetype expansionSize)
    {
        if (segments_.empty() || segments_.back().count == kMatchesPerSegment)
            segments_.push_back({bytes_.size(), previousEnd_, shift_, 0, previousEnd_});
        ++segments_.back().count;
        write(quint64(start - previousEnd_));
        write(quint64(end - start));
        for (const GroupSpan& span : spans) {
            if (span.start < 0) {
                write(0);
                continue;
            }
            write(quint64(span.end - span.start) + 1);
            // Zig-zag: a group in a look-behind starts before the match.
            const qint64 from = span.start - start;
            write(from >= 0 ? quint64(from) << 1 : (quint64(-(from + 1)) << 1) | 1);
        }
        previousEnd_ = end;
        shift_ += expansionSize - (end - start);
    }

    void read(const Segment& segment, Matches& out) const
    {
        out.starts.resize(segment.count);
        out.ends.resize(segment.count);
        out.spans.resize(segment.count * groups_);
        std::size_t at = segment.offset;
        qsizetype previousEnd = segment.origin;
        for (std::size_t k = 0; k < segment.count; ++k) {
            const qsizetype start = previousEnd + qsizetype(read(at));
            const qsizetype end = start + qsizetype(read(at));
            for (std::size_t g = 0; g < groups_; ++g) {
                GroupSpan& span = out.spans[k * groups_ + g];
                const quint64 lengthPlusOne = read(at);
                if (lengthPlusOne == 0) {
                    span = {};
                    continue;
                }
                const quint64 zigZag = read(at);
                span.start = start + ((zigZag & 1) ? -qsizetype(zigZag >> 1) - 1 : qsizetype(zigZag >> 1));
                span.end = span.start + qsizetype(lengthPlusOne - 1);
            }
            out.starts[k] = start;
            out.ends[k] = end;
            previousEnd = end;
        }
    }

    // Appends the matches of a later part of the same text, found by a scan of its own.
    void append(MatchLog&& later)
    {
        if (later.isEmpty())
            return;
        const std::size_t first = segments_.size();
        for (Segment segment : later.segments_) {
            segment.offset += bytes_.size();
            segment.shift += shift_;
            segments_.push_back(segment);
        }
        // Its first match was written against the start of the text.
        segments_[first].previousEnd = previousEnd_;
        bytes_.insert(bytes_.end(), later.bytes_.begin(), later.bytes_.end());
        previousEnd_ = later.previousEnd_;
        shift_ += later.shift_;
        later = MatchLog(groups_);
    }

private:
    void write(quint64 value)
    {
        for (; value >= 0x80; value >>= 7)
            bytes_.push_back(std::uint8_t(value | 0x80));
        bytes_.push_back(std::uint8_t(value));
    }

    quint64 read(std::size_t& at) const
    {
        quint64 value = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = bytes_[at++];
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
    }

    std::size_t groups_;
    std::vector<std::uint8_t> bytes_;
    std::vector<Segment> segments_;
    qsizetype previousEnd_ = 0;
    qsizetype shift_ = 0;
};

void moveUnits(QChar* data, qsizetype from, qsizetype to, qsizetype count)
{
    if (count > 0 && from != to)
        std::char_traits<char16_t>::move(reinterpret_cast<char16_t*>(data + to),
                                         reinterpret_cast<const char16_t*>(data + from), std::size_t(count));
}

// Writes the result of the logged matches over the text's storage, which holds the text at its
// start and has room for the longer of text and result.
//
// The result is a sequence of pieces: the text between matches, moved, and each match's expansion.
// Both the pieces' sources and their places in the result lie in order, so a piece that ends no
// further right than its source overlaps only sources of earlier pieces, and one that ends further
// right only sources of later ones. The first kind are placed walking forwards, the second walking
// backwards, and every piece's source is still whole when it is placed. An expansion reads its
// groups from its own match, so it is built aside before it is placed over that match.
void spliceInPlace(QChar* data, qsizetype bufferSize, qsizetype textSize, const MatchLog& log,
                   const ReplacementTemplate& replacement)
{
    const std::size_t groups = replacement.usedGroups().size();
    const QStringView buffer(data, bufferSize);
    MatchLog::Matches matches;
    std::vector<qsizetype> shifts;
    std::vector<qsizetype> expansionSizes;
    QString expansion;
    const auto place = [&](std::size_t k, qsizetype to) {
        expansion.resize(0); // keeps its storage for the next
        replacement.appendExpansion(expansion, std::span(matches.spans).subspan(k * groups, groups), buffer);
        std::char_traits<char16_t>::copy(reinterpret_cast<char16_t*>(data + to),
                                         reinterpret_cast<const char16_t*>(expansion.constData()),
                                         std::size_t(expansion.size()));
    };
    // Reads a segment with, for each match, the shift of the text before it.
    const auto readSegment = [&](const MatchLog::Segment& segment) {
        log.read(segment, matches);
        shifts.resize(segment.count);
        expansionSizes.resize(segment.count);
        qsizetype shift = segment.shift;
        for (std::size_t k = 0; k < segment.count; ++k) {
            shifts[k] = shift;
            expansionSizes[k] = replacement.expansionSize(std::span(matches.spans).subspan(k * groups, groups));
            shift += expansionSizes[k] - (matches.ends[k] - matches.starts[k]);
        }
    };

    for (const MatchLog::Segment& segment : log.segments()) {
        readSegment(segment);
        qsizetype previousEnd = segment.previousEnd;
        for (std::size_t k = 0; k < segment.count; ++k) {
            const qsizetype start = matches.starts[k];
            if (shifts[k] <= 0)
                moveUnits(data, previousEnd, previousEnd + shifts[k], start - previousEnd);
            if (start + shifts[k] + expansionSizes[k] <= matches.ends[k])
                place(k, start + shifts[k]);
            previousEnd = matches.ends[k];
        }
    }
    // The text after the last match: the last piece walking forwards or the first walking backwards.
    const qsizetype lastEnd = log.lastEnd();
    moveUnits(data, lastEnd, lastEnd + log.totalShift(), textSize - lastEnd);

    for (auto segment = log.segments().rbegin(); segment != log.segments().rend(); ++segment) {
        readSegment(*segment);
        for (std::size_t k = segment->count; k-- > 0;) {
            const qsizetype start = matches.starts[k];
            if (start + shifts[k] + expansionSizes[k] > matches.ends[k])
                place(k, start + shifts[k]);
            const qsizetype previousEnd = k > 0 ? matches.ends[k - 1] : segment->previousEnd;
            if (shifts[k] > 0)
                moveUnits(data, previousEnd, previousEnd + shifts[k], start - previousEnd);
        }
    }
}

} // namespace

ReplacementTemplate::ReplacementTemplate(QStringView templateText, int32_t groupCount)
{
    QString literal;
    const qsizetype size = templateText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = templateText[i];
        if (c == u'\\') {
            literal += (i + 1 < size) ? templateText[++i] : c;
            continue;
        }
        if (c != u'$' || i + 1 >= size || !isAsciiDigit(templateText[i + 1])) {
            literal += c;
            continue;
        }
        int64_t group = templateText[++i].unicode() - u'0';
        while (i + 1 < size && isAsciiDigit(templateText[i + 1])) {
            const int64_t longer = group * 10 + (templateText[i + 1].unicode() - u'0');
            if (longer > groupCount)
                break;
            group = longer;
            ++i;
        }
        if (!literal.isEmpty()) {
            pieces_.push_back({std::move(literal), -1});
            literal.clear();
        }
        if (group <= groupCount) {
            const auto used = std::find(usedGroups_.begin(), usedGroups_.end(), int32_t(group));
            pieces_.push_back({QString(), int32_t(group), std::size_t(used - usedGroups_.begin())});
            if (used == usedGroups_.end())
                usedGroups_.push_back(int32_t(group));
        }
    }
    if (!literal.isEmpty())
        pieces_.push_back({std::move(literal), -1});

    usesPerGroup_.assign(usedGroups_.size(), 0);
    for (const Piece& piece : pieces_) {
        if (piece.group < 0)
            literalUnits_ += piece.literal.size();
        else
            ++usesPerGroup_[piece.slot];
    }
}

void ReplacementTemplate::appendExpansion(QString& out, std::span<const GroupSpan> spans, QStringView text) const
{
    for (const Piece& piece : pieces_) {
        if (piece.group < 0) {
            out += piece.literal;
            continue;
        }
        const GroupSpan& span = spans[piece.slot];
        if (span.start >= 0)
            out += text.sliced(span.start, span.end - span.start);
    }
}

qsizetype ReplacementTemplate::expansionSize(std::span<const GroupSpan> spans) const
{
    // Per group, not per piece: a template of many references is sized once per match.
    qsizetype size = literalUnits_;
    for (std::size_t slot = 0; slot < usesPerGroup_.size(); ++slot) {
        if (spans[slot].start >= 0)
            size += usesPerGroup_[slot] * (spans[slot].end - spans[slot].start);
    }
    return size;
}

OutputGrowthAllowance::OutputGrowthAllowance(qsizetype textSize) : left_(std::max<qint64>(kOutputLimit - textSize, 0)) {}

bool OutputGrowthAllowance::take(qsizetype growth)
{
    if (growth <= 0)
        return true;
    qint64 left = left_.load(std::memory_order_relaxed);
    do {
        if (growth > left) {
            refused_.store(true, std::memory_order_relaxed);
            return false;
        }
    } while (!left_.compare_exchange_weak(left, left - growth, std::memory_order_relaxed));
    return true;
}

std::optional<QString> replaceAllMatches(const UserRegex& regex, const QString& text,
                                         const ReplacementTemplate& replacement, RegexBudget* budget,
                                         UserRegex::Outcome* outcome)
{
    // Shared with the caller's text, so it is built beside it; without a match it stays shared.
    QString result = text;
    const UserRegex::Outcome finished = replaceAllMatchesInPlace(regex, result, replacement, budget);
    if (outcome)
        *outcome = finished;
    if (finished != UserRegex::Outcome::finished)
        return std::nullopt;
    return result;
}

namespace {

// The matches of one scan and what they do to the text.
struct ScanLog {
    explicit ScanLog(std::size_t groups) : log(groups) {}

    MatchLog log;
    qsizetype growth = 0; // result size less text size
    // An expansion placed over its match must find its groups there.
    bool groupsOutsideMatches = false;
};

// Logs the matches of a scan: of the whole scan without a lineLiteral, of each line that holds it
// within [from, to) with one; only those that start where `starts` says one may, with that.
UserRegex::Outcome logMatches(RegexScan& scan, QStringView text, qsizetype from, qsizetype to,
                              QStringView lineLiteral, MatchStarts starts, const ReplacementTemplate& replacement,
                              ScanLog& out)
{
    const std::span<const int32_t> usedGroups = replacement.usedGroups();
    std::vector<GroupSpan> spans(usedGroups.size());
    const auto log = [&](const icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(status);
        const int32_t end = matcher.end(status);
        for (std::size_t g = 0; g < usedGroups.size(); ++g) {
            const int32_t groupStart = matcher.start(usedGroups[g], status);
            const int32_t groupEnd = matcher.end(usedGroups[g], status);
            spans[g] = groupStart >= 0 && groupEnd >= groupStart ? GroupSpan{groupStart, groupEnd} : GroupSpan{};
            if (spans[g].start >= 0 && (groupStart < start || groupEnd > end))
                out.groupsOutsideMatches = true;
        }
        if (U_FAILURE(status))
            return false;
        const qsizetype expansionSize = replacement.expansionSize(spans);
        out.log.append(start, end, spans, expansionSize);
        out.growth += expansionSize - (end - start);
        return true;
    };
    if (starts) {
        // What a scan does, but trying only the named places: on from a match's end (past an empty
        // match), or from the place after a failed try.
        // The scan tries whole code points only.
        const auto isPairAt = [&](qsizetype i) {
            return i >= 0 && i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
        };
        for (qsizetype at = from, start; at < to && (start = starts(text, at, to)) >= 0;) {
            if (start > at && isPairAt(start - 1))
                --start;
            if (!scan.matchAt(start, to)) {
                if (scan.outcome() != UserRegex::Outcome::finished)
                    break;
                at = start + (isPairAt(start) ? 2 : 1);
                continue;
            }
            if (!log(scan.match()))
                return UserRegex::Outcome::failed;
            UErrorCode status = U_ZERO_ERROR;
            const qsizetype end = scan.match().end(status);
            at = end > start ? end : end + (isPairAt(end) ? 2 : 1);
        }
        return scan.outcome();
    }
    qsizetype lineEnd = from - 1;
    const auto nextRange = [&] {
        if (lineLiteral.isEmpty())
            return lineEnd++ < from;
        const qsizetype found = lineEnd + 1 < to ? text.first(to).indexOf(lineLiteral, lineEnd + 1) : -1;
        if (found < 0)
            return false;
        const qsizetype lineStart = std::max(text.lastIndexOf(u'\n', found) + 1, from);
        lineEnd = text.first(to).indexOf(u'\n', found + lineLiteral.size());
        if (lineEnd < 0)
            lineEnd = to;
        return scan.setRange(lineStart, lineEnd);
    };
    while (nextRange()) {
        while (scan.findNext()) {
            if (!log(scan.match()))
                return UserRegex::Outcome::failed;
        }
    }
    return scan.outcome();
}

// Writes the logged replacements into the text, once their growth is allowed.
UserRegex::Outcome applyLog(QString& text, const ScanLog& scanned, const ReplacementTemplate& replacement,
                            OutputGrowthAllowance* allowance)
{
    const MatchLog& log = scanned.log;
    if (log.isEmpty())
        return UserRegex::Outcome::finished;
    const qsizetype resultSize = text.size() + scanned.growth;
    if (scanned.growth > 0) {
        std::optional<OutputGrowthAllowance> own;
        if (!allowance)
            allowance = &own.emplace(text.size());
        if (!allowance->take(scanned.growth))
            return UserRegex::Outcome::finished;
    }

    // A shared text is copied anyway: building the result beside it costs no more.
    if (scanned.groupsOutsideMatches || !text.isDetached()) {
        QString result;
        reserveLarge(result, resultSize);
        MatchLog::Matches matches;
        const std::size_t groups = replacement.usedGroups().size();
        for (const MatchLog::Segment& segment : log.segments()) {
            log.read(segment, matches);
            qsizetype previousEnd = segment.previousEnd;
            for (std::size_t k = 0; k < segment.count; ++k) {
                result += QStringView(text).sliced(previousEnd, matches.starts[k] - previousEnd);
                replacement.appendExpansion(result, std::span(matches.spans).subspan(k * groups, groups), text);
                previousEnd = matches.ends[k];
            }
        }
        result += QStringView(text).sliced(log.lastEnd());
        text = std::move(result);
        return UserRegex::Outcome::finished;
    }

    const qsizetype textSize = text.size();
    // Growing a large buffer that is not shared remaps its pages rather than copying them.
    if (resultSize > textSize)
        text.resize(resultSize);
    spliceInPlace(text.data(), text.size(), textSize, log, replacement);
    text.truncate(resultSize);
    return UserRegex::Outcome::finished;
}

} // namespace

UserRegex::Outcome replaceAllMatchesInPlace(const UserRegex& regex, QString& text,
                                            const ReplacementTemplate& replacement, RegexBudget* budget,
                                            QStringView lineLiteral, OutputGrowthAllowance* allowance)
{
    ScanLog scanned(replacement.usedGroups().size());
    {
        RegexScan scan(regex, text, budget);
        if (const UserRegex::Outcome outcome = logMatches(scan, text, 0, text.size(), lineLiteral, nullptr, replacement, scanned);
            outcome != UserRegex::Outcome::finished)
            return outcome;
    }
    return applyLog(text, scanned, replacement, allowance);
}

UserRegex::Outcome replaceAllMatchesInPieces(const UserRegex& regex, QString& text,
                                             const ReplacementTemplate& replacement, RegexBudget& budget,
                                             std::span<const qsizetype> cuts, QThreadPool& pool,
                                             QStringView lineLiteral, MatchStarts starts,
                                             OutputGrowthAllowance* allowance)
{
    const QStringView whole(text);
    const auto count = qsizetype(cuts.size()) + 1;
    std::vector<ScanLog> pieces(std::size_t(count), ScanLog(replacement.usedGroups().size()));
    std::vector<UserRegex::Outcome> outcomes(std::size_t(count), UserRegex::Outcome::finished);
    const bool finished = runInParallel(pool, count, [&](qsizetype i) {
        const qsizetype from = i > 0 ? cuts[i - 1] : 0;
        const qsizetype to = i < count - 1 ? cuts[i] : whole.size();
        RegexScan scan(regex, whole, from, to, &budget);
        outcomes[i] = logMatches(scan, whole, from, to, lineLiteral, starts, replacement, pieces[i]);
    }, [&budget] { return budget.isCancelled(); });
    if (!finished)
        return UserRegex::Outcome::cancelled;
    for (const UserRegex::Outcome outcome : outcomes) {
        if (outcome != UserRegex::Outcome::finished)
            return outcome;
    }
    ScanLog& all = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        all.log.append(std::move(pieces[i].log));
        all.growth += pieces[i].growth;
        all.groupsOutsideMatches = all.groupsOutsideMatches || pieces[i].groupsOutsideMatches;
    }
    return applyLog(text, all, replacement, allowance);
}

} // namespace quillery
