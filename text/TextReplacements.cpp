/*
 * Replaces many fixed texts in one left-to-right pass, always taking the longest text that starts
 * at each place. The texts are kept in a trie whose first level is a table indexed by the whole
 * first UTF-16 unit, and whose deeper nodes keep (unit, child) lists sorted for binary search. add
 * builds the trie and must come before applyTo. applyTo copies the gaps and the replacements into
 * the output, checking the output limit before each append. memoryBytes estimates what the trie
 * holds.
 */
#include "text/TextReplacements.h"

#include "base/Limits.h"


#include <algorithm>

namespace quillery {

namespace {

// What a heap block costs the allocator besides its bytes.
constexpr qint64 kAllocationOverhead = 16;

// Orders a sorted child list by unit so that lower_bound can find a unit's place in it.
const auto byUnit = [](const std::pair<char16_t, int32_t>& entry, char16_t unit) { return entry.first < unit; };

} // namespace

void LongestFirstReplacements::add(QStringView text, QString replacement)
{
    // An empty key has no node of its own, since the table starts one unit deep, so it is skipped.
    if (text.isEmpty())
        return;
    // The table is built on the first add, with -1 marking a unit that begins no key.
    if (rootChildren_.empty())
        rootChildren_.assign(0x10000, -1);
    int32_t node = rootChildren_[text[0].unicode()];
    if (node < 0) {
        node = newNode();
        rootChildren_[text[0].unicode()] = node;
    }
    for (qsizetype i = 1; i < text.size(); ++i)
        node = childOrNew(node, text[i].unicode());
    // When the same key is added twice, the first replacement is kept and the later one is
    // dropped.
    if (nodes_[node].replacement >= 0)
        return;
    nodes_[node].replacement = int32_t(replacements_.size());
    // Counts the UTF-16 storage plus its terminator and block overhead; a capacity of 3 costs
    // 2*4+16 = 24 bytes.
    replacementBytes_ += 2 * qint64(replacement.capacity() + 1) + kAllocationOverhead;
    replacements_.push_back(std::move(replacement));
}

qint64 LongestFirstReplacements::memoryBytes() const
{
    // Each node but the roots is one entry of its parent's list; a list's block is counted at
    // twice its entries for the room it grows into.
    const qint64 nodes = qint64(nodes_.capacity());
    return qint64(rootChildren_.capacity()) * qint64(sizeof(int32_t)) + nodes * qint64(sizeof(Node))
           + qint64(nodes_.size()) * (2 * qint64(sizeof(decltype(Node::children)::value_type)) + kAllocationOverhead)
           + qint64(replacements_.capacity()) * qint64(sizeof(QString)) + replacementBytes_;
}

std::optional<std::pair<int32_t, qsizetype>> LongestFirstReplacements::longestAt(QStringView text, qsizetype start) const
{
    // applyTo calls this only when some key was added, so the table exists; start must lie inside
    // text.
    int32_t node = rootChildren_[text[start].unicode()];
    std::optional<std::pair<int32_t, qsizetype>> found;
    // found keeps the latest key end, which is the longest one. With keys "a" and "ab" on "abc",
    // the walk records length 1, then length 2, then finds no child for "c" and returns length 2.
    for (qsizetype i = start + 1; node >= 0; ++i) {
        if (nodes_[node].replacement >= 0)
            found = std::pair{nodes_[node].replacement, i - start};
        if (i == text.size())
            break;
        node = child(node, text[i].unicode());
    }
    return found;
}

int32_t LongestFirstReplacements::newNode()
{
    nodes_.emplace_back();
    return int32_t(nodes_.size() - 1);
}

int32_t LongestFirstReplacements::child(int32_t node, char16_t unit) const
{
    const auto& children = nodes_[node].children;
    const auto it = std::lower_bound(children.begin(), children.end(), unit, byUnit);
    return (it != children.end() && it->first == unit) ? it->second : -1;
}

int32_t LongestFirstReplacements::childOrNew(int32_t node, char16_t unit)
{
    if (const int32_t existing = child(node, unit); existing >= 0)
        return existing;
    const int32_t made = newNode();
    auto& children = nodes_[node].children;
    // Inserting at lower_bound keeps the list sorted, as child's binary search needs.
    children.insert(std::lower_bound(children.begin(), children.end(), unit, byUnit), {unit, made});
    return made;
}

LimitedText<QString> LongestFirstReplacements::applyTo(QStringView text, OutputLimit limit) const
{
    if (replacements_.empty())
        return {text.toString()};
    QString output;
    output.reserve(text.size());
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i < text.size();) {
        const auto found = longestAt(text, i);
        // No key starts here; the unmatched units are copied later in one slice.
        if (!found) {
            ++i;
            continue;
        }
        const QString& replacement = replacements_[std::size_t(found->first)];
        // The size after the pending gap and this replacement are appended; if that is over the
        // limit, the whole result is given up.
        if (!limit.fits(output.size() + (i - copiedUpTo) + replacement.size()))
            return LimitedText<QString>::overLimit();
        output += text.sliced(copiedUpTo, i - copiedUpTo);
        output += replacement;
        // The scan resumes after the matched key, so matches never overlap.
        i += found->second;
        copiedUpTo = i;
    }
    if (!limit.fits(output.size() + (text.size() - copiedUpTo)))
        return LimitedText<QString>::overLimit();
    output += text.sliced(copiedUpTo);
    return {std::move(output)};
}

LimitedText<QString> replaceTextsLongestFirst(QStringView text, const std::vector<std::pair<QString, QString>>& pairs,
                                              OutputLimit limit)
{
    LongestFirstReplacements replacements;
    // Where pairs repeat a from text, the first pair's replacement is the one used.
    for (const auto& [from, to] : pairs)
        replacements.add(from, to);
    return replacements.applyTo(text, limit);
}

} // namespace quillery
