#include "actions/lines/TextActionReorderLines.h"

#include "base/Environment.h"
#include "base/LargeBuffers.h"
#include "base/Logging.h"
#include "base/ParallelWork.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/Graphemes.h"
#include "text/LinePieces.h"
#include "text/Lines.h"

#include <unicode/coll.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <numeric>
#include <optional>
#include <random>

namespace quillery {

namespace {

// Whether the records that ordering the lines of text sets aside fit the working memory: each
// line's view and place in the order, and to sort alphabetically its sort key (some three bytes a
// unit, and a few for the line) with its address and the entries that the sort and its merges move.
bool orderFitsWorkingMemory(ReorderLinesType type, QStringView text, QThreadPool& pool)
{
    // The line feeds counted in equal parts of the text at once.
    const qsizetype parts = parallelPieceCount(pool, text.size());
    std::vector<qint64> feeds(std::size_t(parts), 0);
    runInParallel(pool, parts, [&](qsizetype part) {
        const qsizetype begin = text.size() * part / parts;
        feeds[std::size_t(part)] = lineCount(text.sliced(begin, text.size() * (part + 1) / parts - begin)) - 1;
    });
    const qint64 lines = std::accumulate(feeds.begin(), feeds.end(), qint64(1));
    if (type == ReorderLinesType::alphabetical)
        return fitsWorkingMemory(lines, 96, 3 * qint64(text.size()));
    return fitsWorkingMemory(lines, 40);
}

// The lines of a text being reordered. They start as views into the text; once nothing needs the
// text itself, compact() may keep them as UTF-8 instead and let the text go: for mostly-ASCII text
// that is half the memory, so that the reordered output is made beside the lines without the text
// being held twice.
class ReorderedLines {
public:
    explicit ReorderedLines(QString&& text) : text_(std::move(text)), units_(text_.size())
    {
        reserveLarge(starts_, lineCount(text_) + 1);
        const QStringView whole(text_);
        forEachLine(whole, [&](QStringView line) { starts_.push_back(line.data() - whole.data()); });
        starts_.push_back(units_ + 1);
    }

    std::size_t count() const { return starts_.size() - 1; }
    qsizetype units() const { return units_; }
    // The units or bytes that lines [begin, end) take with their line feeds: at least their units.
    qsizetype span(std::size_t begin, std::size_t end) const { return starts_[end] - starts_[begin]; }

    // Line i; scratch holds it where the lines are kept as UTF-8.
    QStringView line(std::size_t i, std::u16string& scratch) const
    {
        if (bytes_.isNull())
            return QStringView(text_).sliced(starts_[i], starts_[i + 1] - 1 - starts_[i]);
        const QByteArrayView bytes = utf8Line(i);
        scratch.resize(std::size_t(bytes.size()));
        const char16_t* const end = decodeUtf8Strictly(bytes, ByteOrderMark::keep, scratch.data());
        return QStringView(scratch.data(), end);
    }

