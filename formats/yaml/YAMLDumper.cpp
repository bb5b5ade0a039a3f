#include "formats/yaml/YAMLDumper.h"

#include "base/JsonNumbers.h"
#include "formats/yaml/YAMLScalars.h"

#include <QStringDecoder>

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillery::yaml {

namespace {

class Emitter {
public:
    // Where the document goes: UTF-8 bytes (take()) or a text (takeText()).
    enum class Output { bytes, text };

    // Bytes are written whole; a text longer than the limit is not written: the emitter fails and
    // passedLimit() says why.
    Emitter() : Emitter(Output::bytes, OutputLimit::none()) {}
    Emitter(Output output, OutputLimit limit) : toText_(output == Output::text), limit_(limit)
    {
        initialized_ = yaml_emitter_initialize(&emitter_) != 0;
        if (!initialized_)
            return;
        yaml_emitter_set_output(&emitter_, &Emitter::write, this);
        yaml_emitter_set_canonical(&emitter_, 0);
        // 0 asks for the emitter's defaults: two blanks, 80 columns.
        yaml_emitter_set_indent(&emitter_, 0);
        yaml_emitter_set_width(&emitter_, 0);
        yaml_emitter_set_unicode(&emitter_, 0);
        yaml_emitter_set_break(&emitter_, YAML_LN_BREAK);
    }
    ~Emitter()
    {
        if (initialized_)
            yaml_emitter_delete(&emitter_);
    }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    bool initialized() const { return initialized_; }

    // Emits an event that an initializer filled; false when either failed. The emitter takes the
    // event in both cases.
    bool send(bool initializedEvent, yaml_event_t* event)
    {
        if (!initializedEvent) {
            problem_ = QStringLiteral("out of memory");
            return false;
        }
        if (!yaml_emitter_emit(&emitter_, event)) {
            problem_ = emitter_.problem ? QString::fromUtf8(emitter_.problem) : QStringLiteral("cannot write the document");
            return false;
        }
        return true;
    }

    bool flush()
    {
        if (!yaml_emitter_flush(&emitter_)) {
            problem_ = emitter_.problem ? QString::fromUtf8(emitter_.problem) : QStringLiteral("cannot write the document");
            return false;
        }
        return true;
    }

    bool scalar(std::string_view text, bool plainImplicit, bool quotedImplicit)
    {
        yaml_event_t event;
        const bool made = yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                                       reinterpret_cast<const yaml_char_t*>(text.data()), int(text.size()),
                                                       plainImplicit, quotedImplicit, YAML_ANY_SCALAR_STYLE);
        return send(made, &event);
    }

    // A text, quoted when it would otherwise read back as another type.
    bool text(std::string_view text) { return scalar(text, resolvePlainScalar(text) == ScalarKind::text, true); }

    bool openSequence()
    {
        yaml_event_t event;
        return send(yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_SEQUENCE_STYLE), &event);
    }

    bool openMapping()
    {
        yaml_event_t event;
        return send(yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE), &event);
    }

    bool closeSequence()
    {
        yaml_event_t event;
        return send(yaml_sequence_end_event_initialize(&event), &event);
    }

    bool closeMapping()
    {
        yaml_event_t event;
        return send(yaml_mapping_end_event_initialize(&event), &event);
    }

    bool startDocument()
    {
        yaml_event_t event;
        return send(yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING), &event) &&
               send(yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1), &event);
    }

    bool endDocument()
    {
        yaml_event_t event;
        return send(yaml_document_end_event_initialize(&event, 1), &event) &&
               send(yaml_stream_end_event_initialize(&event), &event) && flush();
    }

    const QString& problem() const { return problem_; }
    bool passedLimit() const { return passedLimit_; }
    QByteArray take() { return std::move(output_); }
    QString takeText() { return std::move(text_); }

private:
    static int write(void* data, unsigned char* buffer, size_t size)
    {
        auto* emitter = static_cast<Emitter*>(data);
        const QByteArrayView bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
        if (!emitter->toText_) {
            emitter->output_.append(bytes);
            return 1;
        }
        // The emitter hands its buffer over a few kilobytes at a time, indentation included.
        const QString piece = emitter->decoder_(bytes);
        if (!emitter->limit_.fitsMore(emitter->text_.size(), piece.size())) {
            emitter->passedLimit_ = true;
            return 0;
        }
        emitter->text_ += piece;
        return 1;
    }

    yaml_emitter_t emitter_{};
    bool initialized_ = false;
    bool toText_ = false;
    OutputLimit limit_;
    bool passedLimit_ = false;
    QByteArray output_;
    // Decoded as written rather than all at the end, so that the bytes are never held beside the text.
    // A leading U+FEFF would be the document's, not a byte order mark (the emitter writes none in UTF-8).
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    QString text_;
    QString problem_;
};

