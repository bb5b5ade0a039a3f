#include "base/Json.h"

#include "base/JsonNumbers.h"
#include "base/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillery::json {

namespace {

using Members = Json::object_t::Container;

// The binary subtype that marks a number kept as written.
constexpr std::uint64_t kExactNumberSubtype = 0x6e756d; // "num"

// Members of an object being read. Unlike the object's own storage, whose keys are const, this
// moves rather than copies on growth, so a member holding a large value is never deep-copied.
using PendingMembers = std::vector<std::pair<std::string, Json>>;

// Duplicate keys are rare; small objects are checked pairwise, large ones with a hash set.
bool hasDuplicateKeys(const PendingMembers& members)
{
    constexpr std::size_t kPairwiseLimit = 16;
    if (members.size() <= kPairwiseLimit) {
        for (std::size_t i = 1; i < members.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (members[i].first == members[j].first)
                    return true;
            }
        }
        return false;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(members.size());
    for (const auto& member : members) {
        if (!seen.insert(member.first).second)
            return true;
    }
    return false;
}

// Moves the members into the object. A repeated key keeps its first place and takes its last value.
void storeMembers(PendingMembers& pending, Members& members)
{
    members.reserve(pending.size());
    if (!hasDuplicateKeys(pending)) {
        for (auto& [key, value] : pending)
            members.emplace_back(std::move(key), std::move(value));
        return;
    }
    std::unordered_map<std::string_view, std::size_t> placeOfKey;
    for (auto& [key, value] : pending) {
        // The views point into `pending`, whose keys stay put here, so keys are copied, not moved.
        const auto [place, inserted] = placeOfKey.try_emplace(key, members.size());
        if (inserted)
            members.emplace_back(key, std::move(value));
        else
            members[place->second].second = std::move(value);
    }
}

// Lone surrogates. JSON text may hold one only as an escape (\ud800), which the reader refuses; a
// read that keeps them first rewrites the text's strings so that the reader takes them, and the
// builder takes the rewriting back out of each string: U+FDD0 (a noncharacter) stands doubled for
// itself, and, followed by U+E000 plus k, for the lone unit U+D800 plus k.
constexpr std::string_view kLoneMark = "\xEF\xB7\x90";
constexpr char16_t kLoneMarkUnit = 0xFDD0;
constexpr char16_t kLoneBase = 0xE000;

int hexQuad(QByteArrayView four)
{
    int value = 0;
    for (const char c : four) {
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

void appendUnitEscape(QByteArray& out, char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    const char escape[] = {'\\', 'u', hex[unit >> 12], hex[(unit >> 8) & 0xF], hex[(unit >> 4) & 0xF], hex[unit & 0xF]};
    out.append(escape, sizeof escape);
}

// Whether the text may hold the escape of a surrogate: "\u" followed by D8 to DF.
bool mayHoldSurrogateEscape(QByteArrayView text)
{
    for (qsizetype at = text.indexOf("\\u"); at >= 0 && at + 3 < text.size(); at = text.indexOf("\\u", at + 2)) {
        if ((text[at + 2] == 'd' || text[at + 2] == 'D') && hexQuad(text.sliced(at + 3, 1)) >= 8)
            return true;
    }
    return false;
}

// The text with the escapes of lone surrogates in its strings rewritten as the reader takes them
// (see kLoneMark); nothing when it holds none. Anything that is no JSON stays no JSON.
std::optional<QByteArray> markLoneSurrogates(QByteArrayView text)
{
    if (!mayHoldSurrogateEscape(text))
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size() + 64);
    bool inString = false;
    bool marked = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const char c = text[i];
        if (!inString || c == '"') {
            inString = inString != (c == '"');
            out += c;
            ++i;
        } else if (c == '\\' && i + 1 < size) {
            const int unit = text[i + 1] == 'u' && i + 6 <= size ? hexQuad(text.sliced(i + 2, 4)) : -1;
            const bool pair = QChar::isHighSurrogate(char32_t(std::max(unit, 0))) && i + 12 <= size && text[i + 6] == '\\'
                && text[i + 7] == 'u' && QChar::isLowSurrogate(char32_t(std::max(hexQuad(text.sliced(i + 8, 4)), 0)));
            if (unit < 0) {
                out.append(text.sliced(i, 2));
                i += 2;
            } else if (pair) {
                out.append(text.sliced(i, 12));
                i += 12;
            } else if (QChar::isSurrogate(char32_t(unit))) {
                appendUnitEscape(out, kLoneMarkUnit);
                appendUnitEscape(out, char16_t(kLoneBase + (unit - 0xD800)));
                marked = true;
                i += 6;
            } else {
                if (unit == kLoneMarkUnit)
                    out.append(text.sliced(i, 6));
                out.append(text.sliced(i, 6));
                i += 6;
            }
        } else if (text.sliced(i).startsWith(QByteArrayView(kLoneMark.data(), qsizetype(kLoneMark.size())))) {
            out.append(kLoneMark.data(), qsizetype(kLoneMark.size()));
            out.append(kLoneMark.data(), qsizetype(kLoneMark.size()));
            i += qsizetype(kLoneMark.size());
        } else {
            out += c;
            ++i;
        }
    }
    if (!marked)
        return std::nullopt;
    return out;
}

// Takes the rewriting of markLoneSurrogates() back out of a string the reader gave: each lone unit
// in its three-byte form.
void unmarkLoneSurrogates(std::string& text)
{
    std::size_t at = text.find(kLoneMark);
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (; at != std::string::npos; at = text.find(kLoneMark, from)) {
        out.append(text, from, at - from);
        const std::string_view next = std::string_view(text).substr(at + kLoneMark.size(), 3);
        if (next == kLoneMark) {
            out += kLoneMark;
        } else if (next.size() == 3 && static_cast<unsigned char>(next[0]) == 0xEE
                   && static_cast<unsigned char>(next[1]) < 0xA0) {
            // U+E000 to U+E7FF: EE 80 80 to EE 9F BF.
            const auto marked = char32_t(0xE000 | ((next[1] & 0x3F) << 6) | (next[2] & 0x3F));
            appendUtf8(out, char32_t(0xD800 + (marked - kLoneBase)));
        } else {
            // Never so after markLoneSurrogates(); the mark is kept as it is.
            out += kLoneMark;
            from = at + kLoneMark.size();
            continue;
        }
        from = at + kLoneMark.size() + next.size();
    }
    out.append(text, from);
    text = std::move(out);
}

// The types of the values the reader's events carry.
struct ReaderEventTypes {
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;
};

// Builds the value from the reader's events. Unlike the reader's own builder it appends members
// without searching the object for the key (that search makes wide objects quadratic), merges
// repeated keys once an object is complete, refuses a scalar at the top level at once and caps the
// nesting depth.
class Builder : public ReaderEventTypes {
public:
    // loneSurrogatesMarked: the text went through markLoneSurrogates().
    Builder(ReadOptions options, bool loneSurrogatesMarked)
        : options_(options), loneSurrogatesMarked_(loneSurrogatesMarked), pending_(kMaxDepth)
    {
    }

    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool value) { return place(value) != nullptr; }
    bool number_integer(number_integer_t value) { return place(value) != nullptr; }
    bool number_unsigned(number_unsigned_t value)
    {
        // The reader gives every non-negative integer as unsigned; keep the signed kind where it fits.
        if (value <= number_unsigned_t(std::numeric_limits<number_integer_t>::max()))
            return number_integer(number_integer_t(value));
        return place(value) != nullptr;
    }
    bool number_float(number_float_t value, const string_t& text)
    {
        if (options_.exactNumbers && doubleChangesNumber(value, text)) {
            Json::binary_t::container_type digits(text.begin(), text.end());
            return place(Json::binary(std::move(digits), kExactNumberSubtype)) != nullptr;
        }
        return place(value) != nullptr;
    }
    bool string(string_t& value)
    {
        if (loneSurrogatesMarked_)
            unmarkLoneSurrogates(value);
        return place(std::move(value)) != nullptr;
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }

    bool key(string_t& key)
    {
        if (loneSurrogatesMarked_)
            unmarkLoneSurrogates(key);
        PendingMembers& members = pending_[containers_.size() - 1];
        members.emplace_back(std::move(key), nullptr);
        memberSlot_ = &members.back().second;
        return true;
    }

    bool end_object()
    {
        PendingMembers& members = pending_[containers_.size() - 1];
        storeMembers(members, containers_.back()->get_ref<Json::object_t&>());
        members.clear();
        containers_.pop_back();
        return true;
    }

    bool end_array()
    {
        containers_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // Reading stopped at a container nested deeper than kMaxDepth.
    bool tooDeep() const { return tooDeep_; }
    Json take() { return std::move(root_); }

private:
    // Puts a value where the reader is: the root, the next element of an array or the value of the
    // member whose key came last. Nothing for a scalar at the top level.
    Json* place(Json&& value)
    {
        if (containers_.empty()) {
            if (!value.is_structured())
                return nullptr;
            root_ = std::move(value);
            return &root_;
        }
        Json* container = containers_.back();
        if (container->is_array()) {
            auto& elements = container->get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *memberSlot_ = std::move(value);
        return memberSlot_;
    }

    bool open(Json&& container)
    {
        if (containers_.size() >= static_cast<std::size_t>(kMaxDepth)) {
            tooDeep_ = true;
            return false;
        }
        Json* placed = place(std::move(container));
        if (!placed)
            return false;
        containers_.push_back(placed);
        return true;
    }

    ReadOptions options_;
    bool loneSurrogatesMarked_;
    Json root_;
    // The open containers, innermost last. Only the innermost one grows, so the pointers to the
    // others stay valid.
    std::vector<Json*> containers_;
    // The members read so far of the open object at each depth; kept for reuse by its siblings.
    std::vector<PendingMembers> pending_;
    Json* memberSlot_ = nullptr;
    bool tooDeep_ = false;
};

// The string literal of code units of UTF-8 or UTF-16: only ASCII units are ever escaped, and the
// units of other characters are copied as they are.
template <typename Unit, typename AppendUnits, typename AppendAscii>
void appendEscaped(const Unit* units, std::size_t size, bool escapeSlashes, AppendUnits appendUnits,
                   AppendAscii appendAscii)
{
    // For each ASCII character: 1 when it is always escaped, 2 for the slash.
    static constexpr std::array<std::uint8_t, 128> kEscapes = [] {
        std::array<std::uint8_t, 128> escapes{};
        for (std::size_t c = 0; c < 0x20; ++c)
            escapes[c] = 1;
        escapes['"'] = escapes['\\'] = 1;
        escapes['/'] = 2;
        return escapes;
    }();
    static constexpr char hex[] = "0123456789abcdef";
    appendAscii("\"", 1);
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<std::make_unsigned_t<Unit>>(units[i]);
        if (c >= 0x80) {
            // The three-byte form of a lone surrogate (toJson() keeps them so) has no UTF-8 form:
            // its escape stands for it.
            if constexpr (sizeof(Unit) == 1) {
                if (c == 0xED && i + 2 < size && static_cast<unsigned char>(units[i + 1]) >= 0xA0) {
                    appendUnits(units + runStart, i - runStart);
                    const unsigned middle = static_cast<unsigned char>(units[i + 1]) & 0x3F;
                    const unsigned last = static_cast<unsigned char>(units[i + 2]) & 0x3F;
                    const char escape[] = {'\\', 'u', 'd', hex[middle >> 2], hex[((middle & 3) << 2) | (last >> 4)],
                                           hex[last & 0xF]};
                    appendAscii(escape, sizeof escape);
                    i += 2;
                    runStart = i + 1;
                }
            }
            continue;
        }
        if (kEscapes[c] == 0 || (kEscapes[c] == 2 && !escapeSlashes))
            continue;
        appendUnits(units + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"': appendAscii("\\\"", 2); break;
        case '\\': appendAscii("\\\\", 2); break;
        case '/': appendAscii("\\/", 2); break;
        case '\b': appendAscii("\\b", 2); break;
        case '\f': appendAscii("\\f", 2); break;
        case '\n': appendAscii("\\n", 2); break;
        case '\r': appendAscii("\\r", 2); break;
        case '\t': appendAscii("\\t", 2); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            appendAscii(escape, sizeof escape);
        }
        }
    }
    appendUnits(units + runStart, size - runStart);
    appendAscii("\"", 1);
}