    // Keeps the lines as UTF-8 where that takes less memory and the text is held here alone (and has
    // no lone surrogate, which UTF-8 cannot hold). Parts of whole lines are measured and encoded on
    // the pool's threads.
    void compact(QThreadPool& pool)
    {
        if (!bytes_.isNull() || !text_.isDetached())
            return;
        const std::size_t lines = count();
        const std::size_t parts = std::clamp<std::size_t>(std::size_t(parallelPieceCount(pool, units_)), 1, std::max<std::size_t>(lines, 1));
        // Part p holds lines [firstLine[p], firstLine[p + 1]) with their line feeds.
        std::vector<std::size_t> firstLine(parts + 1, lines);
        std::vector<QStringView> spans(parts);
        for (std::size_t p = 0; p < parts; ++p)
            firstLine[p] = std::size_t(std::lower_bound(starts_.begin(), starts_.end() - 1, units_ * qsizetype(p) / qsizetype(parts)) - starts_.begin());
        for (std::size_t p = 0; p < parts; ++p) {
            const qsizetype begin = std::min(starts_[firstLine[p]], units_);
            spans[p] = QStringView(text_).sliced(begin, std::min(starts_[firstLine[p + 1]], units_) - begin);
        }
        // The lines' UTF-16 lengths, which the joining asks for once each, in the output's order.
        reserveLarge(lineUnits_, qsizetype(lines));
        lineUnits_.resize(lines);
        std::vector<qsizetype> offsets(parts + 1, 0);
        std::atomic<bool> loneSurrogate = false;
        runInParallel(pool, qsizetype(parts), [&](qsizetype p) {
            for (std::size_t i = firstLine[std::size_t(p)]; i < firstLine[std::size_t(p) + 1]; ++i)
                lineUnits_[i] = starts_[i + 1] - 1 - starts_[i];
            const std::optional<qsizetype> size = utf8Length(spans[std::size_t(p)]);
            if (size)
                offsets[std::size_t(p) + 1] = *size;
            else
                loneSurrogate.store(true, std::memory_order_relaxed);
        });
        std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
        if (loneSurrogate.load(std::memory_order_relaxed) || offsets.back() >= units_ * qsizetype(sizeof(QChar))) {
            lineUnits_ = {};
            return;
        }
        QByteArray bytes(offsets.back(), Qt::Uninitialized);
        char* const data = bytes.data();
        adviseHugePages(data, std::size_t(bytes.size()));
        runInParallel(pool, qsizetype(parts), [&](qsizetype p) {
            const qsizetype begin = offsets[std::size_t(p)];
            [[maybe_unused]] const char* const end = encodeUtf8(spans[std::size_t(p)], data + begin, LoneSurrogate::questionMark);
            Q_ASSERT(end == data + offsets[std::size_t(p) + 1]);
            // Each line after the first starts one byte past the line feed that ends the line before.
            const char* at = data + begin;
            for (std::size_t i = firstLine[std::size_t(p)]; i < firstLine[std::size_t(p) + 1]; ++i) {
                if (i > firstLine[std::size_t(p)])
                    at = static_cast<const char*>(std::memchr(at, '\n', std::size_t(data + offsets[std::size_t(p) + 1] - at))) + 1;
                starts_[i] = at - data;
            }
        });
        starts_.back() = bytes.size() + 1;
        spare_ = std::move(text_);
        text_ = QString();
        bytes_ = std::move(bytes);
    }

    // The lines in order, joined with "\n", written in parallel pieces of the order straight into
    // the output. Once it has been called, the lines are gone.
    QString joined(const std::vector<std::size_t>& order, QThreadPool& pool)
    {
        const std::size_t count = order.size();
        const std::size_t pieces = std::clamp<std::size_t>(std::size_t(parallelPieceCount(pool, units_)), 1, std::max<std::size_t>(count, 1));
        const auto firstOf = [&](std::size_t piece) { return count * piece / pieces; };
        // Where each piece's lines start in the output, with the line feed before each but the first.
        std::vector<qsizetype> offsets(pieces + 1, 0);
        // The lines are visited in the order's sequence, which for a shuffle or a sort is all over
        // memory: what a line later is asked for ahead, so that its memory is on its way by then.
        constexpr std::size_t kAhead = 16;
        runInParallel(pool, qsizetype(pieces), [&](qsizetype piece) {
            qsizetype units = 0;
            const std::size_t end = firstOf(std::size_t(piece) + 1);
            for (std::size_t k = firstOf(std::size_t(piece)); k < end; ++k) {
                if (k + kAhead < end)
                    __builtin_prefetch(bytes_.isNull() ? &starts_[order[k + kAhead]] : &lineUnits_[order[k + kAhead]]);
                units += lineUnits(order[k]) + (k > 0 ? 1 : 0);
            }
            offsets[std::size_t(piece) + 1] = units;
        });
        std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
        Q_ASSERT(offsets.back() == units_);
        // Compacted lines no longer need the text's storage, which then takes the output.
        QString result = spare_.size() == offsets.back() && spare_.isDetached() ? std::move(spare_) : QString();
        if (result.isNull()) {
            result = QString(offsets.back(), Qt::Uninitialized);
            adviseHugePages(result.data(), std::size_t(result.size()) * sizeof(QChar));
        }
        char16_t* const out = reinterpret_cast<char16_t*>(result.data());
        runInParallel(pool, qsizetype(pieces), [&](qsizetype piece) {
            char16_t* at = out + offsets[std::size_t(piece)];
            const char16_t* const limit = out + offsets[std::size_t(piece) + 1];
            std::u16string scratch;
            const std::size_t end = firstOf(std::size_t(piece) + 1);
            for (std::size_t k = firstOf(std::size_t(piece)); k < end; ++k) {
                if (k + 2 * kAhead < end)
                    __builtin_prefetch(&starts_[order[k + 2 * kAhead]]);
                if (k + kAhead < end)
                    prefetchLine(order[k + kAhead]);
                if (k > 0)
                    *at++ = u'\n';
                at = writeLine(order[k], at, limit, scratch);
            }
            Q_ASSERT(at == limit);
        });
        text_ = QString();
        spare_ = QString();
        bytes_ = QByteArray();
        lineUnits_ = {};
        return result;
    }

