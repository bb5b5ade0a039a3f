#include "platform/PlistSettingsSuite.h"

#include "base/LargeBuffers.h"
#include "base/Utf8.h"
#include "platform/Logging.h"
#include "platform/PlistTextCache.h"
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
// Larger files are refused without being read.
constexpr qint64 kMaxFileSize = qint64(256) * 1024 * 1024;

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

// Control characters that an XML document cannot hold, not even as character references: C0 but
// tab, line feed and carriage return, and but U+0000, which is handled apart.
bool isControlOutsideXml(char16_t c)
{
    return c > 0 && c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

bool holdsControlOutsideXml(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isControlOutsideXml(c.unicode()); });
}

// The library takes texts as C strings and would end one at its first U+0000: it is written as
// U+FFFD, so the rest of the text stays. Keys cannot hold the other controls that XML refuses
// either; they become U+FFFD too, so that the file stays well-formed for every reader.
QByteArray plistText(const QString& text, bool isKey = false)
{
    const auto replaced = [isKey](QChar c) { return c.unicode() == 0 || (isKey && isControlOutsideXml(c.unicode())); };
    if (std::none_of(text.begin(), text.end(), replaced))
        return text.toUtf8();
    QString stored = text;
    std::replace_if(stored.begin(), stored.end(), replaced, QChar(QChar::ReplacementCharacter));
    return stored.toUtf8();
}

QByteArray plistKey(const QString& key)
{
    return plistText(key, true);
}

// A text holding controls that XML refuses is written as data of its UTF-8, which other readers
// take, and read back as that text: data that is strict UTF-8 holding such a control (and no
// U+0000, which texts are never written with) is a text.
std::optional<QString> textStoredAsData(std::string_view bytes)
{
    const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) { return isControlOutsideXml(char16_t(c)); });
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
        const QByteArray text = plistText(*s);
        if (holdsControlOutsideXml(*s))
            return PlistNode(plist_new_data(text.constData(), uint64_t(text.size())));
        return PlistNode(plist_new_string(text.constData()));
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

// The values of a file's root dictionary but those under the given keys (as the file spells them).
CachedValues cachedValuesExcept(plist_t root, const std::set<QByteArray>& skipped)
{
    CachedValues result;
    PlistTextCache texts;
    forEachEntry(root, [&](const char* key, plist_t item) {
        if (skipped.contains(QByteArray(key)))
            return;
        if (std::optional<Value> value = toValue(item, 0, texts))
            result.insert_or_assign(texts.text(key, std::strlen(key)), CachedValue(std::move(*value)));
    });
    return result;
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

    Dictionary takeValues() { return values ? std::move(*values) : toDictionary(root.get()); }
};

// What a read is for: values only, or the library's tree, which a save merges into and which
// keeps the entries that values cannot hold.
enum class Reading { Values, Tree };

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

