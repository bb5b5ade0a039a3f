#include "platform/plist/PlistShapeGuards.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace quillery {

BinaryPlistTable::BinaryPlistTable(QByteArrayView bytes)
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

bool BinaryPlistTable::bigEndian(std::size_t at, std::size_t width, uint64_t* out) const
{
    if (width == 0 || width > 8 || at > size_ || size_ - at < width)
        return false;
    uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | data_[at + i];
    *out = value;
    return true;
}

bool BinaryPlistTable::object(uint64_t index, Object* object) const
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

uint64_t BinaryPlistTable::reference(const Object& container, uint64_t n) const
{
    uint64_t child = 0;
    bigEndian(container.payload + std::size_t(n * refSize_), refSize_, &child);
    return child;
}

std::optional<QString> BinaryPlistTable::text(const Object& object) const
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

namespace {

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

} // namespace

bool shapeWithinLimits(QByteArrayView bytes, qint64 maxFileSize)
{
    if (bytes.startsWith("bplist00"))
        return binaryShapeWithin(bytes, kMaxPlistDepth + 1, valueBudget(bytes.size()),
                                 std::uint64_t(std::max<qint64>(maxFileSize, 0)));
    return xmlNestingWithin(bytes, kMaxPlistDepth + 2);
}

} // namespace quillery