// Room for the longest number write() prints.
using NumberBuffer = std::array<char, 32>;

template <typename Number>
std::string_view formatInteger(NumberBuffer& buffer, Number number)
{
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    return {buffer.data(), std::size_t(result.ptr - buffer.data())};
}

// Nothing for NaN and the infinities, which JSON has no form for.
std::optional<std::string_view> formatDouble(NumberBuffer& buffer, double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    // Written as an integer, a negative zero would read back as the integer zero.
    if (d == 0 && std::signbit(d))
        return "-0.0";
    // Integral values up to 2^53, where every integer is a double, print as integers: 2.0 as 2.
    constexpr double kLargestPlainInteger = 9007199254740992.0;
    if (std::trunc(d) == d && std::fabs(d) <= kLargestPlainInteger)
        return formatInteger(buffer, static_cast<std::int64_t>(d));
    // Beyond that a double is written with an exponent: all its digits would read back as an
    // integer, and one beyond 64 bits as a number kept exactly, not as this double.
    char* const end = buffer.data() + buffer.size();
    const auto [last, ec] = std::fabs(d) > kLargestPlainInteger
                                ? std::to_chars(buffer.data(), end, d, std::chars_format::scientific)
                                : std::to_chars(buffer.data(), end, d);
    if (ec != std::errc())
        return std::nullopt;
    return std::string_view(buffer.data(), std::size_t(last - buffer.data()));
}

