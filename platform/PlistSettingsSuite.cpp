#include "platform/PlistSettingsSuite.h"

#include "base/LargeBuffers.h"
#include "base/Utf8.h"
#include "platform/Logging.h"
#include "platform/PlistTextCache.h"
#include "platform/RegularFile.h"
#include "platform/XdgFolder.h"
#include "platform/XmlPlistReader.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QSaveFile>

#include <plist/plist.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

namespace quillery {

namespace {

// The first retry of a failed save; each further one waits twice as long, up to kMaxRetryDelay.
constexpr std::chrono::milliseconds kFirstRetryDelay{1000};
// Keys of a side file: the changed values and the removed keys.
constexpr char kSideChangedKey[] = "Changed";
constexpr char kSideRemovedKey[] = "Removed";
// Files nesting containers deeper than this are refused before the library parses them: it
// recurses once per level and would overflow the stack.
constexpr int kMaxDepth = 512;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistDeleter>;

// The library formats and parses reals with the C library, which follows the thread's numeric
// locale; the file must not depend on it ("0.5", never "0,5").
class CNumericLocale {
public:
    CNumericLocale() : previous_(uselocale(cLocale())) {}
    ~CNumericLocale() { uselocale(previous_); }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    static locale_t cLocale()
    {
        // Lives as long as the program; uselocale(0) only reports the current locale.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return c;
    }
    locale_t previous_;
};

// Whether a UTF-16 unit sequence holds a character that an XML document cannot hold, not even as
// a character reference: U+0000 and the other C0 controls but tab, line feed and carriage return,
// a lone surrogate, U+FFFE and U+FFFF.
bool holdsCharacterOutsideXml(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x20) {
            if (c != u'\t' && c != u'\n' && c != u'\r')
                return true;
        } else if (c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c)) {
            return true;
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return true;
            ++i;
        }
    }
    return false;
}

// The UTF-8 bytes of a text, a lone surrogate written in the three-byte form its code point would
// have, so that the bytes give back exactly the same units.
QByteArray generalizedUtf8(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else {
            appendUtf8(bytes, char32_t(c));
        }
    }
    return bytes;
}

// The text of bytes that generalizedUtf8 wrote: strict UTF-8 in which a surrogate's three-byte
// form stands for that lone unit, as long as a high one is not followed by a low one (that pair
// has a four-byte form). Nothing for anything else.
std::optional<QString> fromGeneralizedUtf8(std::string_view bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const auto continuation = [&](int n) {
        if (end - p <= n)
            return false;
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
        }
        return true;
    };
    bool afterLoneHigh = false;
    while (p < end) {
        char32_t c = 0;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            c = lead;
            p += 1;
        } else if (lead >= 0xC2 && lead < 0xE0 && continuation(1)) {
            c = char32_t(lead & 0x1F) << 6 | (p[1] & 0x3F);
            p += 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && continuation(2)) {
            c = char32_t(lead & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            if (c < 0x800)
                return std::nullopt;
            p += 3;
        } else if (lead >= 0xF0 && lead < 0xF5 && continuation(3)) {
            c = char32_t(lead & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            if (c < 0x10000 || c > 0x10FFFF)
                return std::nullopt;
            p += 4;
        } else {
            return std::nullopt;
        }
        if (afterLoneHigh && c >= 0xDC00 && c <= 0xDFFF)
            return std::nullopt;
        afterLoneHigh = c >= 0xD800 && c <= 0xDBFF;
        if (c >= 0x10000) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
    }
    return text;
}

// Keys cannot be stored as data: a character the file cannot hold becomes U+FFFD, so that the
// file stays well-formed for every reader (and the library, which ends keys at U+0000, keeps the
// rest of the key).
QByteArray plistKey(const QString& key)
{
    if (!holdsCharacterOutsideXml(key))
        return key.toUtf8();
    QString stored = key;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (holdsCharacterOutsideXml(QStringView(stored).sliced(i, 1))) {
            const bool pair = QChar::isHighSurrogate(stored[i].unicode()) && i + 1 < stored.size()
                              && QChar::isLowSurrogate(stored[i + 1].unicode());
            if (pair)
                ++i;
            else
                stored[i] = QChar::ReplacementCharacter;
        }
    }
    return stored.toUtf8();
}

// Whether a text holds a character that no UTF-8 writer gives back or that the library's texts
// cannot hold: U+0000, a lone surrogate, U+FFFE or U+FFFF.
bool needsMarkedData(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == 0 || c == 0xFFFE || c == 0xFFFF || QChar::isLowSurrogate(c))
            return true;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 == text.size() || !QChar::isLowSurrogate(text[i + 1].unicode()))
                return true;
            ++i;
        }
    }
    return false;
}

// Marks data that holds a text in generalizedUtf8 bytes. No UTF-8 holds this byte, so neither the
// form below for texts with controls nor data of the user's that is a text can start with it.
constexpr char kMarkedTextByte = '\xFF';

// The data a text holding characters that XML cannot hold is written as, which other readers
// take: its UTF-8 when it holds controls only (as earlier versions wrote it), else the marker and
// its generalizedUtf8 bytes.
QByteArray textAsData(QStringView text)
{
    if (!needsMarkedData(text))
        return text.toUtf8();
    return kMarkedTextByte + generalizedUtf8(text);
}

// The text that textAsData wrote: marked bytes that give a text holding a character XML cannot
// hold, or strict UTF-8 without U+0000 holding a control XML refuses. Nothing for any other data.
std::optional<QString> textStoredAsData(std::string_view bytes)
{
    if (bytes.starts_with(kMarkedTextByte)) {
        std::optional<QString> text = fromGeneralizedUtf8(bytes.substr(1));
        if (!text || !holdsCharacterOutsideXml(*text))
            return std::nullopt;
        return text;
    }
    const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        return c > 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    if (!control || bytes.find('\0') != std::string_view::npos)
        return std::nullopt;
    return decodeUtf8Strictly(QByteArrayView(bytes.data(), qsizetype(bytes.size())), ByteOrderMark::keep);
}

// A value that neither Value nor the JSON forms hold exactly (data that is no text, a date, an
// integer above 2^63 - 1, an infinity or NaN) is held as a dictionary of one entry under this key,
// which no key of a file can be (the library ends keys at U+0000), with the value's element as the
// library writes it. So a workflow keeps it through the JSON forms, and a save writes it back
// exactly.
const QString& foreignElementKey()
{
    static const QString key = QChar(0) + QStringLiteral("plist-element");
    return key;
}

// The element the library writes for a scalar node, such as "<date>2020-01-02T03:04:05Z</date>".
QString elementText(plist_t node)
{
    char* xml = nullptr;
    uint32_t length = 0;
    {
        CNumericLocale locale;
        plist_to_xml(node, &xml, &length);
    }
    const std::unique_ptr<char, void (*)(char*)> xmlOwner(xml, plist_to_xml_free);
    const std::string_view document(xml ? xml : "", xml ? length : 0);
    constexpr std::string_view kStart = "<plist version=\"1.0\">";
    constexpr std::string_view kEnd = "</plist>";
    const std::size_t start = document.find(kStart);
    const std::size_t end = document.rfind(kEnd);
    if (start == std::string_view::npos || end == std::string_view::npos || end < start + kStart.size())
        return QString();
    return QString::fromUtf8(document.substr(start + kStart.size(), end - start - kStart.size())).trimmed();
}

