/*
 * Reads and writes JSON text for the app's values. parse() checks the text's nesting depth with a
 * bracket scan before nlohmann's parser sees it, and accepts only an object or an array at the
 * top. write() drives a recursive Writer that appends to one byte buffer, passing the indentation
 * level down through arrays and objects and stopping at the first value it cannot write. toJson()
 * and toValue() map between the app's Value variant and nlohmann's JSON tree recursively, element
 * by element.
 */
#include "engine/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

namespace quillery::json {

namespace {

// Nesting depth of the containers in a JSON text, ignoring brackets inside strings. Used before
// parsing so that hostile input cannot drive deep recursion in the parser, the value's
// destruction or our writer.
bool nestsWithin(QByteArrayView text, int maxDepth)
{
    // Brackets are counted only outside strings; inString and escaped together decide whether a
    // quote closes a string, so a backslash-quote inside one does not end it.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With maxDepth 512, the 513th opener still unclosed makes the scan fail; closed
            // containers give their depth back, so siblings never add up.
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            // Clamped at zero so stray closers before any opener cannot bank negative depth:
            // without it, "]]" followed by 514 openers would pass at 512.
            depth = std::max(0, depth - 1);
            break;
        default:
            break;
        }
    }
    return true;
}

class Writer {
public:
    explicit Writer(WriteOptions options) : options_(options) {}

    // Appends value at the given indentation level and reports whether it could; a false return
    // leaves out_ holding partial text, which write() below drops.
    bool write(const Json& value, int level)
    {
        switch (value.type()) {
        case Json::value_t::null:
            out_ += "null";
            return true;
        case Json::value_t::boolean:
            out_ += value.get<bool>() ? "true" : "false";
            return true;
        case Json::value_t::number_integer:
            out_ += QByteArray::number(value.get<std::int64_t>());
            return true;
        case Json::value_t::number_unsigned:
            out_ += QByteArray::number(static_cast<qulonglong>(value.get<std::uint64_t>()));
            return true;
        case Json::value_t::number_float:
            return writeDouble(value.get<double>());
        case Json::value_t::string:
            writeString(value.get_ref<const std::string&>());
            return true;
        case Json::value_t::array:
            return writeArray(value, level);
        case Json::value_t::object:
            return writeObject(value, level);
        case Json::value_t::binary:
        case Json::value_t::discarded:
            return false;
        }
        return false;
    }

    QByteArray take() { return std::move(out_); }

private:
    void newline(int level)
    {
        if (!options_.pretty)
            return;
        out_ += '\n';
        out_.append(2 * level, ' ');
    }

    bool writeDouble(double d)
    {
        if (!std::isfinite(d))
            return false;
        char buffer[32];
        // Integral values within the exactly representable range print as integers, like 2.0 -> 2.
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) {
            out_ += QByteArray::number(static_cast<qint64>(d));
            return true;
        }
        // std::to_chars without a format gives the shortest text that reads back to the same
        // double; an error here makes the whole write fail.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        if (ec != std::errc())
            return false;
        out_.append(buffer, end - buffer);
        return true;
    }

    void writeString(const std::string& s)
    {
        out_ += '"';
        // Bytes are taken unsigned so UTF-8 lead and continuation bytes compare above 0x1F and
        // pass through raw instead of being escaped as controls.
        for (unsigned char c : s) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '/': out_ += "\\/"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 0xF];
                } else {
                    out_ += static_cast<char>(c);
                }
            }
        }
        out_ += '"';
    }

    bool writeArray(const Json& array, int level)
    {
        // Empty containers skip the newline handling, so pretty output shows [] rather than a
        // bracket pair split over lines.
        if (array.empty()) {
            out_ += "[]";
            return true;
        }
        out_ += '[';
        bool first = true;
        for (const Json& element : array) {
            if (!first)
                out_ += ',';
            first = false;
            // Each element opens its own line one level deeper and the closer returns to the
            // container's level; pretty [1,2] at level 0 gives four lines: "[", "  1,", "  2",
            // "]".
            newline(level + 1);
            if (!write(element, level + 1))
                return false;
        }
        newline(level);
        out_ += ']';
        return true;
    }

    bool writeObject(const Json& object, int level)
    {
        if (object.empty()) {
            out_ += "{}";
            return true;
        }
        // Pointers into the object let the members be reordered without copying keys or values;
        // the object is not modified while they are in use.
        std::vector<std::pair<const std::string*, const Json*>> members;
        members.reserve(object.size());
        for (auto it = object.begin(); it != object.end(); ++it)
            members.emplace_back(&it.key(), &it.value());
        if (options_.sortedKeys) {
            // Byte order of UTF-8 is code-point order.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto& a, const auto& b) { return *a.first < *b.first; });
        }
        out_ += '{';
        bool first = true;
        for (const auto& [key, value] : members) {
            if (!first)
                out_ += ',';
            first = false;
            newline(level + 1);
            writeString(*key);
            out_ += options_.pretty ? " : " : ":";
            if (!write(*value, level + 1))
                return false;
        }
        newline(level);
        out_ += '}';
        return true;
    }

    WriteOptions options_;
    QByteArray out_;
};

} // namespace

