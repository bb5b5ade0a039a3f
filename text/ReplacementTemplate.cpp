#include "text/ReplacementTemplate.h"

#include "base/LargeBuffers.h"
#include "base/Limits.h"
#include "base/ParallelWork.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

namespace quillery {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

using GroupSpan = ReplacementTemplate::GroupSpan;

// The matches of one scan, kept for a second pass over the text in a few bytes each: the start
// after the previous match's end, the length, then for each group the template uses its length
// plus one (0 when it took no part) and, when it took part, its start against the match's start.
// A checkpoint at most every kMatchesPerSegment matches lets the second pass walk them backwards
// too. The bytes go into blocks that never move, so that the logs of pieces of a text join without
// copying. The blocks and the checkpoints are working memory, taken from the allowance as they
// are set aside.
class MatchLog {
public:
    static constexpr std::size_t kMatchesPerSegment = 1024;

    struct Segment {
        const std::uint8_t* bytes = nullptr; // its first match's, all of its matches in one block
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

    MatchLog(std::size_t groups, WorkingMemoryAllowance& memory)
        : groups_(groups), mostBytesPerMatch_(kMostBytesPerValue * (2 + 2 * groups)), memory_(&memory)
    {
    }

    bool isEmpty() const { return segments_.empty(); }
    const std::vector<Segment>& segments() const { return segments_; }
    qsizetype lastEnd() const { return previousEnd_; }
    qsizetype totalShift() const { return shift_; }

    // False, with the match not logged, when the memory for it is refused.
    [[nodiscard]] bool append(qsizetype start, qsizetype end, std::span<const GroupSpan> spans, qsizetype expansionSize)
    {
        if ((segments_.empty() || segments_.back().count == kMatchesPerSegment
             || std::size_t(blockEnd_ - at_) < mostBytesPerMatch_)
            && !startSegment())
            return false;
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
        return true;
    }

    void read(const Segment& segment, Matches& out) const
    {
        out.starts.resize(segment.count);
        out.ends.resize(segment.count);
        out.spans.resize(segment.count * groups_);
        const std::uint8_t* at = segment.bytes;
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

    // Appends the matches of a later part of the same text, found by a scan of its own; false, with
    // nothing appended, when the memory for the longer segment table is refused.
    [[nodiscard]] bool append(MatchLog&& later)
    {
        if (later.isEmpty())
            return true;
        if (!reserveSegments(segments_.size() + later.segments_.size()))
            return false;
        const std::size_t first = segments_.size();
        for (Segment segment : later.segments_) {
            segment.shift += shift_;
            segments_.push_back(segment);
        }
        // Its first match was written against the start of the text.
        segments_[first].previousEnd = previousEnd_;
        blocks_.insert(blocks_.end(), std::make_move_iterator(later.blocks_.begin()),
                       std::make_move_iterator(later.blocks_.end()));
        at_ = later.at_;
        blockEnd_ = later.blockEnd_;
        lastBlockBytes_ = later.lastBlockBytes_;
        previousEnd_ = later.previousEnd_;
        shift_ += later.shift_;
        later = MatchLog(groups_, *memory_);
        return true;
    }

private:
    static constexpr std::size_t kMostBytesPerValue = 10; // 64 bits, 7 a byte
    // Blocks double from the first size to the largest: a few matches take little memory, many
    // take few allocations and few turns at the shared allowance.
    static constexpr std::size_t kFirstBlockBytes = std::size_t(4) << 10;
    static constexpr std::size_t kLargestBlockBytes = std::size_t(1) << 20;

    // Starts a segment at the next match, in a new block when this one might not hold it.
    bool startSegment()
    {
        // Another piece of the same text was refused: this piece's log is of no use either.
        if (memory_->refused())
            return false;
        if (std::size_t(blockEnd_ - at_) < mostBytesPerMatch_ && !startBlock())
            return false;
        if (!reserveSegments(segments_.size() + 1))
            return false;
        segments_.push_back({at_, previousEnd_, shift_, 0, previousEnd_});
        return true;
    }

    bool startBlock()
    {
        const std::size_t size = std::max(
            blocks_.empty() ? kFirstBlockBytes : std::min(2 * lastBlockBytes_, kLargestBlockBytes), mostBytesPerMatch_);
        if (!memory_->take(qint64(size)))
            return false;
        blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
        at_ = blocks_.back().get();
        blockEnd_ = at_ + size;
        lastBlockBytes_ = size;
        return true;
    }

    bool reserveSegments(std::size_t count)
    {
        if (count <= segments_.capacity())
            return true;
        const std::size_t capacity = std::max({count, 2 * segments_.capacity(), std::size_t(16)});
        // The old table stays counted: both are held while it is copied.
        if (!memory_->take(qint64(capacity * sizeof(Segment))))
            return false;
        segments_.reserve(capacity);
        return true;
    }

    void write(quint64 value)
    {
        for (; value >= 0x80; value >>= 7)
            *at_++ = std::uint8_t(value | 0x80);
        *at_++ = std::uint8_t(value);
    }

    static quint64 read(const std::uint8_t*& at)
    {
        quint64 value = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t byte = *at++;
            value |= quint64(byte & 0x7f) << shift;
            if (!(byte & 0x80))
                return value;
        }
    }