// Whether the node is one of the values that only its element holds exactly.
bool needsElement(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DATA:
    case PLIST_DATE:
        return true;
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return !std::isfinite(d);
    }
    case PLIST_UINT: {
        // The library holds negative numbers and those above 2^63 - 1 alike; only its element tells
        // them apart.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return (u >> 63) != 0 && !elementText(node).contains(u'-');
    }
    default:
        return false;
    }
}

// The node an element held under foreignElementKey stands for; nothing when the dictionary is no
// such holder, reading did not make it (the element is not as the library writes it), or it came
// from elsewhere: that is written as the dictionary it is.
PlistNode foreignNode(const Dictionary& dictionary)
{
    if (dictionary.size() != 1 || dictionary.begin()->first != foreignElementKey())
        return {};
    const QString* element = std::get_if<QString>(&dictionary.begin()->second.storage());
    if (!element)
        return {};
    const QByteArray xml = "<plist version=\"1.0\">" + element->toUtf8() + "</plist>";
    plist_t parsed = nullptr;
    {
        CNumericLocale locale;
        plist_from_xml(xml.constData(), uint32_t(xml.size()), &parsed);
    }
    PlistNode node(parsed);
    if (!node || !needsElement(node.get()) || elementText(node.get()) != *element)
        return {};
    return node;
}

// Nothing for a null value, which a property list cannot hold; nulls inside lists and
// dictionaries are left out.
PlistNode toPlist(const Value& value)
{
    const Value::Storage& storage = value.storage();
    if (const bool* b = std::get_if<bool>(&storage))
        return PlistNode(plist_new_bool(*b ? 1 : 0));
    // Stored as the two's-complement bits; the file shows and reads back the signed number.
    if (const qint64* i = std::get_if<qint64>(&storage))
        return PlistNode(plist_new_uint(static_cast<uint64_t>(*i)));
    if (const double* d = std::get_if<double>(&storage))
        return PlistNode(plist_new_real(*d));
    if (const QString* s = std::get_if<QString>(&storage)) {
        if (holdsCharacterOutsideXml(*s)) {
            const QByteArray bytes = textAsData(*s);
            return PlistNode(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
        }
        return PlistNode(plist_new_string(s->toUtf8().constData()));
    }
    if (const ValueList* list = std::get_if<ValueList>(&storage)) {
        PlistNode array(plist_new_array());
        for (const Value& item : *list) {
            if (PlistNode node = toPlist(item))
                plist_array_append_item(array.get(), node.release());
        }
        return array;
    }
    if (const Dictionary* dictionary = std::get_if<Dictionary>(&storage)) {
        if (PlistNode foreign = foreignNode(*dictionary))
            return foreign;
        PlistNode dict(plist_new_dict());
        for (const auto& [key, item] : *dictionary) {
            if (PlistNode node = toPlist(item))
                plist_dict_set_item(dict.get(), plistKey(key).constData(), node.release());
        }
        return dict;
    }
    return {};
}

// Calls visit(key, item) for each entry of a dictionary node, in the node's order; the key is the
// file's own spelling, valid during the call.
template <typename Visit>
void forEachEntry(plist_t dict, Visit&& visit)
{
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dict, &iterator);
    const std::unique_ptr<void, void (*)(void*)> iteratorOwner(iterator, std::free);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dict, iterator, &key, &item);
        const std::unique_ptr<char, void (*)(void*)> keyOwner(key, std::free);
        if (!item)
            return;
        visit(const_cast<const char*>(key), item);
    }
}

Dictionary toDictionary(plist_t dict, int depth, PlistTextCache& texts);

// Nothing for the types that no element can hold (UIDs).
std::optional<Value> toValue(plist_t node, int depth, PlistTextCache& texts)
{
    if (depth > kMaxDepth)
        return std::nullopt;
    if (plist_get_node_type(node) == PLIST_DATA) {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        if (std::optional<QString> text = textStoredAsData(std::string_view(bytes, std::size_t(length))))
            return Value(std::move(*text));
    }
    if (needsElement(node))
        return Value(Dictionary{{foreignElementKey(), elementText(node)}});
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return Value(static_cast<qint64>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return Value(texts.text(text, std::size_t(length)));
    }
    case PLIST_ARRAY: {
        ValueList list;
        list.reserve(plist_array_get_size(node));
        // Walked in order: looking each item up by index is not constant time in every version
        // of the library.
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        for (;;) {
            plist_t item = nullptr;
            plist_array_next_item(node, iterator, &item);
            if (!item)
                break;
            if (std::optional<Value> value = toValue(item, depth + 1, texts))
                list.push_back(std::move(*value));
        }
        std::free(iterator);
        return Value(std::move(list));
    }
    case PLIST_DICT:
        return Value(toDictionary(node, depth + 1, texts));
    default:
        return std::nullopt;
    }
}

Dictionary toDictionary(plist_t dict, int depth, PlistTextCache& texts)
{
    Dictionary result;
    forEachEntry(dict, [&](const char* key, plist_t item) {
        if (std::optional<Value> value = toValue(item, depth, texts))
            result.insert_or_assign(texts.text(key, std::strlen(key)), std::move(*value));
    });
    return result;
}

Dictionary toDictionary(plist_t dict)
{
    PlistTextCache texts;
    return toDictionary(dict, 0, texts);
}

// A value of the suite's cache. Shared, so that a save takes its snapshot without copying a value
// and a value let go of can be freed elsewhere: whole, or, for a list handed over by its entries,
// those entries until something reads the list whole.
struct CachedValue {
    std::shared_ptr<const Value> whole;
    std::shared_ptr<const SharedValueList> entries;

    explicit CachedValue(Value value) : whole(std::make_shared<const Value>(std::move(value))) {}
    explicit CachedValue(SharedValueList list) : entries(std::make_shared<const SharedValueList>(std::move(list))) {}

    // The value whole, made from the entries on first use.
    const Value& read()
    {
        if (!whole) {
            ValueList list;
            list.reserve(entries->size());
            for (const std::shared_ptr<const ListEntry>& entry : *entries) {
                if (entry)
                    list.push_back(entry->value());
            }
            whole = std::make_shared<const Value>(std::move(list));
            entries.reset();
        }
        return *whole;
    }
};
using CachedValues = std::map<QString, CachedValue>;

CachedValues toCachedValues(Dictionary values)
{
    CachedValues cached;
    while (!values.empty()) {
        auto node = values.extract(values.begin());
        cached.emplace(std::move(node.key()), CachedValue(std::move(node.mapped())));
    }
    return cached;
}