    // Lets the text's storage go once compacted, where it would otherwise wait for the output.
    void releaseSpare() { spare_ = QString(); }

private:
    // Asks for the start of line i ahead of its use.
    void prefetchLine(std::size_t i) const
    {
        __builtin_prefetch(bytes_.isNull() ? static_cast<const void*>(text_.constData() + starts_[i])
                                           : static_cast<const void*>(bytes_.constData() + starts_[i]));
    }

    QByteArrayView utf8Line(std::size_t i) const
    {
        return QByteArrayView(bytes_).sliced(starts_[i], starts_[i + 1] - 1 - starts_[i]);
    }

    // The UTF-16 length of line i.
    qsizetype lineUnits(std::size_t i) const
    {
        return bytes_.isNull() ? starts_[i + 1] - 1 - starts_[i] : lineUnits_[i];
    }

    // Writes line i at out, never past limit; where it ends. Decoding asks for room for a unit per
    // byte, which only lines short of the limit go without, through scratch.
    char16_t* writeLine(std::size_t i, char16_t* out, const char16_t* limit, std::u16string& scratch) const
    {
        if (!bytes_.isNull() && limit - out >= utf8Line(i).size())
            return decodeUtf8Strictly(utf8Line(i), ByteOrderMark::keep, out);
        const QStringView decoded = line(i, scratch);
        return std::copy_n(decoded.utf16(), decoded.size(), out);
    }

