/*
 * Gives Node its equality and a matching hash: equality is the stored variant's, while hashOf
 * hashes each scalar with a standard or Qt hasher, folds containers in order and then mixes in the
 * variant's index.
 */
#include "formats/yaml/YAMLNode.h"

#include <QHashFunctions>

#include <functional>

namespace quillery::yaml {

bool operator==(const Node& a, const Node& b) { return a.storage_ == b.storage_; }

std::size_t hashOf(const Node& node)
{
    struct Visitor {
        std::size_t operator()(std::monostate) const { return 0; }
        std::size_t operator()(bool b) const { return std::hash<bool>()(b); }
        std::size_t operator()(std::int64_t i) const { return std::hash<std::int64_t>()(i); }
        std::size_t operator()(double d) const { return std::hash<double>()(d); }
        std::size_t operator()(const std::string& text) const { return std::hash<std::string>()(text); }
        std::size_t operator()(const Bytes& bytes) const { return qHash(bytes.data); }
        std::size_t operator()(const Timestamp& timestamp) const { return std::hash<qint64>()(timestamp.utc.toMSecsSinceEpoch()); }
        std::size_t operator()(const Sequence& sequence) const
        {
            // Seeding with the size and folding in order makes the hash as order-sensitive as
            // equality; one null element gives h = 1 * 31 + 0 = 31.
            std::size_t h = sequence.size();
            for (const Node& element : sequence)
                h = h * 31 + hashOf(element);
            return h;
        }
        std::size_t operator()(const Mapping& mapping) const
        {
            std::size_t h = mapping.size() * 7;
            for (const MappingEntry& entry : mapping)
                h = (h * 31 + hashOf(entry.key)) * 31 + hashOf(entry.value);
            return h;
        }
    };
    // Times 8 plus the variant index keeps apart kinds whose payload hashes match: null gives 0,
    // an empty sequence 7, and the one-null sequence 31 * 8 + 7 = 255.
    return std::visit(Visitor{}, node.storage()) * 8 + node.storage().index();
}

} // namespace quillery::yaml