PlistNode toPlist(const CachedValue& value)
{
    if (value.whole)
        return toPlist(*value.whole);
    PlistNode array(plist_new_array());
    for (const std::shared_ptr<const ListEntry>& entry : *value.entries) {
        if (PlistNode node = entry ? toPlist(entry->value()) : PlistNode())
            plist_array_append_item(array.get(), node.release());
    }
    return array;
}

PlistNode toPlist(const CachedValues& values)
{
    PlistNode dict(plist_new_dict());
    for (const auto& [key, value] : values) {
        if (PlistNode node = toPlist(value))
            plist_dict_set_item(dict.get(), plistKey(key).constData(), node.release());
    }
    return dict;
}

struct FileContents {
    enum class Kind { Absent, Readable, Unreadable };
    Kind kind = Kind::Absent;
    // When Readable: the values, when the fast reader took the file, else the library's tree of a
    // dictionary.
    std::optional<Dictionary> values;
    PlistNode root;
    QString problem;
    // When Readable: the file's size in bytes.
    qint64 size = 0;

    Dictionary takeValues() { return values ? std::move(*values) : toDictionary(root.get()); }
};

// Containers nested in an XML property list, counted from the tags alone in one pass. Markup that
// holds no elements (declarations, comments, CDATA, processing instructions) is skipped. False as
// soon as the depth passes the limit.
bool xmlNestingWithin(QByteArrayView bytes, int limit)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const auto skipPast = [&](const char* from, std::string_view terminator) {
        const std::string_view rest(from, std::size_t(end - from));
        const std::size_t at = rest.find(terminator);
        return at == std::string_view::npos ? end : from + at + terminator.size();
    };
    int depth = 0;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        if (!p)
            break;
        const std::string_view tag(p, std::size_t(end - p));
        if (tag.starts_with("<?")) {
            p = skipPast(p + 2, "?>");
        } else if (tag.starts_with("<!--")) {
            p = skipPast(p + 4, "-->");
        } else if (tag.starts_with("<![CDATA[")) {
            p = skipPast(p + 9, "]]>");
        } else if (tag.starts_with("<!")) {
            // A document type declaration; its internal subset may hold '>' between brackets.
            int brackets = 0;
            for (++p; p < end; ++p) {
                if (*p == '[')
                    ++brackets;
                else if (*p == ']')
                    --brackets;
                else if (*p == '>' && brackets <= 0)
                    break;
            }
            ++p;
        } else if (tag.starts_with("</")) {
            --depth;
            p = skipPast(p + 2, ">");
        } else {
            // A start tag; quoted attribute values may hold '>' and '/'.
            char quote = 0;
            const char* q = p + 1;
            for (; q < end; ++q) {
                if (quote) {
                    if (*q == quote)
                        quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    break;
                }
            }
            // An empty element is one level too, though it closes at once.
            if (depth + 1 > limit)
                return false;
            if (q >= end || q[-1] != '/')
                ++depth;
            p = q + 1;
        }
    }
    return true;
}

// The values a file of this size may stand for. Without shared containers a binary file holds at
// most one value per byte (every value but the root costs a reference of at least one byte) and an
// XML file fewer; four times that, and some room for small files, leaves writers that share
// containers room, while a few hundred bytes can no longer stand for millions of values.
std::uint64_t valueBudget(qsizetype fileSize)
{
    return std::uint64_t(65536) + 4 * std::uint64_t(std::max<qsizetype>(fileSize, 0));
}

// The bytes of objects a binary file of this size may stand for, each shared object counted once
// per reference: without sharing that is at most the file's size. Sixteen times that leaves writers
// that share their texts room, while a string named thousands of times cannot stand for gigabytes;
// and never more than a file the reader takes could hold.
std::uint64_t expandedByteBudget(qsizetype fileSize, qint64 maxFileSize)
{
    const std::uint64_t shared = std::uint64_t(1) << 20 | 16 * std::uint64_t(std::max<qsizetype>(fileSize, 0));
    return std::min(shared, std::uint64_t(std::max<qint64>(maxFileSize, 0)));
}

// The object table of a binary property list: where each object lies, and the references a
// container holds. Every offset is checked against the file.
class BinaryPlistTable {
public:
    // The references a container holds (count is 0 for other objects); for a dictionary its keys,
    // then its values.
    struct Object {
        unsigned char marker = 0;
        std::size_t payload = 0; // where its bytes or references start
        uint64_t count = 0;      // its units (bytes, UTF-16 units, references)
        uint64_t references = 0; // how many of count are references
    };

    explicit BinaryPlistTable(QByteArrayView bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data())), size_(std::size_t(bytes.size()))
    {
        constexpr std::size_t kHeaderSize = 8;
        constexpr std::size_t kTrailerSize = 32;
        if (size_ < kHeaderSize + kTrailerSize)
            return;
        const unsigned char* trailer = data_ + size_ - kTrailerSize;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        bigEndian(size_ - kTrailerSize + 8, 8, &objectCount_);
        bigEndian(size_ - kTrailerSize + 16, 8, &root_);
        bigEndian(size_ - kTrailerSize + 24, 8, &tableOffset_);
        valid_ = offsetSize_ > 0 && offsetSize_ <= 8 && refSize_ > 0 && refSize_ <= 8 && root_ < objectCount_
                 && tableOffset_ < size_ && objectCount_ <= (size_ - tableOffset_) / offsetSize_;
    }

    bool valid() const { return valid_; }
    uint64_t objectCount() const { return objectCount_; }
    uint64_t root() const { return root_; }
    std::size_t refSize() const { return refSize_; }
    const unsigned char* data() const { return data_; }

    bool bigEndian(std::size_t at, std::size_t width, uint64_t* out) const
    {
        if (width == 0 || width > 8 || at > size_ || size_ - at < width)
            return false;
        uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | data_[at + i];
        *out = value;
        return true;
    }

    // The object's marker, and for texts, data and containers their length and where it starts.
    bool object(uint64_t index, Object* object) const
    {
        uint64_t offset = 0;
        if (index >= objectCount_ || !bigEndian(std::size_t(tableOffset_ + index * offsetSize_), offsetSize_, &offset)
            || offset >= size_)
            return false;
        *object = {};
        object->marker = data_[offset];
        const unsigned type = object->marker >> 4;
        const bool container = type == 0xA || type == 0xC || type == 0xD;
        if (!container && type != 0x4 && type != 0x5 && type != 0x6)
            return true;
        std::size_t at = std::size_t(offset) + 1;
        uint64_t count = object->marker & 0x0F;
        if (count == 0x0F) {
            if (at >= size_ || (data_[at] >> 4) != 0x1)
                return false;
            const std::size_t width = std::size_t(1) << (data_[at] & 0x0F);
            if (!bigEndian(at + 1, width, &count))
                return false;
            at += 1 + width;
        }
        std::size_t unit = 1;
        if (type == 0xD) {
            if (count > std::numeric_limits<uint64_t>::max() / 2)
                return false;
            count *= 2; // keys, then values
        }
        if (container)
            unit = refSize_;
        else if (type == 0x6)
            unit = 2;
        if (at > size_ || count > (size_ - at) / unit)
            return false;
        object->payload = at;
        object->count = count;
        object->references = container ? count : 0;
        return true;
    }

    uint64_t reference(const Object& container, uint64_t n) const
    {
        uint64_t child = 0;
        bigEndian(container.payload + std::size_t(n * refSize_), refSize_, &child);
        return child;
    }

    // The exact text of an ASCII or UTF-16 string object.
    std::optional<QString> text(const Object& object) const
    {
        const unsigned char* bytes = data_ + object.payload;
        if ((object.marker >> 4) == 0x5)
            return QString::fromLatin1(reinterpret_cast<const char*>(bytes), qsizetype(object.count));
        if ((object.marker >> 4) != 0x6)
            return std::nullopt;
        QString text(qsizetype(object.count), Qt::Uninitialized);
        for (uint64_t i = 0; i < object.count; ++i)
            text[qsizetype(i)] = QChar(char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]));
        return text;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t root_ = 0;
    uint64_t tableOffset_ = 0;
    bool valid_ = false;
};

