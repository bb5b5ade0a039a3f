#include "actions/lines/TextActionReorderLines.h"

#include "base/Environment.h"
#include "base/LargeBuffers.h"
#include "base/Logging.h"
#include "base/ParallelWork.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/Graphemes.h"
#include "text/Lines.h"
#include "text/OutputLimit.h"

#include <unicode/coll.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <numeric>
#include <optional>
#include <system_error>
#include <random>
#include <thread>

namespace quillery {

namespace {

// Whether the records that ordering the lines of text sets aside fit the working memory: each
// line's view and place in the order, and to sort alphabetically its sort key (some three bytes a
// unit, and a few for the line) with its offset, length and chunk.
bool orderFitsWorkingMemory(ReorderLinesType type, QStringView text)
{
    const qint64 lines = lineCount(text);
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
        starts_.reserve(std::size_t(lineCount(text_)) + 1);
        const QStringView whole(text_);
        forEachLine(whole, [&](QStringView line) { starts_.push_back(line.data() - whole.data()); });
        starts_.push_back(units_ + 1);
    }

    std::size_t count() const { return starts_.size() - 1; }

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
    // no lone surrogate, which UTF-8 cannot hold).
    void compact()
    {
        if (!bytes_.isNull() || !text_.isDetached())
            return;
        const std::optional<qsizetype> size = utf8Length(text_);
        if (!size || *size >= units_ * qsizetype(sizeof(QChar)))
            return;
        QByteArray bytes(*size, Qt::Uninitialized);
        [[maybe_unused]] const char* const end = encodeUtf8(text_, bytes.data(), LoneSurrogate::questionMark);
        Q_ASSERT(end == bytes.constData() + bytes.size());
        text_ = QString();
        bytes_ = std::move(bytes);
        // Line i + 1 starts one byte past the line feed that ends line i.
        qsizetype line = 1;
        for (const char* at = bytes_.constData(); (at = static_cast<const char*>(std::memchr(at, '\n', bytes_.constData() + bytes_.size() - at))); ++at)
            starts_[std::size_t(line++)] = at + 1 - bytes_.constData();
        starts_.back() = bytes_.size() + 1;
    }

    // The lines in order, joined with "\n". Once it has been called, the lines are gone.
    template <typename Order>
    QString joined(const Order& order)
    {
        if (bytes_.isNull()) {
            LineJoiner result(units_);
            std::u16string unused;
            for (const auto i : order)
                result.append(line(std::size_t(i), unused));
            return result.take();
        }
        // Decoded straight into the output where it has the room that decoding asks for (a unit
        // for each byte), through scratch near its end.
        QString result(units_, Qt::Uninitialized);
        adviseHugePages(result.data(), std::size_t(result.size()) * sizeof(QChar));
        char16_t* const out = reinterpret_cast<char16_t*>(result.data());
        qsizetype at = 0;
        std::u16string scratch;
        bool first = true;
        for (const auto i : order) {
            if (!first)
                out[at++] = u'\n';
            first = false;
            const QByteArrayView bytes = utf8Line(std::size_t(i));
            if (units_ - at >= bytes.size()) {
                at = decodeUtf8Strictly(bytes, ByteOrderMark::keep, out + at) - out;
            } else {
                const QStringView decoded = line(std::size_t(i), scratch);
                at = std::copy_n(decoded.utf16(), decoded.size(), out + at) - out;
            }
        }
        Q_ASSERT(at == units_);
        bytes_ = QByteArray();
        return result;
    }

private:
    QByteArrayView utf8Line(std::size_t i) const
    {
        return QByteArrayView(bytes_).sliced(starts_[i], starts_[i + 1] - 1 - starts_[i]);
    }

    QString text_;
    QByteArray bytes_; // the lines as UTF-8 once compacted
    qsizetype units_;
    std::vector<qsizetype> starts_; // where each line starts in text_ or bytes_, then one past the end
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

// The collation keys of all lines. Keys compare byte by byte, level by level, so one key per line
// replaces a collator call per comparison. They are made in parallel chunks, each chunk with its
// own collator and its own buffer.
class SortKeys {
public:
    SortKeys(const icu::Collator& collator, const ReorderedLines& lines) : lines_(lines)
    {
        constexpr std::size_t kLinesPerThread = std::size_t(1) << 15;
        const std::size_t maxThreads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        chunks_.resize(std::clamp<std::size_t>(lines.count() / kLinesPerThread, 1, maxThreads));
        for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk)
            chunks_[chunk].begin = lines.count() * chunk / chunks_.size();
        std::vector<std::unique_ptr<icu::Collator>> clones(chunks_.size());
        std::vector<std::thread> workers;
        for (std::size_t chunk = 1; chunk < chunks_.size(); ++chunk) {
            clones[chunk].reset(collator.clone());
            if (!clones[chunk])
                continue;
            try {
                workers.emplace_back([this, &clones, chunk] { makeKeys(*clones[chunk], chunk); });
            } catch (const std::system_error&) {
                clones[chunk].reset();
            }
        }
        // This thread takes the first chunk and any chunk that found no thread of its own.
        for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
            if (chunk == 0 || !clones[chunk])
                makeKeys(collator, chunk);
        }
        for (std::thread& worker : workers)
            worker.join();
    }