// The nesting of a binary property list and the values it stands for, walked without recursion
// over its object table. The library copies an object for every reference to it, so a container
// shared by several others counts once per reference, yet is measured once. False when the depth
// passes limit or the values valueLimit, when a container holds itself, or when the table points
// outside the file.
bool binaryShapeWithin(QByteArrayView bytes, int limit, std::uint64_t valueLimit)
{
    Q_ASSERT(limit < std::numeric_limits<uint16_t>::max());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = std::size_t(bytes.size());
    constexpr std::size_t kHeaderSize = 8;
    constexpr std::size_t kTrailerSize = 32;
    if (size < kHeaderSize + kTrailerSize)
        return false;
    const auto bigEndian = [&](std::size_t at, std::size_t width, uint64_t* out) {
        if (width == 0 || width > 8 || at > size || size - at < width)
            return false;
        uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | data[at + i];
        *out = value;
        return true;
    };
    const unsigned char* trailer = data + size - kTrailerSize;
    const std::size_t offsetSize = trailer[6];
    const std::size_t refSize = trailer[7];
    uint64_t objectCount = 0, root = 0, tableOffset = 0;
    bigEndian(size - kTrailerSize + 8, 8, &objectCount);
    bigEndian(size - kTrailerSize + 16, 8, &root);
    bigEndian(size - kTrailerSize + 24, 8, &tableOffset);
    if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || root >= objectCount
        || tableOffset >= size || objectCount > (size - tableOffset) / offsetSize)
        return false;

    // The references a container holds: where they start and how many. Nothing for other objects.
    struct Children {
        std::size_t first = 0;
        uint64_t count = 0;
    };
    const auto childrenOf = [&](uint64_t object, Children* children) {
        uint64_t offset = 0;
        if (!bigEndian(std::size_t(tableOffset + object * offsetSize), offsetSize, &offset) || offset >= size)
            return false;
        const unsigned char marker = data[offset];
        const unsigned type = marker >> 4;
        // Arrays, sets and dictionaries.
        if (type != 0xA && type != 0xC && type != 0xD) {
            *children = {};
            return true;
        }
        std::size_t at = std::size_t(offset) + 1;
        uint64_t count = marker & 0x0F;
        if (count == 0x0F) {
            if (at >= size || (data[at] >> 4) != 0x1)
                return false;
            const std::size_t width = std::size_t(1) << (data[at] & 0x0F);
            if (!bigEndian(at + 1, width, &count))
                return false;
            at += 1 + width;
        }
        if (type == 0xD) {
            if (count > std::numeric_limits<uint64_t>::max() / 2)
                return false;
            count *= 2; // keys, then values
        }
        if (at > size || count > (size - at) / refSize)
            return false;
        *children = {at, count};
        return true;
    };

    // Height and value count of each object once measured; zero while unvisited. Neither passes
    // its limit.
    std::vector<uint16_t> height(std::size_t(objectCount), 0);
    std::vector<uint64_t> values(std::size_t(objectCount), 0);
    std::vector<bool> onPath(std::size_t(objectCount), false);
    struct Frame {
        uint64_t object;
        Children children;
        uint64_t next = 0;
        uint16_t tallest = 0;
        uint64_t values = 1; // itself and the children measured so far
    };
    std::vector<Frame> path;
    const auto enter = [&](uint64_t object) {
        Frame frame{object, {}};
        if (!childrenOf(object, &frame.children))
            return false;
        onPath[object] = true;
        path.push_back(frame);
        return path.size() <= std::size_t(limit);
    };
    if (!enter(root))
        return false;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.children.count) {
            const auto measured = uint16_t(frame.tallest + 1);
            const uint64_t counted = frame.values;
            height[frame.object] = measured;
            values[frame.object] = counted;
            onPath[frame.object] = false;
            path.pop_back();
            if (!path.empty()) {
                path.back().tallest = std::max(path.back().tallest, measured);
                if ((path.back().values += counted) > valueLimit)
                    return false;
            }
            continue;
        }
        uint64_t child = 0;
        bigEndian(frame.children.first + std::size_t(frame.next * refSize), refSize, &child);
        ++frame.next;
        if (child >= objectCount || onPath[child])
            return false;
        if (height[child] != 0) {
            frame.tallest = std::max(frame.tallest, height[child]);
            if (path.size() + height[child] > std::size_t(limit) || (frame.values += values[child]) > valueLimit)
                return false;
            continue;
        }
        if (!enter(child))
            return false;
    }
    return true;
}

// Whether the library can parse the bytes without nesting deeper than the limit allows or making
// more values than the file's size allows. The root dictionary is one level, and the XML file
// wraps it in a plist element holding leaf elements; XML cannot share a value, so its elements
// stay within the budget.
bool shapeWithinLimits(QByteArrayView bytes)
{
    if (bytes.startsWith("bplist00"))
        return binaryShapeWithin(bytes, kMaxDepth + 1, valueBudget(bytes.size()));
    return xmlNestingWithin(bytes, kMaxDepth + 2);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The bytes of the file, or why they cannot be read: kind is Readable when bytes were read.
FileContents readSettingsBytes(const QString& path, QByteArray* fileBytes)
{
    FileContents result;
    // Only a file that is surely not there is absent; a folder that cannot be searched is not.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return result;
        result.kind = FileContents::Kind::Unreadable;
        result.problem = errnoText(errno);
        return result;
    }
    result.kind = FileContents::Kind::Unreadable;
    // Without blocking, so that a FIFO or a device in the file's place cannot hang the open; then
    // only a regular file of bounded size is read.
    const FileDescriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        result.problem = errnoText(errno);
        return result;
    }
    if (::fstat(file.get(), &info) != 0) {
        result.problem = errnoText(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.problem = QStringLiteral("not a regular file");
        return result;
    }
    if (info.st_size > kMaxFileSize) {
        result.problem = QStringLiteral("the file is too large");
        return result;
    }
    // Read at most one byte past the limit, in case the file grows meanwhile.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    adviseHugePages(bytes.data(), std::size_t(bytes.size()));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxFileSize)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, kMaxFileSize + 1));
        }
        const ssize_t got = ::read(file.get(), bytes.data() + filled, std::size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result.problem = errnoText(errno);
            return result;
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > kMaxFileSize) {
        result.problem = QStringLiteral("the file is too large");
        return result;
    }
    bytes.truncate(filled);
    result.kind = FileContents::Kind::Readable;
    *fileBytes = std::move(bytes);
    return result;
}

// The library's reading of the bytes: refused when nested deeper than it can parse or when the
// root is not a dictionary.
FileContents parseWithLibrary(const QByteArray& bytes)
{
    FileContents result;
    result.kind = FileContents::Kind::Unreadable;
    if (!shapeWithinLimits(bytes)) {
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
    result.kind = FileContents::Kind::Readable;
    return result;
}

FileContents readSettingsFile(const QString& path, Reading reading)
{
    QByteArray bytes;
    FileContents result = readSettingsBytes(path, &bytes);
    if (result.kind != FileContents::Kind::Readable)
        return result;
    if (reading == Reading::Values) {
        result.values = XmlPlistReader().readDictionary(bytes);
        if (result.values)
            return result;
    }
    return parseWithLibrary(bytes);
}

// Replaces the file atomically; readers see the old or the new contents, never a part.
bool writeSettingsFile(const QString& path, plist_t root, QString* problem)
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
    return true;
}

