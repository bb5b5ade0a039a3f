#include "text/TextReplacements.h"

#include "text/OutputLimit.h"

#include <algorithm>
#include <cstdint>

namespace quillery {

namespace {

// A trie of the texts to replace. The root's children are a table indexed by the first unit, so
// positions where no text starts cost one look-up; deeper nodes keep short sorted child lists.
class Trie {
public:
    explicit Trie(const std::vector<std::pair<QString, QString>>& pairs) : rootChildren_(0x10000, -1)
    {
        for (std::size_t index = 0; index < pairs.size(); ++index) {
            const QString& key = pairs[index].first;
            if (key.isEmpty())
                continue;
            int32_t node = rootChildren_[key[0].unicode()];
            if (node < 0) {
                node = newNode();
                rootChildren_[key[0].unicode()] = node;
            }
            for (qsizetype i = 1; i < key.size(); ++i)
                node = childOrNew(node, key[i].unicode());
            if (nodes_[node].pair < 0)
                nodes_[node].pair = int32_t(index);
        }
    }

    // The pair whose text is the longest one starting at text[start], with its length.
    std::optional<std::pair<int32_t, qsizetype>> longestAt(QStringView text, qsizetype start) const
    {
        int32_t node = rootChildren_[text[start].unicode()];
        std::optional<std::pair<int32_t, qsizetype>> found;
        for (qsizetype i = start + 1; node >= 0; ++i) {
            if (nodes_[node].pair >= 0)
                found = std::pair{nodes_[node].pair, i - start};
            if (i == text.size())
                break;
            node = child(node, text[i].unicode());
        }
        return found;
    }

private:
    struct Node {
        std::vector<std::pair<char16_t, int32_t>> children; // sorted by unit
        int32_t pair = -1;
    };

    int32_t newNode()
    {
        nodes_.emplace_back();
        return int32_t(nodes_.size() - 1);
    }

    int32_t child(int32_t node, char16_t unit) const
    {
        const auto& children = nodes_[node].children;
        const auto it = std::lower_bound(children.begin(), children.end(), unit,
                                         [](const auto& entry, char16_t u) { return entry.first < u; });
        return (it != children.end() && it->first == unit) ? it->second : -1;
    }

    int32_t childOrNew(int32_t node, char16_t unit)
    {
        if (const int32_t existing = child(node, unit); existing >= 0)
            return existing;
        const int32_t made = newNode();
        auto& children = nodes_[node].children;
        const auto it = std::lower_bound(children.begin(), children.end(), unit,
                                         [](const auto& entry, char16_t u) { return entry.first < u; });
        children.insert(it, {unit, made});
        return made;
    }

    std::vector<int32_t> rootChildren_;
    std::vector<Node> nodes_;
};

} // namespace

std::optional<QString> replaceTextsLongestFirst(QStringView text, const std::vector<std::pair<QString, QString>>& pairs)
{
    if (pairs.empty())
        return text.toString();
    const Trie trie(pairs);
    QString output;
    output.reserve(text.size());
    qsizetype copiedUpTo = 0;
    for (qsizetype i = 0; i < text.size();) {
        const auto found = trie.longestAt(text, i);
        if (!found) {
            ++i;
            continue;
        }
        const QString& replacement = pairs[std::size_t(found->first)].second;
        if (!fitsOutputLimit(output.size() + (i - copiedUpTo) + replacement.size()))
            return std::nullopt;
        output += text.sliced(copiedUpTo, i - copiedUpTo);
        output += replacement;
        i += found->second;
        copiedUpTo = i;
    }
    if (!fitsOutputLimit(output.size() + (text.size() - copiedUpTo)))
        return std::nullopt;
    output += text.sliced(copiedUpTo);
    return output;
}

} // namespace quillery