// The nesting of a binary property list, the values it stands for and their bytes, walked without
// recursion over its object table. The library copies an object for every reference to it, so a
// shared object counts once per reference, yet is measured once. False when the depth passes
// limit, the values valueLimit or their bytes byteLimit, when a container holds itself, or when
// the table points outside the file.
bool binaryShapeWithin(QByteArrayView bytes, int limit, std::uint64_t valueLimit, std::uint64_t byteLimit)
{
    Q_ASSERT(limit < std::numeric_limits<uint16_t>::max());
    const BinaryPlistTable table(bytes);
    if (!table.valid())
        return false;
    const uint64_t objectCount = table.objectCount();

    // Height, value count and bytes of each object once measured; zero while unvisited. None
    // passes its limit.
    struct Measure {
        uint16_t height = 0;
        uint64_t values = 0;
        uint64_t bytes = 0;
    };
    std::vector<Measure> measured(static_cast<std::size_t>(objectCount));
    std::vector<bool> onPath(std::size_t(objectCount), false);
    struct Frame {
        uint64_t index;
        BinaryPlistTable::Object object;
        uint64_t next = 0;
        uint16_t tallest = 0;
        uint64_t values = 1; // itself and the children measured so far
        uint64_t bytes = 0;
    };
    std::vector<Frame> path;
    const auto enter = [&](uint64_t index) {
        Frame frame{index, {}};
        if (!table.object(index, &frame.object))
            return false;
        // Its own bytes: a marker and its units (for a container, its references).
        const std::size_t unit = frame.object.references ? table.refSize() : (frame.object.marker >> 4) == 0x6 ? 2 : 1;
        frame.bytes = 1 + frame.object.count * unit;
        onPath[index] = true;
        path.push_back(frame);
        return path.size() <= std::size_t(limit) && frame.bytes <= byteLimit;
    };
    if (!enter(table.root()))
        return false;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.object.references) {
            const Measure done{uint16_t(frame.tallest + 1), frame.values, frame.bytes};
            measured[frame.index] = done;
            onPath[frame.index] = false;
            path.pop_back();
            if (!path.empty()) {
                Frame& parent = path.back();
                parent.tallest = std::max(parent.tallest, done.height);
                if ((parent.values += done.values) > valueLimit || (parent.bytes += done.bytes) > byteLimit)
                    return false;
            }
            continue;
        }
        const uint64_t child = table.reference(frame.object, frame.next);
        ++frame.next;
        if (child >= objectCount || onPath[child])
            return false;
        if (const Measure& known = measured[child]; known.height != 0) {
            frame.tallest = std::max(frame.tallest, known.height);
            if (path.size() + known.height > std::size_t(limit) || (frame.values += known.values) > valueLimit
                || (frame.bytes += known.bytes) > byteLimit)
                return false;
            continue;
        }
        if (!enter(child))
            return false;
    }
    return true;
}

// Whether the library can parse the bytes without nesting deeper than the limit allows or making
// more values and bytes than the file's size allows. The root dictionary is one level, and the XML
// file wraps it in a plist element holding leaf elements; XML cannot share a value, so its
// elements stay within the budget.
bool shapeWithinLimits(QByteArrayView bytes, qint64 maxFileSize)
{
    if (bytes.startsWith("bplist00"))
        return binaryShapeWithin(bytes, kMaxDepth + 1, valueBudget(bytes.size()),
                                 expandedByteBudget(bytes.size(), maxFileSize));
    return xmlNestingWithin(bytes, kMaxDepth + 2);
}

// The library drops lone surrogates from a binary file's UTF-16 texts and ends its texts at
// U+0000. Walking the file's objects beside the library's tree, each text holding a character that
// XML cannot hold takes the form a save gives it (textAsData), which reads as the exact text. A part of the tree that does not mirror the objects (a repeated key, say) is
// left as the library read it. The shape was checked, so the walk is bounded.
class BinaryTextRestorer {
public:
    explicit BinaryTextRestorer(QByteArrayView bytes) : table_(bytes) {}

    void restore(plist_t root)
    {
        if (table_.valid() && holdsSuchText())
            visit(table_.root(), root, 0);
    }

private:
    // Whether any object is a UTF-16 text or an ASCII one holding U+0000, which alone the library
    // reads differently.
    bool holdsSuchText() const
    {
        for (uint64_t i = 0; i < table_.objectCount(); ++i) {
            BinaryPlistTable::Object object;
            if (!table_.object(i, &object))
                return false;
            const unsigned type = object.marker >> 4;
            if (type == 0x6
                || (type == 0x5 && std::memchr(table_.data() + object.payload, 0, std::size_t(object.count))))
                return true;
        }
        return false;
    }

