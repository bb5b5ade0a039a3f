#include "formats/yaml/YAMLDumper.h"

#include "formats/yaml/YAMLScalars.h"

#include <yaml.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace quillery::yaml {

namespace {

class Emitter {
public:
    Emitter()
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

    bool scalar(const std::string& text, bool plainImplicit, bool quotedImplicit)
    {
        yaml_event_t event;
        const bool made = yaml_scalar_event_initialize(&event, nullptr, nullptr,
                                                       reinterpret_cast<const yaml_char_t*>(text.data()), int(text.size()),
                                                       plainImplicit, quotedImplicit, YAML_ANY_SCALAR_STYLE);
        return send(made, &event);
    }

    // A text, quoted when it would otherwise read back as another type.
    bool text(const std::string& text) { return scalar(text, resolvePlainScalar(text) == ScalarKind::text, true); }

    const QString& problem() const { return problem_; }
    QByteArray take() { return std::move(output_); }

private:
    static int write(void* data, unsigned char* buffer, size_t size)
    {
        static_cast<Emitter*>(data)->output_.append(reinterpret_cast<const char*>(buffer), qsizetype(size));
        return 1;
    }

    yaml_emitter_t emitter_{};
    bool initialized_ = false;
    QByteArray output_;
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
        yaml_event_t event;
        if (!emitter_.send(yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING), &event) ||
            !emitter_.send(yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1), &event) ||
            !node(root))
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
                if (!emitter_.send(yaml_sequence_end_event_initialize(&event), &event))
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
            if (!emitter_.send(yaml_mapping_end_event_initialize(&event), &event))
                return failed();
        }
        if (!emitter_.send(yaml_document_end_event_initialize(&event, 1), &event) ||
            !emitter_.send(yaml_stream_end_event_initialize(&event), &event) || !emitter_.flush())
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
        yaml_event_t event;
        if (!emitter_.send(yaml_sequence_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_SEQUENCE_STYLE), &event))
            return false;
        stack_.push_back(Frame{&list, {}, 0});
        return true;
    }

    bool openMapping(std::vector<std::pair<std::string, const Node*>> members)
    {
        yaml_event_t event;
        if (!emitter_.send(yaml_mapping_start_event_initialize(&event, nullptr, nullptr, 1, YAML_ANY_MAPPING_STYLE), &event))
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

} // namespace quillery::yaml