// Writes a tree of Node (Value or json::Json) as one document. node() writes a scalar or opens a
// container; the loop in run() writes the containers' members without recursing.
template <typename Node>
class Dumper {
public:
    bool run(const Node& root)
    {
        if (!emitter_.initialized()) {
            problem_ = QStringLiteral("out of memory");
            return false;
        }
        if (!emitter_.startDocument() || !node(root))
            return failed();
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            if (frame.list) {
                if (frame.next < frame.list->size()) {
                    if (!node((*frame.list)[frame.next++]))
                        return failed();
                    continue;
                }
                stack_.pop_back();
                if (!emitter_.closeSequence())
                    return failed();
                continue;
            }
            if (frame.next < frame.members.size()) {
                const auto& [key, value] = frame.members[frame.next++];
                if (!emitter_.text(key) || !node(*value))
                    return failed();
                continue;
            }
            stack_.pop_back();
            if (!emitter_.closeMapping())
                return failed();
        }
        if (!emitter_.endDocument())
            return failed();
        return true;
    }

    const QString& problem() const { return problem_.isEmpty() ? emitter_.problem() : problem_; }
    QByteArray take() { return emitter_.take(); }

private:
    // A container being written: its members in writing order and how many are done.
    struct Frame {
        const std::vector<Node>* list = nullptr;
        std::vector<std::pair<std::string, const Node*>> members; // of a mapping, sorted by key
        std::size_t next = 0;
    };

    bool failed()
    {
        if (problem_.isEmpty())
            problem_ = emitter_.problem();
        return false;
    }

    bool node(const Node& value);

    bool number(qint64 i) { return emitter_.scalar(std::to_string(i), true, false); }
    bool number(double d) { return emitter_.scalar(formatDouble(d), true, false); }

    bool openSequence(const std::vector<Node>& list)
    {
        if (!emitter_.openSequence())
            return false;
        stack_.push_back(Frame{&list, {}, 0});
        return true;
    }

    bool openMapping(std::vector<std::pair<std::string, const Node*>> members)
    {
        if (!emitter_.openMapping())
            return false;
        // UTF-8 byte order is code-point order.
        std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        stack_.push_back(Frame{nullptr, std::move(members), 0});
        return true;
    }

    Emitter emitter_;
    std::vector<Frame> stack_;
    QString problem_;
};

template <>
bool Dumper<Value>::node(const Value& value)
{
    struct Visitor {
        Dumper& dumper;
        bool operator()(std::monostate) const { return dumper.emitter_.scalar("null", true, false); }
        bool operator()(bool b) const { return dumper.emitter_.scalar(b ? "true" : "false", true, false); }
        bool operator()(qint64 i) const { return dumper.number(i); }
        bool operator()(double d) const { return dumper.number(d); }
        bool operator()(const QString& s) const { return dumper.emitter_.text(s.toStdString()); }
        bool operator()(const ValueList& list) const { return dumper.openSequence(list); }
        bool operator()(const Dictionary& dictionary) const
        {
            std::vector<std::pair<std::string, const Value*>> members;
            members.reserve(dictionary.size());
            for (const auto& [key, member] : dictionary)
                members.emplace_back(key.toStdString(), &member);
            return dumper.openMapping(std::move(members));
        }
    };
    return std::visit(Visitor{*this}, value.storage());
}

// The same document as for the plain value of the JSON converters, except that numbers beyond 64
// bits keep their digits.
template <>
bool Dumper<json::Json>::node(const json::Json& value)
{
    using Type = json::Json::value_t;
    switch (value.type()) {
    case Type::object: {
        std::vector<std::pair<std::string, const json::Json*>> members;
        members.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it)
            members.emplace_back(it.key(), &it.value());
        return openMapping(std::move(members));
    }
    case Type::array:
        return openSequence(value.get_ref<const json::Json::array_t&>());
    case Type::boolean:
        return emitter_.scalar(value.get<bool>() ? "true" : "false", true, false);
    case Type::number_integer:
        return number(qint64(value.get<std::int64_t>()));
    case Type::number_unsigned:
        return emitter_.scalar(std::to_string(value.get<std::uint64_t>()), true, false);
    case Type::number_float: {
        const double d = value.get<double>();
        if (const std::optional<qint64> integer = Value(d).toInteger())
            return number(*integer);
        return number(d);
    }
    case Type::string:
        return emitter_.text(value.get_ref<const std::string&>());
    case Type::binary:
        if (json::isExactNumber(value)) {
            const json::Json::binary_t& digits = value.get_binary();
            return emitter_.scalar(std::string(digits.begin(), digits.end()), true, false);
        }
        break;
    case Type::null:
    case Type::discarded:
        break;
    }
    return emitter_.text("<null>");
}

