#pragma once

#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quillery::yaml {

// Binary data of a `!!binary` scalar.
struct Bytes {
    QByteArray data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

// A timestamp scalar, as a moment in UTC. A date alone stands for its midnight in UTC.
struct Timestamp {
    QDateTime utc;
    friend bool operator==(const Timestamp&, const Timestamp&) = default;
};

class Node;

// One member of a mapping. Keys are nodes of any kind, not only text.
struct MappingEntry;

using Sequence = std::vector<Node>;
// Members in document order; no two keys are equal.
using Mapping = std::vector<MappingEntry>;

// One node of a loaded YAML document, as a plain value: null, Bool, 64-bit integer, double, text
// (UTF-8), bytes, timestamp, sequence or mapping.
class Node {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Bytes, Timestamp, Sequence, Mapping>;

    // The constructors are defined below, where MappingEntry is complete.
    Node();
    Node(bool b);
    Node(int i);
    Node(std::int64_t i);
    Node(double d);
    Node(std::string text);
    Node(const char* text);
    Node(Bytes bytes);
    Node(Timestamp timestamp);
    Node(Sequence sequence);
    Node(Mapping mapping);

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    bool isText() const { return std::holds_alternative<std::string>(storage_); }

    const std::string* asText() const { return std::get_if<std::string>(&storage_); }
    const Sequence* asSequence() const { return std::get_if<Sequence>(&storage_); }
    const Mapping* asMapping() const { return std::get_if<Mapping>(&storage_); }
    Sequence* asSequence() { return std::get_if<Sequence>(&storage_); }
    Mapping* asMapping() { return std::get_if<Mapping>(&storage_); }

    const Storage& storage() const { return storage_; }
    Storage& storage() { return storage_; }

    // Equal kind and equal value, containers element by element (a NaN equals nothing).
    friend bool operator==(const Node&, const Node&);

private:
    Storage storage_;
};

struct MappingEntry {
    Node key;
    Node value;
    friend bool operator==(const MappingEntry&, const MappingEntry&) = default;
};

inline Node::Node() = default;
inline Node::Node(bool b) : storage_(b) {}
inline Node::Node(int i) : storage_(std::int64_t(i)) {}
inline Node::Node(std::int64_t i) : storage_(i) {}
inline Node::Node(double d) : storage_(d) {}
inline Node::Node(std::string text) : storage_(std::move(text)) {}
inline Node::Node(const char* text) : storage_(std::string(text)) {}
inline Node::Node(Bytes bytes) : storage_(std::move(bytes)) {}
inline Node::Node(Timestamp timestamp) : storage_(std::move(timestamp)) {}
inline Node::Node(Sequence sequence) : storage_(std::move(sequence)) {}
inline Node::Node(Mapping mapping) : storage_(std::move(mapping)) {}

// A hash consistent with operator==.
std::size_t hashOf(const Node& node);

} // namespace quillery::yaml
