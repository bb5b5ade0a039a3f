#include "actions/words/TextActionStats.h"

#include "base/ParallelWork.h"
#include "engine/RunContext.h"
#include "engine/RunThreads.h"
#include "text/CanonicalKey.h"
#include "text/CaseMapping.h"
#include "text/Graphemes.h"
#include "text/LinePieces.h"
#include "text/Lines.h"
#include "text/WordWalk.h"

#include <QHashFunctions>

#include <algorithm>
#include <atomic>
#include <functional>
#include <unordered_map>
#include <vector>

namespace quillery {

namespace {

// Looked up by view, so that a word already counted costs no new string.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(QStringView key) const { return qHash(key); }
};

// The memory that the counts of all pieces set aside, shared by the pieces counted in parallel.
class MemoryUse {
public:
    explicit MemoryUse(qint64 limit) : limit_(limit) {}

    // Counts bytes more; false once the total passes the limit.
    bool add(qint64 bytes) { return used_.fetch_add(bytes, std::memory_order_relaxed) + bytes <= limit_; }
    bool fits() const { return used_.load(std::memory_order_relaxed) <= limit_; }

private:
    const qint64 limit_;
    std::atomic<qint64> used_ = 0;
};

// The counts of one piece of the text.
class WordCounts {
public:
    struct Entry {
        QString word; // lower-cased, as it first occurs
        QString key;
        qsizetype count = 0;
    };

    WordCounts() = default;
    explicit WordCounts(MemoryUse& memory) : memory_(&memory) {}

    void add(QStringView word, bool isOwnKey)
    {
        ++words_;
        const QString key = isOwnKey ? QString() : canonicalKey(word);
        const QStringView lookup = isOwnKey ? word : QStringView(key);
        if (const auto found = entryOfKey_.find(lookup); found != entryOfKey_.end()) {
            ++entries_[found->second].count;
            return;
        }
        // A new word's entry, its place in the map and the characters of its word and key.
        const qint64 bytes = kBytesPerEntry + 2 * (word.size() + key.size());
        if (!memory_->add(bytes))
            return;
        Entry entry{word.toString(), key, 1};
        if (isOwnKey)
            entry.key = entry.word;
        entryOfKey_.emplace(entry.key, entries_.size());
        entries_.push_back(std::move(entry));
    }

    // Adds a later piece's counts: its words' first occurrences come after this piece's.
    void merge(WordCounts&& later)
    {
        words_ += later.words_;
        graphemes_ += later.graphemes_;
        entries_.reserve(entries_.size() + later.entries_.size());
        for (Entry& entry : later.entries_) {
            if (const auto found = entryOfKey_.find(QStringView(entry.key)); found != entryOfKey_.end()) {
                entries_[found->second].count += entry.count;
            } else {
                entryOfKey_.emplace(entry.key, entries_.size());
                entries_.push_back(std::move(entry));
            }
        }
        later = WordCounts();
    }

    // Counts the words and characters of lines, a piece of the text that ends at a line end.
    void addLines(QStringView lines)
    {
        if (isAscii(lines)) {
            // ASCII lower-cases one character at a time and is its own canonical key, so each
            // word is lowered by itself: no lowered copy of the lines.
            QString lowered;
            forEachWordPiece(lines, [&](QStringView word) {
                if (word.isEmpty())
                    return;
                lowered.resize(word.size());
                auto* const units = reinterpret_cast<char16_t*>(lowered.data());
                std::copy_n(word.utf16(), word.size(), units);
                mapAsciiCaseInPlace(units, word.size(), false);
                add(lowered, true);
            });
            graphemes_ += lines.size() - lines.count(u"\r\n");
            return;
        }
        // Lower-casing may need a word's neighbours (a final sigma): the lines are lowered whole.
        const QString lowered = lowerCased(lines);
        forEachWordPiece(lowered, [&](QStringView word) {
            if (!word.isEmpty())
                add(word, isAscii(word));
        });
        graphemes_ += graphemeCount(lines);
    }

    // Counts a piece of the text a block of lines at a time, each block with its line feed, so
    // that a block's lowered copy stays small.
    void addPiece(QStringView piece)
    {
        constexpr qsizetype kBlock = qsizetype(1) << 16;
        qsizetype start = 0;
        while (start < piece.size() && memory_->fits()) {
            const qsizetype lineFeed = start + kBlock < piece.size() ? piece.indexOf(u'\n', start + kBlock) : -1;
            const qsizetype end = lineFeed < 0 ? piece.size() : lineFeed + 1;
            addLines(piece.sliced(start, end - start));
            start = end;
        }
    }

    void addGraphemes(qsizetype count) { graphemes_ += count; }

    qsizetype words() const { return words_; }
    qsizetype graphemes() const { return graphemes_; }
    std::vector<Entry>& entries() { return entries_; }

private:
    // An entry, its map node and bucket, and its strings' headers.
    static constexpr qint64 kBytesPerEntry = sizeof(Entry) + 64 + 48;

    MemoryUse* memory_ = nullptr;
    std::vector<Entry> entries_; // in order of first occurrence
    std::unordered_map<QString, std::size_t, KeyHash, std::equal_to<>> entryOfKey_;
    qsizetype words_ = 0;
    qsizetype graphemes_ = 0;
};

} // namespace

TextActionStats::TextActionStats() : TextAction(kind, displayName(kind)) { markWithoutOptions(*this); }

QString TextActionStats::transform(const QString& text, const RunContext& context)
{
    return report(text, context);
}

QString TextActionStats::report(const QString& text, const RunContext& context, qint64 memoryLimit)
{
    // Pieces cut at line feeds are counted in parallel and merged in order; the line feeds cut at
    // are characters of their own, but one after a "\r" belongs to it.
    const std::vector<QStringView> pieces = linePiecesFor(text, threadPool(context));
    MemoryUse memory(memoryLimit);
    std::vector<WordCounts> countsOf(pieces.size(), WordCounts(memory));
    if (!runInParallel(threadPool(context), qsizetype(pieces.size()), [&](qsizetype i) { countsOf[i].addPiece(pieces[i]); },
                       [&context] { return isSuperseded(context); }))
        return text;
    if (!memory.fits())
        return context.reachedLimit(StepLimit::workingMemory, text);
    WordCounts counts = std::move(countsOf.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        counts.addGraphemes(pieces[i - 1].endsWith(u'\r') ? 0 : 1);
        counts.merge(std::move(countsOf[i]));
    }
    std::vector<WordCounts::Entry>& entries = counts.entries();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const WordCounts::Entry& a, const WordCounts::Entry& b) { return a.count > b.count; });

    QString report = QStringLiteral("Total Characters: %1\nTotal Lines: %2\nTotal Words: %3\nUnique Words: %4\n\n"
                                    "\nWord (Count)\n--------------------")
                         .arg(counts.graphemes())
                         .arg(lineCount(text))
                         .arg(counts.words())
                         .arg(entries.size());
    qsizetype size = report.size();
    for (const WordCounts::Entry& entry : entries)
        size += entry.word.size() + 24; // "\n", " (", the count and ")"
    if (!context.outputLimit().fits(size))
        return context.reachedLimit(StepLimit::output, text);
    report.reserve(size);
    for (const WordCounts::Entry& entry : entries) {
        report += u'\n';
        report += entry.word;
        report += u" (";
        report += QString::number(entry.count);
        report += u')';
    }
    return report;
}

} // namespace quillery