    // The node standing for a text that XML cannot hold; null for any other object.
    PlistNode restoredText(uint64_t index) const
    {
        BinaryPlistTable::Object object;
        if (!table_.object(index, &object))
            return {};
        const std::optional<QString> text = table_.text(object);
        if (!text || !holdsCharacterOutsideXml(*text))
            return {};
        const QByteArray bytes = textAsData(*text);
        return PlistNode(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }

    void visit(uint64_t index, plist_t node, int depth)
    {
        BinaryPlistTable::Object object;
        if (depth > kMaxDepth + 1 || !table_.object(index, &object))
            return;
        const unsigned type = object.marker >> 4;
        if ((type == 0xA || type == 0xC) && plist_get_node_type(node) == PLIST_ARRAY
            && plist_array_get_size(node) == object.references) {
            for (uint32_t i = 0; i < uint32_t(object.references); ++i) {
                const uint64_t child = table_.reference(object, i);
                if (PlistNode text = restoredText(child))
                    plist_array_set_item(node, text.release(), i);
                else
                    visit(child, plist_array_get_item(node, i), depth + 1);
            }
        } else if (type == 0xD && plist_get_node_type(node) == PLIST_DICT) {
            const uint64_t entries = object.references / 2;
            std::set<QString> keys;
            for (uint64_t i = 0; i < entries; ++i) {
                BinaryPlistTable::Object key;
                const std::optional<QString> name = table_.object(table_.reference(object, i), &key)
                                                        ? table_.text(key) : std::nullopt;
                // A key the library reads otherwise, or one given twice, cannot be told apart.
                if (!name || holdsCharacterOutsideXml(*name) || !keys.insert(*name).second)
                    return;
            }
            if (plist_dict_get_size(node) != entries)
                return;
            for (uint64_t i = 0; i < entries; ++i) {
                BinaryPlistTable::Object keyObject;
                table_.object(table_.reference(object, i), &keyObject);
                const QByteArray name = table_.text(keyObject)->toUtf8();
                const uint64_t child = table_.reference(object, entries + i);
                plist_t item = plist_dict_get_item(node, name.constData());
                if (!item)
                    continue;
                if (PlistNode text = restoredText(child))
                    plist_dict_set_item(node, name.constData(), text.release());
                else
                    visit(child, item, depth + 1);
            }
        }
    }

    BinaryPlistTable table_;
};

// The bytes of the file, or why they cannot be read: kind is Readable when bytes were read.
FileContents readSettingsBytes(const QString& path, qint64 maxFileSize, QByteArray* fileBytes)
{
    RegularFileRead read = readRegularFile(path, maxFileSize);
    FileContents result;
    switch (read.outcome) {
    case RegularFileRead::Outcome::Absent:
        break;
    case RegularFileRead::Outcome::Refused:
        result.kind = FileContents::Kind::Unreadable;
        result.problem = std::move(read.problem);
        break;
    case RegularFileRead::Outcome::Read:
        result.kind = FileContents::Kind::Readable;
        *fileBytes = std::move(read.bytes);
        break;
    }
    return result;
}

// The library's reading of the bytes: refused when nested deeper than it can parse, standing for
// more than the file's size allows, or when the root is not a dictionary.
FileContents parseWithLibrary(const QByteArray& bytes, qint64 maxFileSize)
{
    FileContents result;
    result.kind = FileContents::Kind::Unreadable;
    if (!shapeWithinLimits(bytes, maxFileSize)) {
        result.problem = QStringLiteral("the property list is nested too deeply, holds too many values or is malformed");
        return result;
    }
    plist_t root = nullptr;
    {
        CNumericLocale locale;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    }
    result.root.reset(root);
    if (!root) {
        result.problem = QStringLiteral("not a property list");
        return result;
    }
    if (plist_get_node_type(root) != PLIST_DICT) {
        result.root.reset();
        result.problem = QStringLiteral("the property list is not a dictionary");
        return result;
    }
    if (bytes.startsWith("bplist00"))
        BinaryTextRestorer(bytes).restore(root);
    result.kind = FileContents::Kind::Readable;
    return result;
}

FileContents readSettingsFile(const QString& path, qint64 maxFileSize)
{
    QByteArray bytes;
    FileContents result = readSettingsBytes(path, maxFileSize, &bytes);
    if (result.kind != FileContents::Kind::Readable)
        return result;
    result.size = bytes.size();
    result.values = XmlPlistReader().readDictionary(bytes);
    if (result.values)
        return result;
    FileContents parsed = parseWithLibrary(bytes, maxFileSize);
    parsed.size = bytes.size();
    return parsed;
}

// Replaces the file atomically; readers see the old or the new contents, never a part. A document
// larger than maxFileSize is not written (*tooLarge tells so): it could not be read back.
bool writeSettingsFile(const QString& path, plist_t root, qint64 maxFileSize, QString* problem, qint64* written = nullptr,
                       bool* tooLarge = nullptr)
{
    char* xml = nullptr;
    uint32_t length = 0;
    {
        CNumericLocale locale;
        plist_to_xml(root, &xml, &length);
    }
    const std::unique_ptr<char, void (*)(char*)> xmlOwner(xml, plist_to_xml_free);
    if (!xml) {
        *problem = QStringLiteral("the settings could not be encoded");
        return false;
    }
    if (qint64(length) > maxFileSize) {
        *problem = QStringLiteral("the settings would take more than the %1 MB that can be read back")
                       .arg(maxFileSize / (1024 * 1024));
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = file.errorString();
        return false;
    }
    // The temporary file becomes the settings file: owner-only before anything is written to it.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        file.cancelWriting();
        *problem = QStringLiteral("the file permissions could not be set");
        return false;
    }
    if (file.write(xml, length) != qint64(length) || !file.commit()) {
        *problem = file.errorString();
        return false;
    }
    if (written)
        *written = qint64(length);
    return true;
}

bool ensureFolder(const QString& folder, QString* problem)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!makePrivateFolder(folder)) {
        *problem = QStringLiteral("the folder %1 could not be created").arg(folder);
        return false;
    }
    return true;
}

// Renames an unreadable file to "<name>.corrupt-<UTC time>" (plus "-2", "-3"… when taken).
// Empty when it could not be moved.
QString keepAside(const QString& path)
{
    const QString base = path + QLatin1String(".corrupt-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = base + u'-' + QString::number(n);
    return QFile::rename(path, target) ? target : QString();
}

// Side files of a settings file, oldest first: "<name>.pending-<UTC time>-<process id>". Each
// process writes its own, so none replaces another's.
QStringList sideFilesOf(const QString& path)
{
    const QFileInfo settings(path);
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(settings.fileName()) + QStringLiteral("\\.pending-\\d{8}T\\d{9}Z-\\d+")));
    QStringList names = settings.dir().entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    names.removeIf([&](const QString& name) { return !pattern.match(name).hasMatch(); });
    QStringList paths;
    for (const QString& name : names)
        paths.push_back(settings.dir().filePath(name));
    return paths;
}

QString newSideFilePath(const QString& path)
{
    return path + QStringLiteral(".pending-")
           + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'")) + u'-'
           + QString::number(QCoreApplication::applicationPid());
}

} // namespace

struct PlistSettingsSuite::State : std::enable_shared_from_this<PlistSettingsSuite::State> {
    QString path;
    Options options;

    mutable std::mutex mutex; // guards the members below it up to saveMutex
    CachedValues values;
    // Keys changed or removed since the last save, with the stamp of their latest change.
    std::map<QString, quint64> changes;
    quint64 changeCounter = 0;
    bool saveScheduled = false;
    // Saves that failed in a row; sets the delay of the next retry.
    int failedSaves = 0;
    SettingsStorageState storageState = SettingsStorageState::Fresh;
    // The size of the file as last read or written.
    qint64 storedBytes = 0;
    std::optional<CorruptSettingsFile> report;
    std::function<void(const SettingsSaveNotice&)> noticeHandler;
    std::optional<SettingsSaveNotice> undeliveredNotice;
    // A deferral was told and no save has succeeded since.
    bool deferralTold = false;
    // The suite is being destroyed: nobody is left to tell.
    bool closing = false;
    // Scheduled saves are written by this thread of the suite's own, started by the first one, so
    // that the scheduler's thread only hands them over; several asked for while one is written
    // make one more save, of the latest values.
    std::thread writer;
    std::condition_variable writerWake;
    bool writeRequested = false;
    bool writerStopped = false;
    // Values the cache let go of while the writer is on, freed by the writer: freeing a long list
    // would stall the thread that changed it.
    std::vector<CachedValue> retired;