std::optional<Json> parse(QByteArrayView utf8)
{
    // Text nesting past kMaxDepth is refused here and never reaches the recursive parser.
    if (!nestsWithin(utf8, kMaxDepth))
        return std::nullopt;
    try {
        // With no callback and exceptions turned off, malformed text yields a discarded value
        // rather than a throw; a bare scalar such as 42 parses but is refused just below.
        Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
        if (value.is_discarded() || !(value.is_object() || value.is_array()))
            return std::nullopt;
        return value;
    } catch (const std::exception&) {
        // Allocation failures and the like: treat as unreadable input rather than unwinding a worker.
        return std::nullopt;
    }
}

std::optional<QByteArray> write(const Json& value, WriteOptions options)
{
    Writer writer(options);
    if (!writer.write(value, 0))
        return std::nullopt;
    return writer.take();
}

Json toJson(const Value& value)
{
    // One overload per alternative of the Value storage; lists and dictionaries recurse through
    // toJson, and strings become UTF-8 through toStdString.
    struct Visitor {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(bool b) const { return b; }
        Json operator()(qint64 i) const { return static_cast<std::int64_t>(i); }
        Json operator()(double d) const { return d; }
        Json operator()(const QString& s) const { return s.toStdString(); }
        Json operator()(const ValueList& list) const
        {
            Json array = Json::array();
            for (const Value& element : list)
                array.push_back(toJson(element));
            return array;
        }
        Json operator()(const Dictionary& dictionary) const
        {
            Json object = Json::object();
            for (const auto& [key, element] : dictionary)
                object[key.toStdString()] = toJson(element);
            return object;
        }
    };
    return std::visit(Visitor{}, value.storage());
}

Value toValue(const Json& json)
{
    // Null, binary and discarded JSON fall through to the default-constructed Value at the end.
    switch (json.type()) {
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return static_cast<qint64>(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const std::uint64_t u = json.get<std::uint64_t>();
        // 9223372036854775807 stays a qint64; 9223372036854775808 and above become doubles, where
        // precision may be lost.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(u);
        return static_cast<double>(u);
    }
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(json.get_ref<const std::string&>());
    case Json::value_t::array: {
        ValueList list;
        list.reserve(json.size());
        for (const Json& element : json)
            list.push_back(toValue(element));
        return list;
    }
    case Json::value_t::object: {
        Dictionary dictionary;
        for (auto it = json.begin(); it != json.end(); ++it)
            dictionary.insert_or_assign(QString::fromStdString(it.key()), toValue(it.value()));
        return dictionary;
    }
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return {};
}

} // namespace quillery::json