class Writer {
public:
    Writer(WriteOptions options, std::optional<OutputLimit> limit) : options_(options), limit_(limit) {}

    bool write(const Json& value, int level)
    {
        switch (value.type()) {
        case Json::value_t::null:
            out_ += "null";
            return withinLimit();
        case Json::value_t::boolean:
            out_ += value.get<bool>() ? "true" : "false";
            return withinLimit();
        case Json::value_t::number_integer:
            appendNumber(formatInteger(numberBuffer_, value.get<std::int64_t>()));
            return withinLimit();
        case Json::value_t::number_unsigned:
            appendNumber(formatInteger(numberBuffer_, value.get<std::uint64_t>()));
            return withinLimit();
        case Json::value_t::number_float:
            return appendNumber(formatDouble(numberBuffer_, value.get<double>())) && withinLimit();
        case Json::value_t::string:
            return writeString(value.get_ref<const std::string&>());
        case Json::value_t::array:
            return level < kMaxDepth && writeArray(value, level);
        case Json::value_t::object:
            return level < kMaxDepth && writeObject(value, level);
        case Json::value_t::binary:
            if (!isExactNumber(value))
                return false;
            out_.append(reinterpret_cast<const char*>(value.get_binary().data()), qsizetype(value.get_binary().size()));
            return withinLimit();
        case Json::value_t::discarded:
            return false;
        }
        return false;
    }

    QByteArray take() { return std::move(out_); }
    bool passedLimit() const { return passedLimit_; }

private:
    bool limited() const { return limit_.has_value(); }

    // Whether the text so far, and units more, stay within the limit.
    bool withinLimit(qsizetype units = 0)
    {
        if (!limited() || limit_->fitsMore(out_.size() - surplus_, units))
            return true;
        passedLimit_ = true;
        return false;
    }

    // Checked before the blanks are written: the indentation is what makes a text much longer than
    // the value's own texts.
    bool newline(int level)
    {
        if (!options_.pretty)
            return true;
        if (!withinLimit(1 + 2 * qsizetype(level)))
            return false;
        out_ += '\n';
        out_.append(2 * level, ' ');
        return true;
    }

    bool appendNumber(std::optional<std::string_view> text)
    {
        if (!text)
            return false;
        out_.append(text->data(), qsizetype(text->size()));
        return true;
    }

    bool writeString(std::string_view s)
    {
        const qsizetype start = out_.size();
        appendStringLiteral(out_, s, options_.escapeSlashes);
        if (limited())
            surplus_ += out_.size() - start - utf16Length(QByteArrayView(out_).sliced(start));
        return withinLimit();
    }

    bool writeArray(const Json& array, int level)
    {
        if (array.empty()) {
            out_ += "[]";
            return withinLimit();
        }
        out_ += '[';
        bool first = true;
        for (const Json& element : array) {
            if (!first)
                out_ += ',';
            first = false;
            if (!newline(level + 1) || !write(element, level + 1))
                return false;
        }
        if (!newline(level))
            return false;
        out_ += ']';
        return withinLimit();
    }

    bool writeMember(const std::string& key, const Json& value, int level)
    {
        if (!newline(level + 1) || !writeString(key))
            return false;
        out_ += options_.pretty ? " : " : ":";
        return write(value, level + 1);
    }