// A node of JSON read for writing as YAML, in 16 bytes: a scalar's text in the text buffer, or a
// container's children in the node buffer (a mapping's as key and value, keys sorted).
class Item {
public:
    enum class Kind : std::uint64_t { text, plain, sequence, mapping };

    Item(Kind kind, std::size_t start, std::size_t count) : start_(start), countAndKind_(std::uint64_t(count) << 2 | std::uint64_t(kind))
    {
        if (count > kMaxCount)
            throw std::length_error("item too large");
    }

    Kind kind() const { return Kind(countAndKind_ & 3); }
    std::size_t start() const { return std::size_t(start_); }
    std::size_t count() const { return std::size_t(countAndKind_ >> 2); }

private:
    static constexpr std::uint64_t kMaxCount = ~std::uint64_t(0) >> 2;
    std::uint64_t start_;
    std::uint64_t countAndKind_;
};

// Writes the YAML document of JSON from the reader's events, as Dumper<json::Json> writes the value
// the reader's builder would make (json::parse with exact numbers): refuses what that refuses and
// writes the same events. A container whose enclosing containers are all arrays is written as
// it ends; others wait for their enclosing one, so that each mapping's keys can be sorted and a
// repeated key resolved (its last value wins).
class JsonToYaml {
public:
    using number_integer_t = json::Json::number_integer_t;
    using number_unsigned_t = json::Json::number_unsigned_t;
    using number_float_t = json::Json::number_float_t;
    using string_t = json::Json::string_t;
    using binary_t = json::Json::binary_t;

    explicit JsonToYaml(OutputLimit limit) : emitter_(Emitter::Output::text, limit)
    {
        writing_ = emitter_.initialized() && emitter_.startDocument();
    }

    bool null() { return scalar("<null>", Item::Kind::text); }
    bool boolean(bool value) { return scalar(value ? "true" : "false", Item::Kind::plain); }
    bool number_integer(number_integer_t value) { return scalar(std::to_string(value), Item::Kind::plain); }
    bool number_unsigned(number_unsigned_t value) { return scalar(std::to_string(value), Item::Kind::plain); }
    bool number_float(number_float_t value, const string_t& text)
    {
        if (json::doubleChangesNumber(value, text))
            return scalar(text, Item::Kind::plain);
        if (const std::optional<qint64> integer = Value(value).toInteger())
            return scalar(std::to_string(*integer), Item::Kind::plain);
        return scalar(formatDouble(value), Item::Kind::plain);
    }
    bool string(string_t& value) { return scalar(value, Item::Kind::text); }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool key(string_t& key)
    {
        pending_.push_back(store(key, Item::Kind::text));
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // After the reader accepted the whole text.
    bool finish()
    {
        writing_ = writing_ && emitter_.endDocument();
        return writing_;
    }

    QString problem() const { return emitter_.initialized() ? emitter_.problem() : QStringLiteral("out of memory"); }
    bool passedLimit() const { return emitter_.passedLimit(); }
    // Reading stopped at a container nested deeper than json::kMaxDepth.
    bool tooDeep() const { return tooDeep_; }
    QString take() { return emitter_.takeText(); }

private:
    struct Open {
        bool isMapping;
        bool streamed; // an array written as it is read
        std::size_t firstPending;
    };

    struct Member {
        Item key;
        Item value;
        std::size_t place;
    };

    std::string_view textOf(const Item& item) const { return std::string_view(text_).substr(item.start(), item.count()); }

    Item store(std::string_view text, Item::Kind kind)
    {
        const std::size_t start = text_.size();
        text_.append(text);
        return Item(kind, start, text.size());
    }

    bool scalar(std::string_view text, Item::Kind kind)
    {
        if (open_.empty())
            return false; // only containers stand at the top level
        if (open_.back().streamed)
            writeScalar(text, kind);
        else
            pending_.push_back(store(text, kind));
        return true;
    }

    bool open(bool isMapping)
    {
        if (open_.size() >= std::size_t(json::kMaxDepth)) {
            tooDeep_ = true;
            return false;
        }
        const bool streamed = !isMapping && (open_.empty() || open_.back().streamed);
        if (streamed)
            writing_ = writing_ && emitter_.openSequence();
        open_.push_back({isMapping, streamed, pending_.size()});
        return true;
    }

    bool close()
    {
        const Open closing = open_.back();
        open_.pop_back();
        if (closing.streamed) {
            writing_ = writing_ && emitter_.closeSequence();
            return true;
        }
        const Item container = closing.isMapping ? finishMapping(closing.firstPending) : finishSequence(closing.firstPending);
        if (!open_.empty() && !open_.back().streamed) {
            pending_.push_back(container);
            return true;
        }
        writeTree(container);
        // Everything held belonged to this container.
        items_.clear();
        text_.clear();
        return true;
    }

    Item finishSequence(std::size_t first)
    {
        const std::size_t start = items_.size();
        items_.insert(items_.end(), pending_.begin() + std::ptrdiff_t(first), pending_.end());
        pending_.erase(pending_.begin() + std::ptrdiff_t(first), pending_.end());
        return Item(Item::Kind::sequence, start, items_.size() - start);
    }

    // Keys in ascending byte order (UTF-8 byte order is code-point order); of a repeated key only
    // the last value.
    Item finishMapping(std::size_t first)
    {
        members_.clear();
        for (std::size_t i = first; i + 1 < pending_.size(); i += 2)
            members_.push_back({pending_[i], pending_[i + 1], i});
        pending_.erase(pending_.begin() + std::ptrdiff_t(first), pending_.end());
        std::sort(members_.begin(), members_.end(), [this](const Member& a, const Member& b) {
            const int order = textOf(a.key).compare(textOf(b.key));
            return order < 0 || (order == 0 && a.place < b.place);
        });
        const std::size_t start = items_.size();
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (i + 1 < members_.size() && textOf(members_[i].key) == textOf(members_[i + 1].key))
                continue;
            items_.push_back(members_[i].key);
            items_.push_back(members_[i].value);
        }
        return Item(Item::Kind::mapping, start, items_.size() - start);
    }