bool ensureFolder(const QString& folder, QString* problem)
{
    QDir parent = QFileInfo(folder).dir();
    if (QFileInfo(folder).isDir())
        return true;
    if (!parent.mkpath(QStringLiteral("."))
        || (!QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            && !QFileInfo(folder).isDir())) {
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
    } else {
        values.clear();
        storageState = contents.kind == FileContents::Kind::Absent ? SettingsStorageState::Fresh
                                                                   : SettingsStorageState::Corrupt;
    }
}

void PlistSettingsSuite::State::open()
{
    FileContents contents = readSettingsFile(path, Reading::Values);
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
                contents = readSettingsFile(path, Reading::Values);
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
            FileContents side = readSettingsFile(sidePath, Reading::Values);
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
    if (!writeSettingsFile(sidePath, root.get(), &problem)) {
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
    const bool written = [&] {
        if (!ensureFolder(QFileInfo(path).absolutePath(), &problem))
            return false;
        QLockFile lockFile(path + QLatin1String(".lock"));
        if (!lockFile.tryLock(int(options.lockWait.count()))) {
            problem = QStringLiteral("another process holds the settings lock");
            return false;
        }
        FileContents contents = readSettingsFile(path, Reading::Tree);
        if (contents.kind == FileContents::Kind::Unreadable && !setAsideUnreadable(contents.problem)) {
            problem = QStringLiteral("an unreadable settings file is in the way");
            return false;
        }
        // Without a readable file, everything this suite knows is written.
        PlistNode root = contents.kind == FileContents::Kind::Readable ? std::move(contents.root) : toPlist(known);
        std::set<QByteArray> writtenKeys;
        for (const auto& [key, stamp] : pending) {
            const QByteArray utf8Key = plistKey(key);
            const auto it = known.find(key);
            if (it != known.end())
                plist_dict_set_item(root.get(), utf8Key.constData(), toPlist(it->second).release());
            else
                plist_dict_remove_item(root.get(), utf8Key.constData());
            writtenKeys.insert(utf8Key);
        }
        if (!writeSettingsFile(path, root.get(), &problem))
            return false;
        // Their changes were pending from the start, so this save wrote them. Removed under the
        // lock, where no other process is saving.
        for (const QString& sidePath : std::exchange(recoveredSideFiles, {}))
            QFile::remove(sidePath);
        // The values this save wrote stay as they were handed over (a long list is not read back);
        // the other keys come from the file, where another process may have changed them.
        merged = cachedValuesExcept(root.get(), writtenKeys);
        for (const auto& [key, stamp] : pending) {
            if (const auto it = known.find(key); it != known.end())
                merged.insert_or_assign(key, it->second);
        }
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
        const auto retryDelay = std::min<std::chrono::milliseconds>(
            kFirstRetryDelay * (qint64(1) << std::min(failures - 1, 16)), PlistSettingsSuite::kMaxRetryDelay);
        qCWarning(lcPlatform, "Settings could not be saved to %s: %s; the changes stay pending and saving is "
                              "tried again in %lld ms",
                  qUtf8Printable(path), qUtf8Printable(problem), static_cast<long long>(retryDelay.count()));
        if (tell)
            notify({SettingsSaveNotice::Kind::Deferred, path, problem});
        scheduleSave(retryDelay);
        return false;
    }

    // Keys changed again while the file was written keep the cache's newer value and stay
    // pending. The values let go of are freed once the lock is released.
    std::lock_guard lock(mutex);
    failedSaves = 0;
    deferralTold = false;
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
                                                                   const QString& skippedKey)
{
    if (!sideFilesOf(filePath).isEmpty())
        return std::nullopt;
    QByteArray bytes;
    if (readSettingsBytes(filePath, &bytes).kind != FileContents::Kind::Readable)
        return std::nullopt;
    XmlPlistReader reader;
    reader.streamRootArray(listKey, entry, skippedKey);
    return reader.readDictionary(bytes);
}

bool holdsPropertyListElement(const Dictionary& dictionary)
{
    return bool(foreignNode(dictionary));
}

std::optional<Value> plistValueThroughLibrary(QByteArrayView bytes)
{
    if (!shapeWithinLimits(bytes))
        return std::nullopt;
    plist_t parsed = nullptr;
    {
        CNumericLocale locale;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &parsed);
    }
    const PlistNode root(parsed);
    if (!root)
        return std::nullopt;
    if (plist_get_node_type(root.get()) == PLIST_DICT)
        return Value(toDictionary(root.get()));
    PlistTextCache texts;
    return toValue(root.get(), 0, texts);
}

} // namespace quillery