    bool writeObject(const Json& object, int level)
    {
        if (object.empty()) {
            out_ += "{}";
            return withinLimit();
        }
        out_ += '{';
        const Members& members = object.get_ref<const Json::object_t&>();
        if (options_.sortedKeys) {
            std::vector<const Members::value_type*> sorted;
            sorted.reserve(members.size());
            for (const auto& member : members)
                sorted.push_back(&member);
            // Byte order of UTF-8 is code-point order.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto* a, const auto* b) { return a->first < b->first; });
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                if (i > 0)
                    out_ += ',';
                if (!writeMember(sorted[i]->first, sorted[i]->second, level))
                    return false;
            }
        } else {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i > 0)
                    out_ += ',';
                if (!writeMember(members[i].first, members[i].second, level))
                    return false;
            }
        }
        if (!newline(level))
            return false;
        out_ += '}';
        return withinLimit();
    }

    WriteOptions options_;
    std::optional<OutputLimit> limit_;
    QByteArray out_;
    // How many more bytes than UTF-16 units out_ holds; counted only under a limit.
    qsizetype surplus_ = 0;
    bool passedLimit_ = false;
    NumberBuffer numberBuffer_;
};

// The keys of one open object, to notice a repeated key while the object is being written. Keys
// are kept as hashes: a repeat is rare, and one that is only a hash collision merely sends the text
// the slow way.
class KeyHashes {
public:
    KeyHashes() : slots_(kFewSlots) {}

    // False when the key's hash was seen before in this object.
    bool insert(std::string_view key)
    {
        std::size_t hash = std::hash<std::string_view>{}(key);
        if (hash == kFree)
            hash = 1;
        if (2 * (count_ + 1) > slots_.size())
            grow();
        return place(hash);
    }

    void clear()
    {
        if (slots_.size() > kFewSlots)
            slots_.assign(kFewSlots, kFree); // a wide object's table is not kept for the small ones that follow
        else if (count_ > 0)
            std::fill(slots_.begin(), slots_.end(), kFree);
        count_ = 0;
    }

private:
    static constexpr std::size_t kFree = 0;
    static constexpr std::size_t kFewSlots = 32;

    // Open addressing in a table at most half full.
    bool place(std::size_t hash)
    {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            if (slots_[i] == hash)
                return false;
            if (slots_[i] == kFree) {
                slots_[i] = hash;
                ++count_;
                return true;
            }
        }
    }

    void grow()
    {
        const std::vector<std::size_t> old = std::exchange(slots_, std::vector<std::size_t>(2 * slots_.size(), kFree));
        count_ = 0;
        for (const std::size_t hash : old) {
            if (hash != kFree)
                place(hash);
        }
    }

    std::vector<std::size_t> slots_;
    std::size_t count_ = 0;
};

// A text written a piece at a time straight into its storage, which grows in large steps, up to a
// limit: a piece that would pass it is not written, and the sink is passedLimit() from then on.
class Utf16Sink {
public:
    // Room for about this many units to start with, so that growing seldom copies.
    Utf16Sink(qsizetype expectedSize, OutputLimit limit) : limit_(limit.units()) { grow(std::min(expectedSize, limit_)); }

    void ascii(char c)
    {
        if (!reserve(1))
            return;
        *next_++ = char16_t(c);
    }

    void ascii(std::string_view text)
    {
        if (!reserve(qsizetype(text.size())))
            return;
        for (const char c : text)
            *next_++ = char16_t(c);
    }

    void blanks(qsizetype count)
    {
        if (!reserve(count))
            return;
        next_ = std::fill_n(next_, count, u' ');
    }

    // Complete UTF-8 sequences, as the reader has checked them; a U+FEFF at their start is a
    // character, not a byte order mark. Bytes that are not strict UTF-8 are not written and make
    // the sink failed().
    void utf8(std::string_view bytes)
    {
        const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
        // No UTF-8 text has more UTF-16 units than bytes; near the limit the units are counted.
        const qsizetype room = fits(view.size()) ? view.size() : utf16Length(view);
        if (!reserve(room))
            return;
        char16_t* const end = decodeUtf8Strictly(view, ByteOrderMark::keep, next_);
        if (end)
            next_ = end;
        else
            failed_ = true;
    }