    // One save at a time; never held together with mutex while waiting.
    std::mutex saveMutex;
    // Guarded by saveMutex: an unreadable file that could not be moved was reported.
    bool stuckFileReported = false;
    // Guarded by saveMutex: side files taken back at opening, removed by the first save that
    // writes their changes.
    QStringList recoveredSideFiles;

    void open();
    // Stores or (value empty) removes a key and schedules a save.
    void recordChange(const QString& key, std::optional<CachedValue> value);
    bool writesInBackground() const { return options.scheduler && !options.writeOnSchedulerThread && !options.readOnly; }
    // Has the writer save now.
    void requestWrite();
    void runWriter();
    // Lets the writer finish the save it is writing and ends it.
    void stopWriter();
    // Takes back the changes of side files that earlier processes left.
    void recoverSideFiles();
    bool save();
    // Schedules a save after delay unless one is scheduled already.
    void scheduleSave(std::chrono::milliseconds delay);
    // Writes the pending changes into a new side file, after which they are no longer pending.
    // False when even that failed.
    bool writeSideFile();
    void notify(const SettingsSaveNotice& notice);
    // Under the settings lock: moves an unreadable file out of the way. False when it must stay.
    bool setAsideUnreadable(const QString& problem);
    void reportCorrupt(const CorruptSettingsFile& file);
    void adopt(FileContents& contents);
};

void PlistSettingsSuite::State::adopt(FileContents& contents)
{
    std::lock_guard lock(mutex);
    if (contents.kind == FileContents::Kind::Readable) {
        values = toCachedValues(contents.takeValues());
        storageState = SettingsStorageState::Loaded;
        storedBytes = contents.size;
    } else {
        values.clear();
        storedBytes = 0;
        storageState = contents.kind == FileContents::Kind::Absent ? SettingsStorageState::Fresh
                                                                   : SettingsStorageState::Corrupt;
    }
}

void PlistSettingsSuite::State::open()
{
    FileContents contents = readSettingsFile(path, options.maxFileSize);
    adopt(contents);
    if (contents.kind == FileContents::Kind::Unreadable) {
        if (options.readOnly) {
            reportCorrupt({path, QString(), contents.problem});
        } else {
            // Another process may have replaced the file meanwhile: look again under the lock
            // before moving anything.
            QLockFile lockFile(path + QLatin1String(".lock"));
            if (!lockFile.tryLock(int(options.lockWait.count()))) {
                stuckFileReported = true;
                reportCorrupt({path, QString(), contents.problem});
            } else {
                contents = readSettingsFile(path, options.maxFileSize);
                if (contents.kind == FileContents::Kind::Unreadable)
                    setAsideUnreadable(contents.problem);
                else
                    adopt(contents);
            }
        }
    }
    recoverSideFiles();
}

void PlistSettingsSuite::State::recoverSideFiles()
{
    const QStringList sideFiles = sideFilesOf(path);
    if (sideFiles.isEmpty())
        return;
    QStringList recovered;
    {
        std::lock_guard lock(mutex);
        for (const QString& sidePath : sideFiles) {
            FileContents side = readSettingsFile(sidePath, options.maxFileSize);
            if (side.kind != FileContents::Kind::Readable) {
                qCWarning(lcPlatform, "Unsaved settings in %s cannot be read (%s); they are left as they are",
                          qUtf8Printable(sidePath), qUtf8Printable(side.problem));
                continue;
            }
            const Dictionary contents = side.takeValues();
            const auto changed = contents.find(QLatin1String(kSideChangedKey));
            if (changed != contents.end() && changed->second.asDictionary()) {
                for (const auto& [key, value] : *changed->second.asDictionary()) {
                    values.insert_or_assign(key, CachedValue(value));
                    changes.insert_or_assign(key, ++changeCounter);
                }
            }
            const auto removed = contents.find(QLatin1String(kSideRemovedKey));
            if (removed != contents.end() && removed->second.asList()) {
                for (const Value& key : *removed->second.asList()) {
                    if (const std::optional<QString> name = key.toString()) {
                        values.erase(*name);
                        changes.insert_or_assign(*name, ++changeCounter);
                    }
                }
            }
            recovered.push_back(sidePath);
        }
        // A read-only suite shows the changes, but leaves saving them to a writer.
        if (options.readOnly)
            changes.clear();
    }
    if (recovered.isEmpty() || options.readOnly)
        return;
    qCWarning(lcPlatform, "Took back settings that could not be saved before from %s",
              qUtf8Printable(recovered.join(QStringLiteral(", "))));
    recoveredSideFiles = recovered;
    notify({SettingsSaveNotice::Kind::Recovered, path, QString()});
    scheduleSave(options.saveDelay);
}

void PlistSettingsSuite::State::notify(const SettingsSaveNotice& notice)
{
    std::function<void(const SettingsSaveNotice&)> handler;
    {
        std::lock_guard lock(mutex);
        if (closing)
            return;
        if (!noticeHandler) {
            undeliveredNotice = notice;
            return;
        }
        handler = noticeHandler;
    }
    handler(notice);
}

void PlistSettingsSuite::State::scheduleSave(std::chrono::milliseconds delay)
{
    if (!options.scheduler || options.readOnly)
        return;
    {
        std::lock_guard lock(mutex);
        if (std::exchange(saveScheduled, true))
            return;
    }
    options.scheduler->schedule(delay, [weakState = std::weak_ptr<State>(shared_from_this())] {
        if (const std::shared_ptr<State> state = weakState.lock()) {
            {
                std::lock_guard lock(state->mutex);
                state->saveScheduled = false;
            }
            if (state->writesInBackground())
                state->requestWrite();
            else
                state->save();
        }
    });
}

void PlistSettingsSuite::State::requestWrite()
{
    std::lock_guard lock(mutex);
    if (writerStopped)
        return;
    writeRequested = true;
    if (!writer.joinable())
        writer = std::thread([this] { runWriter(); });
    writerWake.notify_one();
}

void PlistSettingsSuite::State::runWriter()
{
    for (;;) {
        std::vector<CachedValue> released;
        {
            std::unique_lock lock(mutex);
            writerWake.wait(lock, [this] { return writeRequested || writerStopped; });
            released.swap(retired);
            if (writerStopped)
                return;
            writeRequested = false;
        }
        released.clear();
        save();
    }
}

void PlistSettingsSuite::State::stopWriter()
{
    {
        std::lock_guard lock(mutex);
        writerStopped = true;
        writerWake.notify_one();
    }
    // No thread is started once writerStopped is set.
    if (writer.joinable())
        writer.join();
}

