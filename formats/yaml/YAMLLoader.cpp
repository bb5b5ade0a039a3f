/*
 * Reads the single document of a YAML stream through libyaml's event parser into a tree of Nodes,
 * resolving tags, scalar types, anchors, aliases, repeated keys and merge keys as it goes. Loader
 * keeps a stack of Frames, one per open collection, and per-depth scratch lists that collect each
 * collection's children. When the collection's end event arrives, the finished node is built and
 * place() hands it to the parent, the root or the sink. Sequences that are unanchored and lie on a
 * chain of such sequences from the root go to a SequenceSink element by element instead of being
 * kept. Counters bound what anchors and aliases copy, and nesting is capped at json::kMaxDepth; a
 * failure becomes a LoadResult carrying a message with its position.
 */
#include "formats/yaml/YAMLLoader.h"

#include "base/Json.h"
#include "base/Utf8.h"
#include "formats/yaml/YAMLScalars.h"

#include <yaml.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace quillery::yaml {

namespace {

// The standard tags share this prefix; what follows it names the type.
constexpr std::string_view kStandardTagPrefix = "tag:yaml.org,2002:";
// Floors of the copy budget in charge(), which takes the larger of each floor and ten times the
// nodes parsed so far or the input's bytes: a 10 MiB input may copy up to 100 MiB of text, while a
// 1 MiB input may still copy 64 MiB.
constexpr std::size_t kMinimumCopiedNodes = 1'000'000;
constexpr std::size_t kMinimumCopiedBytes = std::size_t(64) << 20;
constexpr std::size_t kExpansionFactor = 10;

QString errorLine(const QString& problem, std::size_t line, std::size_t column)
{
    return QStringLiteral("YAML error: %1 (line %2, column %3)").arg(problem).arg(line).arg(column);
}

QString errorLine(const QString& problem, const yaml_mark_t& mark)
{
    // libyaml counts lines and columns from 0; messages count them from 1.
    return errorLine(problem, mark.line + 1, mark.column + 1);
}

class Parser {
public:
    // The result of initialization is kept so that the destructor deletes only a parser that was
    // set up.
    Parser() { initialized_ = yaml_parser_initialize(&parser_) != 0; }
    ~Parser()
    {
        if (initialized_)
            yaml_parser_delete(&parser_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool initialized() const { return initialized_; }
    yaml_parser_t* get() { return &parser_; }

private:
    yaml_parser_t parser_{};
    bool initialized_ = false;
};

class Event {
public:
    Event() = default;
    ~Event() { clear(); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Releases the previous event before parsing the next; a failed parse leaves filled_ false, so
    // nothing unfilled is ever deleted.
    bool next(yaml_parser_t* parser)
    {
        clear();
        filled_ = yaml_parser_parse(parser, &event_) != 0;
        return filled_;
    }
    const yaml_event_t& operator*() const { return event_; }
    const yaml_event_t* operator->() const { return &event_; }

private:
    void clear()
    {
        if (filled_)
            yaml_event_delete(&event_);
        filled_ = false;
    }

    yaml_event_t event_{};
    bool filled_ = false;
};

// A null tag or anchor reads as empty, so an absent one is tested with empty().
std::string_view textOf(const yaml_char_t* text) { return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view(); }

// Finds equal keys in a mapping being built; small mappings are searched linearly.
class KeyIndex {
public:
    explicit KeyIndex(const Mapping& mapping) : mapping_(mapping) {}

    // While the mapping holds at most 16 entries and no hash index exists, keys are compared one
    // by one. Past that, an index of all present keys is built once and kept from then on, and
    // entries with equal hashes are confirmed with ==.
    std::optional<std::size_t> find(const Node& key)
    {
        if (mapping_.size() <= kLinearLimit && byHash_.empty()) {
            for (std::size_t i = 0; i < mapping_.size(); ++i) {
                if (mapping_[i].key == key)
                    return i;
            }
            return std::nullopt;
        }
        if (byHash_.empty()) {
            for (std::size_t i = 0; i < mapping_.size(); ++i)
                byHash_.emplace(hashOf(mapping_[i].key), i);
        }
        const auto [first, last] = byHash_.equal_range(hashOf(key));
        for (auto it = first; it != last; ++it) {
            if (mapping_[it->second].key == key)
                return it->second;
        }
        return std::nullopt;
    }

    // Records that the entry just appended to the mapping holds key.
    void added(const Node& key)
    {
        // Must follow each push_back onto the mapping, since the position is taken as its last
        // index; while no index exists, the linear search sees the new entry anyway.
        if (!byHash_.empty())
            byHash_.emplace(hashOf(key), mapping_.size() - 1);
    }

private:
    static constexpr std::size_t kLinearLimit = 16;
    // Entries are referred to by position, so the mapping must outlive the index and its entries
    // must not be removed or reordered.
    const Mapping& mapping_;
    std::unordered_multimap<std::size_t, std::size_t> byHash_;
};

// Appends an entry, or sets the value of an equal key already there.
void putEntry(Mapping& mapping, KeyIndex& index, MappingEntry&& entry)
{
    // A repeated key keeps the place of its first occurrence and takes the latest value: a: 1, b:
    // 2, a: 3 gives a: 3, b: 2.
    if (const auto place = index.find(entry.key)) {
        mapping[*place].value = std::move(entry.value);
        return;
    }
    mapping.push_back(std::move(entry));
    index.added(mapping.back().key);
}

bool hasRepeatedKeys(const Mapping& entries)
{
    constexpr std::size_t kPairwiseLimit = 16;
    // Up to 16 entries are compared pairwise; for a longer mapping true only means that
    // completeMapping must rebuild it, with its index dropping any repeats.
    if (entries.size() <= kPairwiseLimit) {
        for (std::size_t i = 1; i < entries.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (entries[i].key == entries[j].key)
                    return true;
            }
        }
        return false;
    }
    return true; // checked while rebuilding
}

class Loader {
public:
    Loader(QByteArrayView input, SequenceSink* sink) : input_(input), sink_(sink) {}

    LoadResult run()
    {
        Parser parser;
        if (!parser.initialized())
            return failure(QStringLiteral("YAML error: out of memory"));
        // The reader asserts on a null pointer, which an empty view may carry.
        static const unsigned char kNoInput = 0;
        // The static byte is never read, since the length passed stays 0.
        const auto* bytes = input_.isEmpty() ? &kNoInput : reinterpret_cast<const unsigned char*>(input_.data());
        yaml_parser_set_input_string(parser.get(), bytes, std::size_t(input_.size()));
        // A second document start fails at once, so a stream of several documents returns none of
        // them.
        int documents = 0;
        Event event;
        for (;;) {
            if (!event.next(parser.get()))
                return failure(parserError(*parser.get()));
            bool ok = true;
            switch (event->type) {
            case YAML_STREAM_END_EVENT:
                // A stream without any document start gives the default-constructed LoadResult.
                if (documents == 0)
                    return LoadResult{};
                // After a streamed top-level sequence the root is still default-constructed.
                return LoadResult{LoadResult::Outcome::document, std::move(root_), {}};
            case YAML_DOCUMENT_START_EVENT:
                if (++documents > 1)
                    return failure(errorLine(QStringLiteral("expected a single document in the stream"), event->start_mark));
                break;
            case YAML_SCALAR_EVENT:
                ok = scalar(*event);
                break;
            case YAML_ALIAS_EVENT:
                ok = alias(*event);
                break;
            case YAML_SEQUENCE_START_EVENT:
                ok = open(*event, false);
                break;
            case YAML_MAPPING_START_EVENT:
                ok = open(*event, true);
                break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT:
                ok = close();
                break;
            case YAML_NO_EVENT:
            case YAML_STREAM_START_EVENT:
            case YAML_DOCUMENT_END_EVENT:
                break;
            }
            if (!ok) {
                // Failures from the handlers carry the bound they hit, if any; parser failures
                // above never carry one.
                LoadResult failed = failure(std::move(error_));
                failed.limit = limit_;
                return failed;
            }
        }
    }

private:
    struct Frame {
        // The elements or members read so far are in the scratch list of the frame's depth.
        bool isMapping = false;
        // A mapping's key that waits for its value.
        bool hasKey = false;
        // Set when the pending key is a merge key, which is not kept in key; the next value
        // becomes a merge source.
        bool keyIsMerge = false;
        Node key;
        // The sources of "<<" keys, with the number of entries read before each.
        std::vector<std::pair<std::size_t, Node>> merges;
        std::string anchor;
        // The built counters at the start event; how much they have grown by the end event is what
        // this collection holds, itself and copies included.
        std::size_t nodesAtStart = 0;
        std::size_t bytesAtStart = 0;
        int childHeight = 0; // the greatest nesting among the finished children
        // Where the collection began, used for messages raised at its end.
        yaml_mark_t mark{};
        bool streamed = false; // a sequence whose elements go to the sink
    };

    // An anchor's node with its cost to copy and its height, charged again each time an alias
    // copies it.
    struct Anchored {
        std::shared_ptr<const Node> node; // null while the node is still being read
        std::size_t nodes = 0;
        std::size_t bytes = 0;
        int height = 0;
    };

    static LoadResult failure(QString message)
    {
        LoadResult result;
        result.outcome = LoadResult::Outcome::failed;
        result.error = std::move(message);
        return result;
    }

    bool fail(const QString& problem, const yaml_mark_t& mark)
    {
        error_ = errorLine(problem, mark);
        return false;
    }

    QString parserError(const yaml_parser_t& parser) const
    {
        if (parser.error == YAML_MEMORY_ERROR)
            return QStringLiteral("YAML error: out of memory");
        const QString problem = parser.problem ? QString::fromUtf8(parser.problem) : QStringLiteral("invalid YAML");
        if (parser.error == YAML_READER_ERROR) {
            // The reader gives a byte offset rather than a position.
            const std::size_t offset = std::min(parser.problem_offset, std::size_t(input_.size()));
            std::size_t line = 1;
            std::size_t column = 1;
            for (std::size_t i = 0; i < offset; ++i) {
                const auto c = static_cast<unsigned char>(input_[qsizetype(i)]);
                if (c == '\n') {
                    ++line;
                    column = 1;
                } else if ((c & 0xC0) != 0x80) {
                    ++column;
                }
            }
            return errorLine(problem, line, column);
        }
        return errorLine(problem, parser.problem_mark);
    }

    bool inKeyPosition() const { return !stack_.empty() && stack_.back().isMapping && !stack_.back().hasKey; }

    bool scalar(const yaml_event_t& event)
    {
        ++parsedNodes_;
        const auto& data = event.data.scalar;
        const std::string_view value(reinterpret_cast<const char*>(data.value), data.length);
        const std::string_view tag = textOf(data.tag);

        ScalarKind kind = ScalarKind::text;
        // Only an untagged plain scalar has its type resolved from its text; a quoted or block
        // scalar, or one tagged with the non-specific "!", stays text.
        if (tag.empty() || tag == "!") {
            if (tag.empty() && data.style == YAML_PLAIN_SCALAR_STYLE)
                kind = resolvePlainScalar(value);
        } else if (tag.starts_with(kStandardTagPrefix)) {
            const std::string_view name = tag.substr(kStandardTagPrefix.size());
            if (name == "str")
                kind = ScalarKind::text;
            else if (name == "int")
                kind = ScalarKind::integer;
            else if (name == "float")
                kind = ScalarKind::floatingPoint;
            else if (name == "bool")
                kind = ScalarKind::boolean;
            else if (name == "null")
                kind = ScalarKind::null;
            else if (name == "timestamp")
                kind = ScalarKind::timestamp;
            else if (name == "merge")
                kind = ScalarKind::merge;
            else if (name == "binary")
                return binary(value, event);
            else
                return unknownTag(tag, event.start_mark);
        } else {
            // Any tag other than the standard ones above, local tags included, is refused rather
            // than read as text.
            return unknownTag(tag, event.start_mark);
        }

        // No key node is stored for a merge key: the frame only notes it, and place() takes the
        // next value as a merge source.
        if (kind == ScalarKind::merge) {
            if (!inKeyPosition())
                return fail(QStringLiteral("a merge key \"<<\" stands outside a mapping key"), event.start_mark);
            stack_.back().hasKey = true;
            stack_.back().keyIsMerge = true;
            return true;
        }
        std::optional<Node> node = constructScalar(kind, value);
        if (!node)
            return fail(QStringLiteral("the scalar \"%1\" is not a valid %2").arg(excerpt(value), kindName(kind)),
                        event.start_mark);
        // A scalar has height 0, so an alias to it adds no nesting.
        return finish(std::move(*node), 0, textOf(data.anchor), event.start_mark);
    }

    // The start of a scalar for a message, cut between characters.
    static QString excerpt(std::string_view value)
    {
        constexpr std::size_t kLength = 40;
        if (value.size() <= kLength)
            return decodeUtf8Leniently(value);
        std::size_t end = kLength;
        // value[40] exists because the size is above 40; stepping back over continuation bytes
        // cuts before the character that byte belongs to, so a two-byte character at bytes 39 and
        // 40 leaves 39 bytes.
        while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
            --end;
        return decodeUtf8Leniently(value.substr(0, end)) + QStringLiteral("…");
    }

    static QString kindName(ScalarKind kind)
    {
        switch (kind) {
        case ScalarKind::null: return QStringLiteral("null");
        case ScalarKind::boolean: return QStringLiteral("Bool");
        case ScalarKind::integer: return QStringLiteral("integer");
        case ScalarKind::floatingPoint: return QStringLiteral("floating-point number");
        case ScalarKind::timestamp: return QStringLiteral("timestamp");
        // A merge scalar returns before constructScalar, so it shares the name of text.
        case ScalarKind::merge:
        case ScalarKind::text: break;
        }
        return QStringLiteral("text");
    }

    bool unknownTag(std::string_view tag, const yaml_mark_t& mark)
    {
        return fail(QStringLiteral("could not determine a constructor for the tag %1").arg(decodeUtf8Leniently(tag)),
                    mark);
    }

    bool binary(std::string_view value, const yaml_event_t& event)
    {
        QByteArray compact;
        compact.reserve(qsizetype(value.size()));
        // Line breaks and blanks may wrap a binary scalar; they are removed before the strict
        // decode.
        for (char c : value) {
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                compact += c;
        }
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(QStringLiteral("the binary scalar is not valid base64"), event.start_mark);
        return finish(Node(Bytes{std::move(decoded.decoded)}), 0, textOf(event.data.scalar.anchor), event.start_mark);
    }

    bool alias(const yaml_event_t& event)
    {
        // An alias counts as one parsed node however much it expands, so the node budget grows
        // with the source and not with the copies.
        ++parsedNodes_;
        const std::string_view name = textOf(event.data.alias.anchor);
        const auto found = anchors_.find(std::string(name));
        if (found == anchors_.end())
            return fail(QStringLiteral("found undefined alias %1").arg(decodeUtf8Leniently(name)),
                        event.start_mark);
        const Anchored& anchored = found->second;
        // An anchor whose collection is still open has a null node, so an alias inside that same
        // collection is recursive.
        if (!anchored.node)
            return fail(QStringLiteral("found recursive alias %1").arg(decodeUtf8Leniently(name)),
                        event.start_mark);
        // The copy nests as deep as the open collections plus its own height: a copy of height 3
        // inside 2 open collections reaches 5, which may not exceed json::kMaxDepth.
        if (stack_.size() + std::size_t(anchored.height) > std::size_t(json::kMaxDepth))
            return tooDeep(event.start_mark);
        if (!charge(anchored.nodes, anchored.bytes, event.start_mark))
            return false;
        // The copy joins the built counts, so an anchored collection holding it is charged for it
        // again when that collection is itself copied.
        builtNodes_ += anchored.nodes;
        builtBytes_ += anchored.bytes;
        // Copied before finish() may replace the anchor table's entry.
        Node copy = *anchored.node;
        const int height = anchored.height;
        return place(std::move(copy), height, event.start_mark);
    }

    bool charge(std::size_t nodes, std::size_t bytes, const yaml_mark_t& mark)
    {
        copiedNodes_ += nodes;
        copiedBytes_ += bytes;
        // Copies add up over the whole document, while the node budget follows the nodes parsed so
        // far: after 200,000 parsed nodes it is max(1,000,000, 2,000,000) = 2,000,000.
        const std::size_t nodeBudget = std::max(kMinimumCopiedNodes, kExpansionFactor * parsedNodes_);
        const std::size_t byteBudget = std::max(kMinimumCopiedBytes, kExpansionFactor * std::size_t(input_.size()));
        if (copiedNodes_ > nodeBudget || copiedBytes_ > byteBudget) {
            limit_ = LoaderLimit::aliasExpansion;
            return fail(QStringLiteral("the aliases expand the document too much"), mark);
        }
        return true;
    }

    bool tooDeep(const yaml_mark_t& mark)
    {
        limit_ = LoaderLimit::nesting;
        return fail(QStringLiteral("the document nests deeper than %1 levels").arg(json::kMaxDepth), mark);
    }

    bool open(const yaml_event_t& event, bool isMapping)
    {
        ++parsedNodes_;
        const std::string_view tag = textOf(isMapping ? event.data.mapping_start.tag : event.data.sequence_start.tag);
        // A collection accepts only no tag, "!" or its own standard tag, so a mapping tagged as a
        // sequence is refused.
        if (!tag.empty() && tag != "!" && tag != (isMapping ? "tag:yaml.org,2002:map" : "tag:yaml.org,2002:seq"))
            return unknownTag(tag, event.start_mark);
        // This keeps at most json::kMaxDepth collections open at once.
        if (stack_.size() >= std::size_t(json::kMaxDepth))
            return tooDeep(event.start_mark);
        const std::string_view anchor = textOf(isMapping ? event.data.mapping_start.anchor : event.data.sequence_start.anchor);
        Frame frame;
        frame.isMapping = isMapping;
        // Anchored sequences must be kept whole for their aliases, and mappings are always built.
        // Streaming therefore follows only unanchored sequences down from the root, and everything
        // under a built collection is built too.
        frame.streamed = sink_ && !isMapping && anchor.empty() && (stack_.empty() || stack_.back().streamed);
        frame.anchor = std::string(anchor);
        frame.nodesAtStart = builtNodes_;
        frame.bytesAtStart = builtBytes_;
        frame.mark = event.start_mark;
        // The collection counts itself, so its total at close() is at least 1.
        ++builtNodes_;
        if (!anchor.empty())
            anchors_.insert_or_assign(frame.anchor, Anchored{});
        if (frame.streamed)
            sink_->open(stack_.size());
        stack_.push_back(std::move(frame));
        // Scratch lists only grow, one per depth ever reached, and are cleared rather than freed
        // at each close, so siblings at one depth reuse their capacity.
        if (scratchMappings_.size() < stack_.size()) {
            scratchMappings_.resize(stack_.size());
            scratchSequences_.resize(stack_.size());
        }
        return true;
    }

    bool close()
    {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        // A streamed sequence has already sent each element and has nothing to place; its parent,
        // if any, is streamed too and takes no node.
        if (frame.streamed) {
            sink_->close(stack_.size());
            return true;
        }
        // Built in the depth's scratch list and moved into one of exactly its size, so that no
        // collection regrows while it is read.
        Node node;
        if (frame.isMapping) {
            // After the pop, stack_.size() is this frame's depth, which indexes its scratch lists.
            Mapping& scratch = scratchMappings_[stack_.size()];
            node = Node(completeMapping(frame, scratch));
            scratch.clear();
        } else {
            Sequence& scratch = scratchSequences_[stack_.size()];
            node = Node(Sequence(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end())));
            scratch.clear();
        }
        // A sequence of two text scalars of 3 and 4 bytes gives nodes 3 (itself and two scalars),
        // bytes 7 and height 1.
        const std::size_t nodes = builtNodes_ - frame.nodesAtStart;
        const std::size_t bytes = builtBytes_ - frame.bytesAtStart;
        const int height = frame.childHeight + 1;
        if (!frame.anchor.empty()) {
            // Anchoring copies the node into the table, so that copy is charged against the same
            // budget as alias copies.
            if (!charge(nodes, bytes, frame.mark))
                return false;
            anchors_.insert_or_assign(frame.anchor, Anchored{std::make_shared<const Node>(node), nodes, bytes, height});
        }
        return place(std::move(node), height, frame.mark);
    }

    // A scalar is finished: anchors it, then places it.
    bool finish(Node&& node, int height, std::string_view anchor, const yaml_mark_t& mark)
    {
        // Only text and binary scalars add bytes; null, Bool, numbers and timestamps count 0.
        ++builtNodes_;
        std::size_t bytes = 0;
        if (const std::string* text = node.asText())
            bytes = text->size();
        else if (const auto* data = std::get_if<Bytes>(&node.storage()))
            bytes = std::size_t(data->data.size());
        builtBytes_ += bytes;
        if (!anchor.empty()) {
            if (!charge(1, bytes, mark))
                return false;
            anchors_.insert_or_assign(std::string(anchor), Anchored{std::make_shared<const Node>(node), 1, bytes, height});
        }
        return place(std::move(node), height, mark);
    }

    // Puts a finished node where the document is: the root, the next element of a sequence, or a
    // mapping's key or value.
    bool place(Node&& node, int height, const yaml_mark_t& mark)
    {
        if (stack_.empty()) {
            root_ = std::move(node);
            return true;
        }
        Frame& parent = stack_.back();
        parent.childHeight = std::max(parent.childHeight, height);
        // Streamed elements go to the sink at the parent's depth and are not kept.
        if (parent.streamed) {
            sink_->element(std::move(node), stack_.size() - 1);
            return true;
        }
        if (!parent.isMapping) {
            scratchSequences_[stack_.size() - 1].push_back(std::move(node));
            return true;
        }
        // In a mapping the nodes alternate: one becomes the pending key, the next its value.
        if (!parent.hasKey) {
            parent.key = std::move(node);
            parent.hasKey = true;
            return true;
        }
        parent.hasKey = false;
        if (parent.keyIsMerge) {
            parent.keyIsMerge = false;
            if (!isMergeSource(node))
                return fail(QStringLiteral("expected a mapping or a list of mappings for merging"), mark);
            // The number of own entries read so far fixes where the merged entries will stand
            // among them.
            parent.merges.emplace_back(scratchMappings_[stack_.size() - 1].size(), std::move(node));
            return true;
        }
        // Repeated keys are kept for now; completeMapping resolves them when the mapping closes.
        scratchMappings_[stack_.size() - 1].push_back(MappingEntry{std::move(parent.key), std::move(node)});
        return true;
    }

    static bool isMergeSource(const Node& node)
    {
        if (node.asMapping())
            return true;
        const Sequence* sequence = node.asSequence();
        // An empty sequence passes as a list of mappings and merges nothing.
        return sequence && std::all_of(sequence->begin(), sequence->end(), [](const Node& n) { return n.asMapping(); });
    }

    // The finished mapping of the entries read, with repeated keys and merges resolved.
    static Mapping completeMapping(Frame& frame, Mapping& entries)
    {
        if (frame.merges.empty() && !hasRepeatedKeys(entries))
            return Mapping(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));

        Mapping result;
        result.reserve(entries.size());
        KeyIndex index(result);

        // Keys of the mapping's own entries, which no merge overrides.
        Mapping ownKeys;
        KeyIndex ownIndex(ownKeys);
        if (!frame.merges.empty()) {
            for (const MappingEntry& entry : entries) {
                if (!ownIndex.find(entry.key)) {
                    ownKeys.push_back(MappingEntry{entry.key, Node()});
                    ownIndex.added(ownKeys.back().key);
                }
            }
        }
        const auto mergeFrom = [&](Mapping& source) {
            for (MappingEntry& entry : source) {
                // A key already in result came from an earlier source, so the first source to
                // supply a key wins, including among the mappings of a merged list.
                if (ownIndex.find(entry.key) || index.find(entry.key))
                    continue;
                result.push_back(std::move(entry));
                index.added(result.back().key);
            }
        };

        std::size_t nextMerge = 0;
        // i runs one past the last entry, so merges recorded after every own entry still apply.
        // Each merge is applied just before the own entry at its recorded count, so its keys take
        // that place: a: 1, <<: {a: 9, b: 2}, c: 3 records the merge at 1 and gives a: 1, b: 2, c:
        // 3.
        for (std::size_t i = 0; i <= entries.size(); ++i) {
            for (; nextMerge < frame.merges.size() && frame.merges[nextMerge].first == i; ++nextMerge) {
                Node& source = frame.merges[nextMerge].second;
                if (Mapping* mapping = source.asMapping()) {
                    mergeFrom(*mapping);
                } else {
                    // isMergeSource has already checked that this is a sequence of mappings.
                    for (Node& element : *source.asSequence())
                        mergeFrom(*element.asMapping());
                }
            }
            if (i < entries.size())
                putEntry(result, index, std::move(entries[i]));
        }
        return result;
    }