    bool failed() const { return failed_; }
    bool passedLimit() const { return passedLimit_; }

    QString take()
    {
        text_.resize(next_ - begin_);
        text_.squeeze();
        begin_ = next_ = end_ = nullptr;
        return std::move(text_);
    }

private:
    bool fits(qsizetype count) const { return count <= limit_ - (next_ - begin_); }

    // Room for count more units; false, and nothing to be written, past the limit.
    bool reserve(qsizetype count)
    {
        if (end_ - next_ >= count)
            return true;
        if (passedLimit_ || !fits(count)) {
            passedLimit_ = true;
            return false;
        }
        grow(count);
        return true;
    }

    void grow(qsizetype count)
    {
        // Resizing reallocates in place where it can, and leaves the new units unwritten. The
        // storage never grows past the limit, so that room in it is always within the limit.
        const qsizetype used = next_ - begin_;
        text_.resize(std::max(used + count, std::min(std::max(2 * text_.size(), qsizetype(4096)), limit_)));
        begin_ = reinterpret_cast<char16_t*>(text_.data());
        next_ = begin_ + used;
        end_ = begin_ + text_.size();
    }

    QString text_;
    char16_t* begin_ = nullptr;
    char16_t* next_ = nullptr;
    char16_t* end_ = nullptr;
    qsizetype limit_;
    bool failed_ = false;
    bool passedLimit_ = false;
};

// Writes the pretty layout of Writer straight from the reader's events, holding only the open
// containers: what write(value, {.pretty = true}) gives for the value Builder would build, as text.
// Refuses what Builder refuses. Stops at a repeated key, which moves its member to where the key
// first appeared: that layout needs the whole object first. Past the unit limit nothing more is
// written, but the text is still read to the end, so that text which is not JSON says so.
class PrettyStreamer : public ReaderEventTypes {
public:
    // The pretty text of minified JSON is usually under twice as long as the bytes it is read from.
    PrettyStreamer(ReadOptions options, qsizetype textBytes, OutputLimit limit)
        : options_(options), out_(2 * textBytes, limit)
    {
    }

    bool null() { return scalar("null"); }
    bool boolean(bool value) { return scalar(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) { return scalar(formatInteger(numberBuffer_, value)); }
    bool number_unsigned(number_unsigned_t value) { return scalar(formatInteger(numberBuffer_, value)); }
    bool number_float(number_float_t value, const string_t& text)
    {
        if (options_.exactNumbers && doubleChangesNumber(value, text))
            return scalar(text);
        // The reader refuses what formatDouble() cannot print.
        const std::optional<std::string_view> formatted = formatDouble(numberBuffer_, value);
        return formatted && scalar(*formatted);
    }
    bool string(string_t& value) { return beginScalar() && writeString(value); }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open('{'); }
    bool start_array(std::size_t) { return open('['); }

    bool key(string_t& key)
    {
        if (!keys_[open_.size() - 1].insert(key)) {
            needsValue_ = true;
            return false;
        }
        beginItem();
        if (!writeString(key))
            return false;
        out_.ascii(" : ");
        return true;
    }