    std::size_t groups_;
    std::size_t mostBytesPerMatch_;
    WorkingMemoryAllowance* memory_;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::uint8_t* at_ = nullptr; // where the next match goes, in the last block
    std::uint8_t* blockEnd_ = nullptr;
    std::size_t lastBlockBytes_ = 0;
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

std::optional<QString> replaceAllMatches(const UserRegex& regex, const QString& text,
                                         const ReplacementTemplate& replacement, RegexBudget* budget,
                                         UserRegex::Outcome* outcome, WorkingMemoryAllowance* memory)
{
    // Shared with the caller's text, so it is built beside it; without a match it stays shared.
    QString result = text;
    const UserRegex::Outcome finished = replaceAllMatchesInPlace(regex, result, replacement, budget, {}, nullptr, memory);
    if (outcome)
        *outcome = finished;
    if (finished != UserRegex::Outcome::finished)
        return std::nullopt;
    return result;
}

namespace {

// The matches of one scan and what they do to the text.
struct ScanLog {
    ScanLog(std::size_t groups, WorkingMemoryAllowance& memory) : log(groups, memory) {}

    MatchLog log;
    qsizetype growth = 0; // result size less text size
    // An expansion placed over its match must find its groups there.
    bool groupsOutsideMatches = false;
    bool overMemory = false; // the scan stopped: the log's memory was refused
};

// Logs the matches of a scan: of the whole scan without a lineLiteral, of each line that holds it
// within [from, to) with one; only those that start where `starts` says one may, with that. Stops,
// with the outcome finished, when the log's memory is refused.
UserRegex::Outcome logMatches(RegexScan& scan, QStringView text, qsizetype from, qsizetype to,
                              QStringView lineLiteral, MatchStarts starts, const ReplacementTemplate& replacement,
                              ScanLog& out)
{
    const std::span<const int32_t> usedGroups = replacement.usedGroups();
    std::vector<GroupSpan> spans(usedGroups.size());
    // False, with out.overMemory set when that is why, when the scan is to stop.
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
        if (!out.log.append(start, end, spans, expansionSize)) {
            out.overMemory = true;
            return false;
        }
        out.growth += expansionSize - (end - start);
        return true;
    };
    const auto stopped = [&] { return out.overMemory ? UserRegex::Outcome::finished : UserRegex::Outcome::failed; };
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
                return stopped();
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
        // A literal of one unit is looked for as a character, which is quicker.
        const QStringView rest = text.first(to);
        const qsizetype found = lineEnd + 1 >= to ? -1
                                : lineLiteral.size() == 1 ? rest.indexOf(lineLiteral.front(), lineEnd + 1)
                                                          : rest.indexOf(lineLiteral, lineEnd + 1);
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
                return stopped();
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
            allowance = &own.emplace(text.size(), OutputLimit(kOutputLimit));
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

UserRegex::Outcome outcomeOfPieces(bool everyPieceRan, std::span<const UserRegex::Outcome> outcomes)
{
    if (!everyPieceRan)
        return UserRegex::Outcome::cancelled;
    for (const UserRegex::Outcome outcome : outcomes) {
        if (outcome != UserRegex::Outcome::finished)
            return outcome;
    }
    return UserRegex::Outcome::finished;
}

UserRegex::Outcome replaceAllMatchesInPlace(const UserRegex& regex, QString& text,
                                            const ReplacementTemplate& replacement, RegexBudget* budget,
                                            QStringView lineLiteral, OutputGrowthAllowance* allowance,
                                            WorkingMemoryAllowance* memory)
{
    std::optional<WorkingMemoryAllowance> ownMemory;
    if (!memory)
        memory = &ownMemory.emplace();
    ScanLog scanned(replacement.usedGroups().size(), *memory);
    {
        RegexScan scan(regex, text, budget);
        if (const UserRegex::Outcome outcome = logMatches(scan, text, 0, text.size(), lineLiteral, nullptr, replacement, scanned);
            outcome != UserRegex::Outcome::finished || scanned.overMemory)
            return outcome;
    }
    return applyLog(text, scanned, replacement, allowance);
}

UserRegex::Outcome replaceAllMatchesInPieces(const UserRegex& regex, QString& text,
                                             const ReplacementTemplate& replacement, RegexBudget& budget,
                                             std::span<const qsizetype> cuts, QThreadPool& pool,
                                             QStringView lineLiteral, MatchStarts starts,
                                             OutputGrowthAllowance* allowance, WorkingMemoryAllowance* memory)
{
    std::optional<WorkingMemoryAllowance> ownMemory;
    if (!memory)
        memory = &ownMemory.emplace();
    const QStringView whole(text);
    const auto count = qsizetype(cuts.size()) + 1;
    std::vector<ScanLog> pieces;
    pieces.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        pieces.emplace_back(replacement.usedGroups().size(), *memory);
    std::vector<UserRegex::Outcome> outcomes(std::size_t(count), UserRegex::Outcome::finished);
    const bool finished = runInParallel(pool, count, [&](qsizetype i) {
        const qsizetype from = i > 0 ? cuts[i - 1] : 0;
        const qsizetype to = i < count - 1 ? cuts[i] : whole.size();
        RegexScan scan(regex, whole, from, to, &budget);
        outcomes[i] = logMatches(scan, whole, from, to, lineLiteral, starts, replacement, pieces[i]);
    }, [&budget] { return budget.isCancelled(); });
    if (const UserRegex::Outcome outcome = outcomeOfPieces(finished, outcomes); outcome != UserRegex::Outcome::finished)
        return outcome;
    if (memory->refused())
        return UserRegex::Outcome::finished;
    ScanLog& all = pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        if (!all.log.append(std::move(pieces[i].log)))
            return UserRegex::Outcome::finished;
        all.growth += pieces[i].growth;
        all.groupsOutsideMatches = all.groupsOutsideMatches || pieces[i].groupsOutsideMatches;
    }
    return applyLog(text, all, replacement, allowance);
}

} // namespace quillery