bool PlistSettingsSuite::State::writeSideFile()
{
    CachedValues changed;
    ValueList removed;
    std::map<QString, quint64> kept;
    {
        std::lock_guard lock(mutex);
        if (changes.empty())
            return true;
        kept = changes;
        for (const auto& [key, stamp] : changes) {
            if (const auto it = values.find(key); it != values.end())
                changed.insert_or_assign(key, it->second);
            else
                removed.emplace_back(key);
        }
    }
    const QString sidePath = newSideFilePath(path);
    const PlistNode root(plist_new_dict());
    plist_dict_set_item(root.get(), kSideChangedKey, toPlist(changed).release());
    plist_dict_set_item(root.get(), kSideRemovedKey, toPlist(Value(std::move(removed))).release());
    QString problem;
    if (!writeSettingsFile(sidePath, root.get(), options.maxFileSize, &problem)) {
        qCCritical(lcPlatform, "Unsaved settings could not be kept in %s either (%s); they are lost",
                   qUtf8Printable(sidePath), qUtf8Printable(problem));
        return false;
    }
    qCWarning(lcPlatform, "Unsaved settings were kept in %s; the next start takes them back",
              qUtf8Printable(sidePath));
    // Changes made meanwhile stay pending; those in the side file would only be kept twice.
    std::lock_guard lock(mutex);
    std::erase_if(changes, [&](const auto& change) {
        const auto written = kept.find(change.first);
        return written != kept.end() && written->second == change.second;
    });
    return true;
}

bool PlistSettingsSuite::State::setAsideUnreadable(const QString& problem)
{
    const QString aside = keepAside(path);
    if (aside.isEmpty()) {
        if (!stuckFileReported) {
            stuckFileReported = true;
            reportCorrupt({path, QString(), problem});
        }
        return false;
    }
    reportCorrupt({path, aside, problem});
    return true;
}

void PlistSettingsSuite::State::reportCorrupt(const CorruptSettingsFile& file)
{
    if (file.keptAsidePath.isEmpty())
        qCWarning(lcPlatform, "Settings file %s cannot be read (%s); it is left as it is and not overwritten",
                  qUtf8Printable(file.path), qUtf8Printable(file.reason));
    else
        qCWarning(lcPlatform, "Settings file %s cannot be read (%s); it was kept as %s",
                  qUtf8Printable(file.path), qUtf8Printable(file.reason), qUtf8Printable(file.keptAsidePath));
    std::lock_guard lock(mutex);
    report = file;
}

void PlistSettingsSuite::State::recordChange(const QString& key, std::optional<CachedValue> value)
{
    // Freed once the lock is released, unless the writer frees it.
    std::optional<CachedValue> previous;
    {
        std::lock_guard lock(mutex);
        if (const auto it = values.find(key); it != values.end()) {
            previous = std::move(it->second);
            values.erase(it);
        }
        if (value)
            values.insert_or_assign(key, std::move(*value));
        if (previous && writesInBackground() && !writerStopped)
            retired.push_back(*std::exchange(previous, std::nullopt));
        if (options.readOnly)
            return;
        changes.insert_or_assign(key, ++changeCounter);
    }
    scheduleSave(options.saveDelay);
}

bool PlistSettingsSuite::State::save()
{
    std::lock_guard saveLock(saveMutex);
    if (options.readOnly)
        return true;

    // A snapshot: the values are shared, not copied, and never change.
    std::map<QString, quint64> pending;
    CachedValues known;
    {
        std::lock_guard lock(mutex);
        if (changes.empty())
            return true;
        pending = changes;
        known = values;
    }
    // What the file holds once written.
    CachedValues merged;

    QString problem;
    qint64 writtenBytes = 0;
    bool tooLarge = false;
    const bool written = [&] {
        if (!ensureFolder(QFileInfo(path).absolutePath(), &problem))
            return false;
        QLockFile lockFile(path + QLatin1String(".lock"));
        if (!lockFile.tryLock(int(options.lockWait.count()))) {
            problem = QStringLiteral("another process holds the settings lock");
            return false;
        }
        FileContents contents = readSettingsFile(path, options.maxFileSize);
        if (contents.kind == FileContents::Kind::Unreadable && !setAsideUnreadable(contents.problem)) {
            problem = QStringLiteral("an unreadable settings file is in the way");
            return false;
        }
        // The keys this suite changed come from its cache, every other one from the file, where
        // another process may have changed it; without a readable file, everything this suite
        // knows is written. Every value is written through one conversion, which keeps the file
        // well-formed whatever the file held before.
        merged = contents.kind == FileContents::Kind::Readable ? toCachedValues(contents.takeValues()) : known;
        for (const auto& [key, stamp] : pending) {
            if (const auto it = known.find(key); it != known.end())
                merged.insert_or_assign(key, it->second);
            else
                merged.erase(key);
        }
        const PlistNode root = toPlist(merged);
        if (!writeSettingsFile(path, root.get(), options.maxFileSize, &problem, &writtenBytes, &tooLarge))
            return false;
        // Their changes were pending from the start, so this save wrote them. Removed under the
        // lock, where no other process is saving.
        for (const QString& sidePath : std::exchange(recoveredSideFiles, {}))
            QFile::remove(sidePath);
        return true;
    }();
    if (!written) {
        int failures = 0;
        bool tell = false;
        {
            std::lock_guard lock(mutex);
            failures = ++failedSaves;
            tell = !std::exchange(deferralTold, true);
        }
        if (tell)
            notify({SettingsSaveNotice::Kind::Deferred, path, problem});
        // Waiting changes nothing for a save too large to read back: the next change tries again.
        if (tooLarge) {
            qCWarning(lcPlatform, "Settings were not saved to %s: %s; the changes stay pending until a later change",
                      qUtf8Printable(path), qUtf8Printable(problem));
            return false;
        }
        const auto retryDelay = std::min<std::chrono::milliseconds>(
            kFirstRetryDelay * (qint64(1) << std::min(failures - 1, 16)), PlistSettingsSuite::kMaxRetryDelay);
        qCWarning(lcPlatform, "Settings could not be saved to %s: %s; the changes stay pending and saving is "
                              "tried again in %lld ms",
                  qUtf8Printable(path), qUtf8Printable(problem), static_cast<long long>(retryDelay.count()));
        scheduleSave(retryDelay);
        return false;
    }

    // Keys changed again while the file was written keep the cache's newer value and stay
    // pending. The values let go of are freed once the lock is released.
    std::lock_guard lock(mutex);
    failedSaves = 0;
    deferralTold = false;
    storedBytes = writtenBytes;
    for (auto it = changes.begin(); it != changes.end();) {
        const auto saved = pending.find(it->first);
        if (saved != pending.end() && saved->second == it->second) {
            it = changes.erase(it);
            continue;
        }
        if (const auto current = values.find(it->first); current != values.end())
            merged.insert_or_assign(it->first, current->second);
        else
            merged.erase(it->first);
        ++it;
    }
    values.swap(merged);
    return true;
}