    bool end_object() { return close('}'); }
    bool end_array() { return close(']'); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool needsValue() const { return needsValue_; }
    // Reading stopped at a container nested deeper than kMaxDepth.
    bool tooDeep() const { return tooDeep_; }
    bool passedLimit() const { return out_.passedLimit(); }
    QString take() { return out_.take(); }

private:
    struct Container {
        bool isObject;
        bool empty = true;
    };

    // The separator and line before an element or a member.
    void beginItem()
    {
        Container& container = open_.back();
        if (!container.empty)
            out_.ascii(',');
        container.empty = false;
        newline(open_.size());
    }

    // Where a value starts: an array's element needs its line, a member's value follows its key and
    // the top-level value has none.
    void beginValue()
    {
        if (!open_.empty() && !open_.back().isObject)
            beginItem();
    }

    // Only containers stand at the top level.
    bool beginScalar()
    {
        if (open_.empty())
            return false;
        beginValue();
        return true;
    }

    bool scalar(std::string_view ascii)
    {
        if (!beginScalar())
            return false;
        out_.ascii(ascii);
        return true;
    }

    // False when the reader passed a string that is not strict UTF-8 (it checks them, so never):
    // the value's way then decides.
    bool writeString(std::string_view utf8)
    {
        appendEscaped(
            utf8.data(), utf8.size(), true, [this](const char* units, std::size_t count) { out_.utf8({units, count}); },
            [this](const char* ascii, std::size_t count) { out_.ascii({ascii, count}); });
        needsValue_ = needsValue_ || out_.failed();
        return !needsValue_;
    }

    bool open(char bracket)
    {
        if (open_.size() >= static_cast<std::size_t>(kMaxDepth)) {
            tooDeep_ = true;
            return false;
        }
        beginValue();
        open_.push_back({.isObject = bracket == '{'});
        if (bracket == '{') {
            if (keys_.size() < open_.size())
                keys_.resize(open_.size());
            keys_[open_.size() - 1].clear();
        }
        out_.ascii(bracket);
        return true;
    }

    bool close(char bracket)
    {
        const bool empty = open_.back().empty;
        open_.pop_back();
        if (!empty)
            newline(open_.size());
        out_.ascii(bracket);
        return true;
    }

    void newline(std::size_t level)
    {
        out_.ascii('\n');
        out_.blanks(2 * qsizetype(level));
    }

    ReadOptions options_;
    Utf16Sink out_;
    NumberBuffer numberBuffer_;
    std::vector<Container> open_;
    // The keys of the open object at each depth an object was open at; kept for reuse by its siblings.
    std::vector<KeyHashes> keys_;
    bool needsValue_ = false; // a repeated key, or a string the sink could not take
    bool tooDeep_ = false;
};

} // namespace

// An integral text reaches the reader's float path only beyond 64 bits.
bool doubleChangesNumber(double value, std::string_view text)
{
    const std::size_t exponent = text.find_first_of("eE");
    if (text.find('.') == std::string_view::npos && exponent == std::string_view::npos)
        return true;
    return value == 0 && text.substr(0, exponent).find_first_of("123456789") != std::string_view::npos;
}

bool isExactNumber(const Json& value)
{
    return value.is_binary() && value.get_binary().has_subtype()
           && value.get_binary().subtype() == kExactNumberSubtype;
}

namespace {

void setFailure(ReadFailure* failure, ReadFailure why)
{
    if (failure)
        *failure = why;
}

} // namespace

std::optional<Json> parse(QByteArrayView utf8, ReadOptions options, ReadFailure* failure)
{
    try {
        const std::optional<QByteArray> marked = options.loneSurrogates ? markLoneSurrogates(utf8) : std::nullopt;
        const QByteArrayView text = marked ? QByteArrayView(*marked) : utf8;
        Builder builder(options, marked.has_value());
        if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
            setFailure(failure, builder.tooDeep() ? ReadFailure::tooDeep : ReadFailure::invalid);
            return std::nullopt;
        }
        return builder.take();
    } catch (const std::exception&) {
        // Allocation failures and the like: unreadable input rather than an exception escaping a
        // worker thread.
        setFailure(failure, ReadFailure::invalid);
        return std::nullopt;
    }
}

QByteArray readableUtf8(const QString& text)
{
    // Not QString::toUtf8(), which writes "?" for a lone surrogate: that would read as a plausible
    // character. Room for three bytes a unit, as it takes; only what is written is touched.
    QByteArray bytes(text.size() * 3, Qt::Uninitialized);
    bytes.truncate(encodeUtf8(text, bytes.data(), LoneSurrogate::replacementCharacter) - bytes.constData());
    return bytes;
}

std::optional<Json> parseText(const QString& text, ReadOptions options)
{
    return parse(QByteArrayView(readableUtf8(text)), options);
}

LimitedText<QString> writePrettyText(QByteArrayView utf8, ReadOptions options, OutputLimit limit,
                                     ReadFailure* failure)
{
    try {
        {
            PrettyStreamer streamer(options, utf8.size(), limit);
            if (Json::sax_parse(utf8.begin(), utf8.end(), &streamer)) {
                if (streamer.passedLimit())
                    return LimitedText<QString>::overLimit();
                return {streamer.take()};
            }
            if (!streamer.needsValue()) {
                setFailure(failure, streamer.tooDeep() ? ReadFailure::tooDeep : ReadFailure::invalid);
                return {};
            }
        }
        // The text written so far is freed before the value is built.
        LimitedText<QByteArray> written;
        {
            const std::optional<Json> parsed = parse(utf8, options, failure);
            if (!parsed)
                return {};
            written = write(*parsed, {.pretty = true}, limit);
        }
        if (!written.text) {
            if (!written.passedLimit)
                setFailure(failure, ReadFailure::invalid);
            return {std::nullopt, written.passedLimit};
        }
        return {decodeUtf8Leniently(*written.text)};
    } catch (const std::exception&) {
        setFailure(failure, ReadFailure::invalid);
        return {};
    }
}