    QByteArrayView input_;
    // Null when loading without a sink; then nothing is streamed.
    SequenceSink* sink_ = nullptr;
    std::vector<Frame> stack_;
    // What the open collection at each depth has read so far; kept for reuse by its siblings.
    std::vector<Mapping> scratchMappings_;
    std::vector<Sequence> scratchSequences_;
    std::unordered_map<std::string, Anchored> anchors_;
    Node root_;
    QString error_;
    // The bound that error_ reports, if it reports one.
    std::optional<LoaderLimit> limit_;
    // Scalars, aliases and collection starts read from the input; this scales the node budget.
    std::size_t parsedNodes_ = 0;
    // Every node in the tree, and the text bytes it holds, copies included.
    std::size_t builtNodes_ = 0;
    std::size_t builtBytes_ = 0;
    // What anchors and aliases copied.
    std::size_t copiedNodes_ = 0;
    std::size_t copiedBytes_ = 0;
};

} // namespace

namespace {

LoadResult load(QByteArrayView input, SequenceSink* sink)
{
    try {
        // Any std::exception thrown while loading, not only a failed allocation, gives the
        // out-of-memory message.
        return Loader(input, sink).run();
    } catch (const std::exception&) {
        LoadResult result;
        result.outcome = LoadResult::Outcome::failed;
        result.error = QStringLiteral("YAML error: out of memory");
        return result;
    }
}

} // namespace

// Without a sink every collection is built, and the result's root holds the whole document.
LoadResult loadDocument(QByteArrayView input) { return load(input, nullptr); }

// With a sink a root sequence is streamed, and the result's root then stays default-constructed.
LoadResult loadDocument(QByteArrayView input, SequenceSink& sink) { return load(input, &sink); }

} // namespace quillery::yaml