    QString text_;
    QString spare_;    // the text's storage once compacted, kept for the output
    QByteArray bytes_; // the lines as UTF-8 once compacted
    qsizetype units_;
    std::vector<qsizetype> starts_; // where each line starts in text_ or bytes_, then one past the end
    std::vector<qsizetype> lineUnits_; // each line's UTF-16 length once compacted
};

std::unique_ptr<icu::Collator> makeCollator(const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    // Case and width are tertiary differences: they decide only between otherwise equal lines.
    collator->setStrength(icu::Collator::TERTIARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return U_SUCCESS(status) ? std::move(collator) : nullptr;
}

// Bytes appended at the end of a growing buffer, without zero-filling the room asked for first:
// a sort key is written into room for its longest form and then takes only what it needs.
class ByteArena {
public:
    // Sets aside room for about `bytes`; what is never written is never touched.
    void reserve(std::size_t bytes) { room(bytes); }

    // Room for at least `bytes` more bytes past the end, valid until the next call.
    std::uint8_t* room(std::size_t bytes)
    {
        if (capacity_ - size_ < bytes) {
            const std::size_t capacity = std::max(size_ + bytes, capacity_ + capacity_ / 2);
            auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            adviseHugePages(grown.get(), capacity);
            std::copy_n(data_.get(), size_, grown.get());
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        return data_.get() + size_;
    }
    void commit(std::size_t bytes) { size_ += bytes; }
    std::size_t size() const { return size_; }
    const std::uint8_t* data() const { return data_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The collation keys of all lines. Keys compare byte by byte, level by level, so one key per line
// replaces a collator call per comparison. They are made in parallel pieces of lines on the run's
// pool, each piece with its own collator and its own buffer.
class SortKeys {
public:
    SortKeys(const icu::Collator& collator, const ReorderedLines& lines, QThreadPool& pool) : keys_(lines.count())
    {
        const std::size_t count = lines.count();
        std::size_t pieces = std::clamp<std::size_t>(std::size_t(parallelPieceCount(pool, lines.units())), 1, std::max<std::size_t>(count, 1));
        std::vector<std::unique_ptr<icu::Collator>> clones(pieces);
        for (std::size_t piece = 1; piece < pieces; ++piece) {
            clones[piece].reset(collator.clone());
            if (!clones[piece])
                pieces = 1; // a collator is not shared between threads
        }
        buffers_.resize(pieces);
        runInParallel(pool, qsizetype(pieces), [&](qsizetype piece) {
            makeKeys(piece == 0 ? collator : *clones[std::size_t(piece)], lines, count * std::size_t(piece) / pieces,
                     count * std::size_t(piece + 1) / pieces, buffers_[std::size_t(piece)]);
        });
    }

    // The key of a line, ending in a zero byte that no other byte of a key is.
    const std::uint8_t* key(std::size_t line) const { return keys_[line]; }

    // The first eight bytes of the key as one big-endian number, zero-padded after the key's end:
    // comparing these numbers compares the keys' beginnings without touching the buffers.
    std::uint64_t prefix(std::size_t line) const
    {
        const std::uint8_t* bytes = keys_[line];
        std::uint64_t value = 0;
        bool ended = false;
        for (std::size_t i = 0; i < 8; ++i) {
            ended = ended || bytes[i] == 0; // nothing past the key's end is read
            value = (value << 8) | (ended ? 0 : bytes[i]);
        }
        return value;
    }

private:
    void makeKeys(const icu::Collator& collator, const ReorderedLines& lines, std::size_t begin, std::size_t end, ByteArena& buffer)
    {
        std::vector<std::size_t> offsets;
        offsets.reserve(end - begin);
        // The room asked for each key, so that the buffer never has to move.
        buffer.reserve(3 * std::size_t(lines.span(begin, end)) + 16 * (end - begin));
        std::u16string scratch;
        for (std::size_t line = begin; line < end; ++line) {
            const QStringView text = lines.line(line, scratch);
            const auto units = int32_t(std::min<qsizetype>(text.size(), INT32_MAX));
            const auto* source = reinterpret_cast<const UChar*>(text.utf16());
            const std::size_t room = std::min<std::size_t>(std::size_t(units) * 3 + 16, INT32_MAX);
            int32_t length = collator.getSortKey(source, units, buffer.room(room), int32_t(room));
            if (std::size_t(length) > room)
                length = collator.getSortKey(source, units, buffer.room(std::size_t(length)), length);
            offsets.push_back(buffer.size());
            buffer.commit(std::size_t(length));
        }
        // The buffer no longer moves: the offsets become addresses.
        for (std::size_t line = begin; line < end; ++line)
            keys_[line] = buffer.data() + offsets[line - begin];
    }

    std::vector<const std::uint8_t*> keys_;
    std::vector<ByteArena> buffers_;
};

// A line in the sorting: the start of its key beside its index.
struct SortEntry {
    std::uint64_t prefix;
    std::size_t line;
};

// Orders entries by their keys, equal keys by their lines' input order, which makes the order total
// and any sort of it stable.
struct KeyOrder {
    const SortKeys& keys;

    bool operator()(const SortEntry& a, const SortEntry& b) const
    {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        // Equal prefixes with a zero byte at their end hold both keys' ends: the keys are equal.
        if ((a.prefix & 0xff) != 0) {
            const int byBytes = std::strcmp(reinterpret_cast<const char*>(keys.key(a.line) + 8),
                                            reinterpret_cast<const char*>(keys.key(b.line) + 8));
            if (byBytes != 0)
                return byBytes < 0;
        }
        return a.line < b.line;
    }
};

// The entries sorted: pieces sorted in parallel, then merged pairwise, the merges of a round in
// parallel.
void sortInParallel(std::vector<SortEntry>& entries, const KeyOrder& order, QThreadPool& pool, qsizetype pieces)
{
    const std::size_t count = entries.size();
    pieces = std::clamp<qsizetype>(pieces, 1, qsizetype(std::max<std::size_t>(count, 1)));
    std::vector<std::size_t> bounds(std::size_t(pieces) + 1);
    for (std::size_t piece = 0; piece < bounds.size(); ++piece)
        bounds[piece] = count * piece / std::size_t(pieces);
    runInParallel(pool, pieces, [&](qsizetype piece) {
        std::sort(entries.begin() + qsizetype(bounds[std::size_t(piece)]), entries.begin() + qsizetype(bounds[std::size_t(piece) + 1]), order);
    });
    if (pieces == 1)
        return;
    std::vector<SortEntry> merged;
    reserveLarge(merged, qsizetype(count));
    merged.resize(count);
    while (bounds.size() > 2) {
        const std::size_t runs = bounds.size() - 1;
        runInParallel(pool, qsizetype((runs + 1) / 2), [&](qsizetype pair) {
            const std::size_t first = 2 * std::size_t(pair);
            const auto at = [&](std::size_t run) { return entries.begin() + qsizetype(bounds[std::min(run, runs)]); };
            std::merge(at(first), at(first + 1), at(first + 1), at(first + 2), merged.begin() + (at(first) - entries.begin()), order);
        });
        entries.swap(merged);
        std::vector<std::size_t> next;
        for (std::size_t run = 0; run < runs; run += 2)
            next.push_back(bounds[run]);
        next.push_back(count);
        bounds = std::move(next);
    }
}

// The lines' order by their collation keys; nothing without a collator for the locale.
std::optional<std::vector<std::size_t>> alphabeticalOrder(const ReorderedLines& lines, const Environment& environment, QThreadPool& pool)
{
    const std::unique_ptr<icu::Collator> collator = makeCollator(environment.collationLocale());
    if (!collator)
        return std::nullopt;
    const SortKeys keys(*collator, lines, pool);
    std::vector<SortEntry> entries;
    reserveLarge(entries, qsizetype(lines.count()));
    entries.resize(lines.count());
    for (std::size_t line = 0; line < lines.count(); ++line)
        entries[line] = {keys.prefix(line), line};
    sortInParallel(entries, KeyOrder{keys}, pool, parallelPieceCount(pool, lines.units()));
    std::vector<std::size_t> order(entries.size());
    std::transform(entries.begin(), entries.end(), order.begin(), [](const SortEntry& entry) { return entry.line; });
    return order;
}

// The lines' order by their number of characters, shortest first, equal lengths in input order.
// The counts are made in parallel chunks of lines.
std::vector<std::size_t> lengthOrder(const ReorderedLines& lines, QThreadPool& pool)
{
    const std::size_t count = lines.count();
    std::vector<qsizetype> lengths(count);
    const qsizetype chunks = std::max<qsizetype>(1, std::min(qsizetype(count) / 1024, parallelPieceCount(pool, qsizetype(count) * 64)));
    runInParallel(pool, chunks, [&](qsizetype chunk) {
        std::u16string unused;
        for (std::size_t i = count * chunk / chunks; i < count * (chunk + 1) / chunks; ++i)
            lengths[i] = graphemeCount(lines.line(i, unused));
    });
    std::vector<std::size_t> order(count);
    const qsizetype longest = count == 0 ? 0 : *std::max_element(lengths.begin(), lengths.end());
    if (std::size_t(longest) > 4 * count + 1024) {
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
        return order;
    }
    // A counting sort: where the lines of each length go, then each line to its place, in input order.
    std::vector<std::size_t> placeOf(std::size_t(longest) + 2, 0);
    for (const qsizetype length : lengths)
        ++placeOf[std::size_t(length) + 1];
    std::partial_sum(placeOf.begin(), placeOf.end(), placeOf.begin());
    for (std::size_t i = 0; i < count; ++i)
        order[placeOf[std::size_t(lengths[i])]++] = i;
    return order;
}

// The lines in reverse order, made in the text's own storage: the whole text reversed unit by unit,
// then each line reversed back, which also puts surrogate pairs and a "\r" before its "\n" back in
// place. Both passes run in parallel pieces.
QString reversedLines(QString&& text, QThreadPool& pool)
{
    const qsizetype size = text.size();
    char16_t* const data = reinterpret_cast<char16_t*>(text.data());
    const qsizetype half = size / 2;
    const qsizetype pieces = parallelPieceCount(pool, size);
    runInParallel(pool, pieces, [&](qsizetype piece) {
        for (qsizetype i = half * piece / pieces; i < half * (piece + 1) / pieces; ++i)
            std::swap(data[i], data[size - 1 - i]);
    });
    const std::vector<QStringView> linePieces = cutAtLineFeeds(QStringView(data, size), pieces);
    runInParallel(pool, qsizetype(linePieces.size()), [&](qsizetype piece) {
        forEachLine(linePieces[std::size_t(piece)], [&](QStringView line) {
            char16_t* const begin = data + (line.utf16() - data);
            std::reverse(begin, begin + line.size());
        });
    });
    return std::move(text);
}

std::vector<std::size_t> shuffledOrder(std::size_t count, const Environment& environment)
{
    std::vector<std::size_t> indices;
    reserveLarge(indices, qsizetype(count));
    indices.resize(count);
    std::iota(indices.begin(), indices.end(), std::size_t(0));
    // Fisher–Yates; the distribution maps each draw to its range without bias.
    std::mt19937_64 generator(environment.random->next());
    for (std::size_t i = indices.size(); i > 1; --i) {
        const std::size_t j = std::uniform_int_distribution<std::size_t>(0, i - 1)(generator);
        std::swap(indices[i - 1], indices[j]);
    }
    return indices;
}

} // namespace

TextActionReorderLines::TextActionReorderLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionReorderLines::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

QString TextActionReorderLines::transformTaking(QString&& text, const RunContext& context)
{
    const ReorderLinesType type = options().reorderType;
    if (type == ReorderLinesType::original) {
        qCDebug(lcEngine) << "original";
        return std::move(text);
    }
    QThreadPool& pool = threadPool(context);
    if (!orderFitsWorkingMemory(type, text, pool))
        return context.reachedLimit(StepLimit::workingMemory, text);
    if (type == ReorderLinesType::reverse)
        return reversedLines(std::move(text), pool);
    ReorderedLines lines(std::move(text));
    std::vector<std::size_t> order;
    switch (type) {
    case ReorderLinesType::original:
    case ReorderLinesType::reverse:
        break;
    case ReorderLinesType::alphabetical: {
        // The keys are made from the compacted lines, so that they and the text are never held at once.
        lines.compact(pool);
        lines.releaseSpare();
        std::optional<std::vector<std::size_t>> sorted = alphabeticalOrder(lines, context.environment(), pool);
        if (!sorted) {
            qCDebug(lcEngine) << "Sort Lines: no collator for the locale; the lines keep their order";
            sorted.emplace(lines.count());
            std::iota(sorted->begin(), sorted->end(), std::size_t(0));
        }
        order = std::move(*sorted);
        break;
    }
    case ReorderLinesType::random:
        order = shuffledOrder(lines.count(), context.environment());
        break;
    case ReorderLinesType::length:
        order = lengthOrder(lines, pool);
        break;
    }
    lines.compact(pool);
    return lines.joined(order, pool);
}

} // namespace quillery