namespace {

LimitedText<QByteArray> written(const Json& value, WriteOptions options, std::optional<OutputLimit> limit)
{
    try {
        Writer writer(options, limit);
        if (!writer.write(value, 0))
            return {std::nullopt, writer.passedLimit()};
        return {writer.take()};
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

std::optional<QByteArray> write(const Json& value, WriteOptions options)
{
    return written(value, options, std::nullopt).text;
}

LimitedText<QByteArray> write(const Json& value, WriteOptions options, OutputLimit limit)
{
    return written(value, options, limit);
}

void appendStringLiteral(QByteArray& out, std::string_view utf8, bool escapeSlashes)
{
    appendEscaped(
        utf8.data(), utf8.size(), escapeSlashes,
        [&out](const char* units, std::size_t count) { out.append(units, qsizetype(count)); },
        [&out](const char* ascii, std::size_t count) { out.append(ascii, qsizetype(count)); });
}

void appendStringLiteral(QString& out, QStringView text, bool escapeSlashes)
{
    appendEscaped(
        text.utf16(), std::size_t(text.size()), escapeSlashes,
        [&out](const char16_t* units, std::size_t count) { out.append(QStringView(units, qsizetype(count))); },
        [&out](const char* ascii, std::size_t count) { out.append(QLatin1StringView(ascii, qsizetype(count))); });
}

QString toText(std::string_view utf8)
{
    const QByteArrayView bytes(utf8.data(), qsizetype(utf8.size()));
    // ED leads the form of a lone surrogate (and of U+D000 to U+D7FF).
    if (utf8.find('\xED') != std::string_view::npos) {
        if (std::optional<QString> text = decodeGeneralizedUtf8(bytes))
            return *std::move(text);
    }
    return decodeUtf8Leniently(bytes);
}

namespace {

// The UTF-8 of a text with its lone surrogates kept (not QString::toStdString()'s "?").
std::string keptUtf8(const QString& text)
{
    std::string bytes;
    appendUtf8(bytes, text, LoneSurrogate::threeByteForm);
    return bytes;
}

} // namespace

Json toJson(const Value& value)
{
    struct Visitor {
        Json operator()(std::monostate) const { return nullptr; }
        Json operator()(bool b) const { return b; }
        Json operator()(qint64 i) const { return static_cast<std::int64_t>(i); }
        Json operator()(double d) const { return d; }
        Json operator()(const QString& s) const { return keptUtf8(s); }
        Json operator()(const ValueList& list) const
        {
            Json array = Json::array();
            for (const Value& element : list)
                array.push_back(toJson(element));
            return array;
        }
        Json operator()(const Dictionary& dictionary) const
        {
            // Dictionary keys are unique, so members are appended without a search.
            Json object = Json::object();
            Members& members = object.get_ref<Json::object_t&>();
            members.reserve(dictionary.size());
            for (const auto& [key, element] : dictionary)
                members.emplace_back(keptUtf8(key), toJson(element));
            return object;
        }
    };
    return std::visit(Visitor{}, value.storage());
}

Value toValue(const Json& json)
{
    switch (json.type()) {
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return static_cast<qint64>(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const std::uint64_t u = json.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(u);
        return static_cast<double>(u);
    }
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::string:
        return toText(json.get_ref<const std::string&>());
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
            dictionary.insert_or_assign(toText(it.key()), toValue(it.value()));
        return dictionary;
    }
    case Json::value_t::binary:
        if (isExactNumber(json)) {
            const auto& text = json.get_binary();
            return QByteArray(reinterpret_cast<const char*>(text.data()), qsizetype(text.size())).toDouble();
        }
        break;
    case Json::value_t::null:
    case Json::value_t::discarded:
        break;
    }
    return {};
}

} // namespace quillery::json
