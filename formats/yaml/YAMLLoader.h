#pragma once

#include "formats/yaml/YAMLNode.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillery::yaml {

// A bound of the loader that a well-formed document may reach.
enum class LoaderLimit {
    // Collections nest deeper than json::kMaxDepth.
    nesting,
    // Aliases copy more than the budget allows.
    aliasExpansion,
};

struct LoadResult {
    enum class Outcome {
        document, // root holds the document
        empty,    // the stream holds no document: empty, or only comments and white space
        failed,   // error holds the reason
    };
    Outcome outcome = Outcome::empty;
    Node root;
    // One line: "YAML error: PROBLEM (line L, column C)", lines and columns counted from 1.
    QString error;
    // The bound that a failed load stopped at; nothing when the text is at fault.
    std::optional<LoaderLimit> limit{};
};

// Loads the one document of a YAML 1.1 stream (UTF-8, or UTF-16 with a byte order mark) into plain
// values.
//   - Untagged plain scalars resolve as resolvePlainScalar() says; quoted and block scalars are
//     text; the standard tags !!str, !!int, !!float, !!bool, !!null, !!binary, !!timestamp, !!seq
//     and !!map are obeyed, "!" makes a scalar text, any other tag fails.
//   - A repeated key keeps the place where it first appeared and takes its last value; "<<" merges
//     a mapping, or a sequence of mappings (earlier ones winning), into the mapping it stands in,
//     at its place, without overriding the mapping's own keys.
//   - Aliases copy their anchored node. Anchored and aliased nodes count against a budget of ten
//     times the nodes read so far (at least 10^6 nodes) and ten times the input size in text (at
//     least 64 MiB), so a small input cannot expand without bound: past it the load fails at
//     LoaderLimit::aliasExpansion.
//   - Nesting deeper than json::kMaxDepth fails at LoaderLimit::nesting, also when an alias would
//     make it so; nothing here recurses with the input's nesting.
//   - A second document fails at its start.
// Never throws.
[[nodiscard]] LoadResult loadDocument(QByteArrayView input);

// Takes the elements of a top-level sequence as they are finished, so that the loader need not hold
// them all; the same for a sequence in a sequence so taken. A sequence with an anchor is kept whole,
// as its alias needs it, and so is all it holds.
class SequenceSink {
public:
    virtual ~SequenceSink() = default;
    // A sequence opens at the depth (0 for the top level, else it is an element of the one above).
    virtual void open(std::size_t depth) = 0;
    // A finished element of the sequence at the depth, one that is not itself taken this way.
    virtual void element(Node&& node, std::size_t depth) = 0;
    virtual void close(std::size_t depth) = 0;
};

// loadDocument() handing the sequences it can to the sink. When the top level went there, the
// result's root is null. The sink may have been given part of a document that then fails.
[[nodiscard]] LoadResult loadDocument(QByteArrayView input, SequenceSink& sink);

} // namespace quillery::yaml