    // The key of a line with its terminating zero byte, which no other byte of a key is.
    const std::uint8_t* key(std::size_t line) const
    {
        const Chunk& chunk = chunkOf(line);
        return chunk.keys.data() + chunk.offsets[line - chunk.begin];
    }
    std::size_t length(std::size_t line) const
    {
        const Chunk& chunk = chunkOf(line);
        return chunk.offsets[line - chunk.begin + 1] - chunk.offsets[line - chunk.begin];
    }

    // The first eight bytes of the key as one big-endian number, zero-padded: comparing these
    // numbers compares the keys' beginnings without touching the buffers.
    std::uint64_t prefix(std::size_t line) const
    {
        const std::uint8_t* bytes = key(line);
        std::uint64_t value = 0;
        const std::size_t n = std::min<std::size_t>(8, length(line));
        for (std::size_t i = 0; i < 8; ++i)
            value = (value << 8) | (i < n ? bytes[i] : 0);
        return value;
    }

private:
    struct Chunk {
        std::size_t begin = 0; // its first line
        std::vector<std::uint8_t> keys;
        std::vector<std::size_t> offsets; // where each line's key starts in keys, then their end
    };

    const Chunk& chunkOf(std::size_t line) const
    {
        std::size_t chunk = chunks_.size() - 1;
        while (chunks_[chunk].begin > line)
            --chunk;
        return chunks_[chunk];
    }

    void makeKeys(const icu::Collator& collator, std::size_t index)
    {
        Chunk& chunk = chunks_[index];
        const std::size_t end = index + 1 < chunks_.size() ? chunks_[index + 1].begin : lines_.count();
        std::vector<std::uint8_t>& buffer = chunk.keys;
        chunk.offsets.reserve(end - chunk.begin + 1);
        std::u16string scratch;
        for (std::size_t line = chunk.begin; line < end; ++line) {
            const QStringView text = lines_.line(line, scratch);
            const auto units = int32_t(std::min<qsizetype>(text.size(), INT32_MAX));
            const auto* source = reinterpret_cast<const UChar*>(text.utf16());
            const std::size_t offset = buffer.size();
            std::size_t room = std::size_t(units) * 3 + 16;
            buffer.resize(offset + room);
            int32_t length = collator.getSortKey(source, units, buffer.data() + offset, int32_t(std::min<std::size_t>(room, INT32_MAX)));
            if (std::size_t(length) > room) {
                buffer.resize(offset + std::size_t(length));
                length = collator.getSortKey(source, units, buffer.data() + offset, length);
            }
            buffer.resize(offset + std::size_t(length));
            chunk.offsets.push_back(offset);
        }
        chunk.offsets.push_back(buffer.size());
    }

    const ReorderedLines& lines_;
    std::vector<Chunk> chunks_;
};

// The lines' order by their collation keys; nothing without a collator for the locale.
std::optional<std::vector<std::size_t>> alphabeticalOrder(const ReorderedLines& lines, const Environment& environment)
{
    const std::unique_ptr<icu::Collator> collator = makeCollator(environment.locale);
    if (!collator)
        return std::nullopt;
    const SortKeys keys(*collator, lines);

    struct Entry {
        std::uint64_t prefix;
        std::size_t line;
    };
    std::vector<Entry> order(lines.count());
    for (std::size_t line = 0; line < lines.count(); ++line)
        order[line] = {keys.prefix(line), line};
    // Equal keys fall back to the input order, which makes the sort stable.
    std::sort(order.begin(), order.end(), [&](const Entry& a, const Entry& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const std::size_t shorter = std::min(keys.length(a.line), keys.length(b.line));
        if (shorter > 8) {
            if (const int byBytes = std::memcmp(keys.key(a.line) + 8, keys.key(b.line) + 8, shorter - 8))
                return byBytes < 0;
        }
        return a.line < b.line;
    });
    std::vector<std::size_t> indices(order.size());
    std::transform(order.begin(), order.end(), indices.begin(), [](const Entry& entry) { return entry.line; });
    return indices;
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

std::vector<std::size_t> shuffledOrder(std::size_t count, const Environment& environment)
{
    std::vector<std::size_t> indices(count);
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
    if (!orderFitsWorkingMemory(type, text))
        return unchangedOverWorkingMemory(text, "Sort Lines");
    ReorderedLines lines(std::move(text));
    std::vector<std::size_t> order;
    switch (type) {
    case ReorderLinesType::original:
        break;
    case ReorderLinesType::reverse:
        order.resize(lines.count());
        std::iota(order.rbegin(), order.rend(), std::size_t(0));
        break;
    case ReorderLinesType::alphabetical: {
        // The keys are made from the compacted lines, so that they and the text are never held at once.
        lines.compact();
        std::optional<std::vector<std::size_t>> sorted = alphabeticalOrder(lines, context.environment());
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
        order = lengthOrder(lines, threadPool(context));
        break;
    }
    lines.compact();
    return lines.joined(order);
}

} // namespace quillery