PlistSettingsSuite::PlistSettingsSuite(QString filePath, Options options) : state_(std::make_shared<State>())
{
    state_->path = std::move(filePath);
    state_->options = options;
    state_->open();
}

PlistSettingsSuite::~PlistSettingsSuite()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
    }
    state_->stopWriter();
    saveBeforeQuit();
}

std::optional<Value> PlistSettingsSuite::value(const QString& key) const
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->values.find(key);
    if (it == state_->values.end())
        return std::nullopt;
    return it->second.read();
}

void PlistSettingsSuite::readValue(const QString& key, const std::function<void(const Value*)>& read) const
{
    std::lock_guard lock(state_->mutex);
    const auto it = state_->values.find(key);
    read(it == state_->values.end() ? nullptr : &it->second.read());
}

void PlistSettingsSuite::setValue(const QString& key, const Value& value)
{
    state_->recordChange(key, value.isNull() ? std::nullopt : std::optional<CachedValue>(CachedValue(value)));
}

void PlistSettingsSuite::setSharedList(const QString& key, SharedValueList entries)
{
    state_->recordChange(key, CachedValue(std::move(entries)));
}

void PlistSettingsSuite::removeValue(const QString& key)
{
    state_->recordChange(key, std::nullopt);
}

void PlistSettingsSuite::synchronize()
{
    state_->save();
}

bool PlistSettingsSuite::flush()
{
    return state_->save();
}

SettingsStorageState PlistSettingsSuite::storageState() const
{
    std::lock_guard lock(state_->mutex);
    return state_->storageState;
}

std::optional<CorruptSettingsFile> PlistSettingsSuite::takeCorruptFileReport()
{
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->report, std::nullopt);
}

void PlistSettingsSuite::setSaveNoticeHandler(std::function<void(const SettingsSaveNotice&)> handler)
{
    std::optional<SettingsSaveNotice> undelivered;
    {
        std::lock_guard lock(state_->mutex);
        state_->noticeHandler = std::move(handler);
        if (state_->noticeHandler)
            undelivered = std::exchange(state_->undeliveredNotice, std::nullopt);
    }
    if (undelivered)
        state_->notify(*undelivered);
}

std::optional<qint64> PlistSettingsSuite::storageRoom() const
{
    std::lock_guard lock(state_->mutex);
    return state_->options.maxFileSize - state_->storedBytes;
}

bool PlistSettingsSuite::saveBeforeQuit()
{
    return state_->save() || state_->writeSideFile();
}

bool PlistSettingsSuite::hasPendingChanges() const
{
    std::lock_guard lock(state_->mutex);
    return !state_->changes.empty();
}

QString PlistSettingsSuite::filePath() const
{
    return state_->path;
}

bool PlistSettingsSuite::isReadOnly() const
{
    return state_->options.readOnly;
}

Dictionary PlistSettingsSuite::values() const
{
    std::lock_guard lock(state_->mutex);
    Dictionary whole;
    for (auto& [key, value] : state_->values)
        whole.emplace(key, value.read());
    return whole;
}

std::optional<Dictionary> PlistSettingsSuite::readWithStreamedList(const QString& filePath, const QString& listKey,
                                                                   const std::function<void(Value&&)>& entry,
                                                                   const QString& skippedKey,
                                                                   const std::function<bool(std::size_t)>& keepsSkipped)
{
    if (!sideFilesOf(filePath).isEmpty())
        return std::nullopt;
    QByteArray bytes;
    if (readSettingsBytes(filePath, kMaxFileSize, &bytes).kind != FileContents::Kind::Readable)
        return std::nullopt;
    XmlPlistReader reader;
    reader.streamRootArray(listKey, entry, skippedKey, keepsSkipped);
    return reader.readDictionary(bytes);
}

namespace {

// The bytes of a text between the tags of its element.
qint64 escapedSize(const QString& text)
{
    qint64 size = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        size += u == u'&' ? 5 : u == u'<' || u == u'>' ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
    }
    return size;
}

// Base64 of n bytes, in lines of at most 52 characters, each on a line of its own.
qint64 dataSize(qint64 bytes, int depth)
{
    const qint64 encoded = (bytes + 2) / 3 * 4;
    const qint64 lines = (encoded + 51) / 52;
    return encoded + lines * (depth + 1);
}

} // namespace

qint64 storedSizeOf(const Value& value, int depth)
{
    // Each element stands on its own line, indented by a tab per level.
    const qint64 line = depth + 1;
    const Value::Storage& storage = value.storage();
    if (const bool* b = std::get_if<bool>(&storage))
        return line + (*b ? 7 : 8);
    if (const qint64* i = std::get_if<qint64>(&storage))
        return line + 19 + QByteArray::number(*i).size();
    if (const double* d = std::get_if<double>(&storage))
        return line + 13 + QByteArray::number(*d, 'g', 17).size();
    if (const QString* s = std::get_if<QString>(&storage)) {
        if (holdsCharacterOutsideXml(*s))
            return 2 * line + 13 + dataSize(textAsData(*s).size(), depth);
        return line + 17 + escapedSize(*s);
    }
    if (const ValueList* list = std::get_if<ValueList>(&storage)) {
        if (list->empty())
            return line + 8;
        qint64 size = 2 * line + 15;
        for (const Value& item : *list)
            size += storedSizeOf(item, depth + 1);
        return size;
    }
    if (const Dictionary* dictionary = std::get_if<Dictionary>(&storage)) {
        if (dictionary->size() == 1 && dictionary->begin()->first == foreignElementKey()) {
            if (const QString* element = std::get_if<QString>(&dictionary->begin()->second.storage()))
                return line + 2 * element->size();
        }
        if (dictionary->empty())
            return line + 7;
        qint64 size = 2 * line + 13;
        for (const auto& [key, item] : *dictionary) {
            if (item.isNull())
                continue;
            size += line + 1 + 11 + escapedSize(QString::fromUtf8(plistKey(key))) + storedSizeOf(item, depth + 1);
        }
        return size;
    }
    return 0;
}

bool holdsPropertyListElement(const Dictionary& dictionary)
{
    return bool(foreignNode(dictionary));
}

std::optional<Value> plistValueThroughLibrary(QByteArrayView bytes)
{
    if (!shapeWithinLimits(bytes, PlistSettingsSuite::kMaxFileSize))
        return std::nullopt;
    plist_t parsed = nullptr;
    {
        CNumericLocale locale;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &parsed);
    }
    const PlistNode root(parsed);
    if (!root)
        return std::nullopt;
    if (bytes.startsWith("bplist00"))
        BinaryTextRestorer(bytes).restore(root.get());
    if (plist_get_node_type(root.get()) == PLIST_DICT)
        return Value(toDictionary(root.get()));
    PlistTextCache texts;
    return toValue(root.get(), 0, texts);
}

} // namespace quillery
