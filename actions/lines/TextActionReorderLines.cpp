#include "actions/lines/TextActionReorderLines.h"

#include "base/Environment.h"
#include "base/Logging.h"
#include "engine/RunContext.h"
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

std::vector<QStringView> linesOf(QStringView text)
{
    std::vector<QStringView> lines;
    lines.reserve(std::size_t(lineCount(text)));
    forEachLine(text, [&](QStringView line) { lines.push_back(line); });
    return lines;
}

template <typename Order>
QString joined(const std::vector<QStringView>& lines, const Order& order, qsizetype size)
{
    LineJoiner result(size);
    for (const auto index : order)
        result.append(lines[std::size_t(index)]);
    return result.take();
}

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
    SortKeys(const icu::Collator& collator, const std::vector<QStringView>& lines)
        : lines_(lines), offsets_(lines.size()), lengths_(lines.size()), chunkOf_(lines.size())
    {
        constexpr std::size_t kLinesPerThread = std::size_t(1) << 15;
        const std::size_t maxThreads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        chunks_ = std::clamp<std::size_t>(lines.size() / kLinesPerThread, 1, maxThreads);
        buffers_.resize(chunks_);
        std::vector<std::unique_ptr<icu::Collator>> clones(chunks_);
        std::vector<std::thread> workers;
        for (std::size_t chunk = 1; chunk < chunks_; ++chunk) {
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
        for (std::size_t chunk = 0; chunk < chunks_; ++chunk) {
            if (chunk == 0 || !clones[chunk])
                makeKeys(collator, chunk);
        }
        for (std::thread& worker : workers)
            worker.join();
    }

    // The key of a line with its terminating zero byte, which no other byte of a key is.
    const std::uint8_t* key(std::size_t line) const { return buffers_[chunkOf_[line]].data() + offsets_[line]; }
    std::size_t length(std::size_t line) const { return lengths_[line]; }

    // The first eight bytes of the key as one big-endian number, zero-padded: comparing these
    // numbers compares the keys' beginnings without touching the buffers.
    std::uint64_t prefix(std::size_t line) const
    {
        const std::uint8_t* bytes = key(line);
        std::uint64_t value = 0;
        const std::size_t n = std::min<std::size_t>(8, lengths_[line]);
        for (std::size_t i = 0; i < 8; ++i)
            value = (value << 8) | (i < n ? bytes[i] : 0);
        return value;
    }

private:
    void makeKeys(const icu::Collator& collator, std::size_t chunk)
    {
        const std::size_t begin = lines_.size() * chunk / chunks_;
        const std::size_t end = lines_.size() * (chunk + 1) / chunks_;
        std::vector<std::uint8_t>& buffer = buffers_[chunk];
        for (std::size_t line = begin; line < end; ++line) {
            const QStringView text = lines_[line];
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
            offsets_[line] = offset;
            lengths_[line] = std::size_t(length);
            chunkOf_[line] = chunk;
        }
    }

    const std::vector<QStringView>& lines_;
    std::size_t chunks_ = 1;
    std::vector<std::vector<std::uint8_t>> buffers_;
    std::vector<std::size_t> offsets_;
    std::vector<std::size_t> lengths_;
    std::vector<std::size_t> chunkOf_;
};

std::optional<QString> sortedAlphabetically(const std::vector<QStringView>& lines, qsizetype size,
                                            const Environment& environment)
{
    const std::unique_ptr<icu::Collator> collator = makeCollator(environment.locale);
    if (!collator)
        return std::nullopt;
    const SortKeys keys(*collator, lines);

    struct Entry {
        std::uint64_t prefix;
        std::size_t line;
    };
    std::vector<Entry> order(lines.size());
    for (std::size_t line = 0; line < lines.size(); ++line)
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
    return joined(lines, indices, size);
}

QString sortedByLength(const std::vector<QStringView>& lines, qsizetype size)
{
    std::vector<qsizetype> lengths(lines.size());
    std::transform(lines.begin(), lines.end(), lengths.begin(), [](QStringView line) { return graphemeCount(line); });
    std::vector<std::size_t> indices(lines.size());
    std::iota(indices.begin(), indices.end(), std::size_t(0));
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    return joined(lines, indices, size);
}

QString shuffled(const std::vector<QStringView>& lines, qsizetype size, const Environment& environment)
{
    std::vector<std::size_t> indices(lines.size());
    std::iota(indices.begin(), indices.end(), std::size_t(0));
    // Fisher–Yates; the distribution maps each draw to its range without bias.
    std::mt19937_64 generator(environment.random->next());
    for (std::size_t i = indices.size(); i > 1; --i) {
        const std::size_t j = std::uniform_int_distribution<std::size_t>(0, i - 1)(generator);
        std::swap(indices[i - 1], indices[j]);
    }
    return joined(lines, indices, size);
}

} // namespace

TextActionReorderLines::TextActionReorderLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionReorderLines::transform(const QString& text, const RunContext& context)
{
    const ReorderLinesType type = options().reorderType;
    if (type == ReorderLinesType::original) {
        qCDebug(lcEngine) << "original";
        return text;
    }
    if (!orderFitsWorkingMemory(type, text))
        return unchangedOverWorkingMemory(text, "Sort Lines");
    const std::vector<QStringView> lines = linesOf(text);
    switch (type) {
    case ReorderLinesType::original:
        break;
    case ReorderLinesType::reverse: {
        LineJoiner result(text.size());
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            result.append(*line);
        return result.take();
    }
    case ReorderLinesType::alphabetical:
        if (std::optional<QString> sorted = sortedAlphabetically(lines, text.size(), context.environment()))
            return std::move(*sorted);
        qCDebug(lcEngine) << "Sort Lines: no collator for the locale; the lines keep their order";
        return text;
    case ReorderLinesType::random:
        return shuffled(lines, text.size(), context.environment());
    case ReorderLinesType::length:
        return sortedByLength(lines, text.size());
    }
    return text;
}

} // namespace quillery