    void writeScalar(std::string_view text, Item::Kind kind)
    {
        if (writing_)
            writing_ = kind == Item::Kind::text ? emitter_.text(text) : emitter_.scalar(text, true, false);
    }

    // Writes a held container without recursing.
    void writeTree(const Item& root)
    {
        struct Walk {
            std::size_t next;
            std::size_t end;
            bool isMapping;
        };
        std::vector<Walk> walks;
        const auto write = [&](const Item& item) {
            switch (item.kind()) {
            case Item::Kind::text:
            case Item::Kind::plain:
                writeScalar(textOf(item), item.kind());
                return;
            case Item::Kind::sequence:
            case Item::Kind::mapping: {
                const bool isMapping = item.kind() == Item::Kind::mapping;
                writing_ = writing_ && (isMapping ? emitter_.openMapping() : emitter_.openSequence());
                walks.push_back({item.start(), item.start() + item.count(), isMapping});
                return;
            }
            }
        };
        write(root);
        while (writing_ && !walks.empty()) {
            Walk& walk = walks.back();
            if (walk.next < walk.end) {
                write(items_[walk.next++]);
                continue;
            }
            const bool isMapping = walk.isMapping;
            walks.pop_back();
            writing_ = isMapping ? emitter_.closeMapping() : emitter_.closeSequence();
        }
    }

    Emitter emitter_;
    // False once the emitter failed: reading goes on, since text that is not JSON says so first.
    bool writing_ = false;
    std::vector<Open> open_;
    // The finished children of the open containers that are not written as they are read.
    std::vector<Item> pending_;
    // The children of finished containers not written yet, and the texts of their scalars.
    std::vector<Item> items_;
    std::string text_;
    std::vector<Member> members_;
    bool tooDeep_ = false;
};

template <typename Node>
std::optional<QByteArray> dump(const Node& value, QString* error)
{
    try {
        Dumper<Node> dumper;
        if (!dumper.run(value)) {
            if (error)
                *error = QStringLiteral("YAML error: ") + dumper.problem();
            return std::nullopt;
        }
        return dumper.take();
    } catch (const std::exception&) {
        if (error)
            *error = QStringLiteral("YAML error: out of memory");
        return std::nullopt;
    }
}

} // namespace

std::optional<QByteArray> dumpDocument(const Value& value, QString* error) { return dump(value, error); }

std::optional<QByteArray> dumpDocument(const json::Json& value, QString* error) { return dump(value, error); }

LimitedText<QString> dumpJsonText(QByteArrayView utf8, OutputLimit limit, QString* error, json::ReadFailure* failure)
{
    if (error)
        error->clear();
    if (failure)
        *failure = json::ReadFailure::invalid;
    try {
        JsonToYaml writer(limit);
        if (!json::Json::sax_parse(utf8.begin(), utf8.end(), &writer)) {
            if (failure && writer.tooDeep())
                *failure = json::ReadFailure::tooDeep;
            return {};
        }
        if (!writer.finish()) {
            if (writer.passedLimit())
                return LimitedText<QString>::overLimit();
            if (error)
                *error = QStringLiteral("YAML error: ") + writer.problem();
            return {};
        }
        return {writer.take()};
    } catch (const std::exception&) {
        // As the reader treats an allocation failure: not readable JSON.
        return {};
    }
}

} // namespace quillery::yaml
