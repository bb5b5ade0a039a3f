#include "platform/plist/StoredSize.h"

#include "platform/plist/PlistValues.h"

#include <optional>
#include <string_view>

namespace quillery {

namespace {

// What stands for a character that XML cannot hold (see holdsCharacterOutsideXml).
enum class OutsideXml {
    storedAsData, // the text is stored as data
    replaced,     // by U+FFFD, as in keys
};

// The bytes of a text between the tags of its element: "&", "<" and ">" as entities, a CR as a
// character reference (so that XML's line-end rule leaves it to every reader). Nothing for a text
// holding a character that XML cannot hold, when such a text is stored as data. One pass, without
// allocating: it measures every text of a file of hundreds of megabytes.
std::optional<qint64> escapedSize(QStringView text, OutsideXml outside)
{
    constexpr qint64 kReplacementSize = 3;
    qint64 size = 0;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t u = text[i].unicode();
        qint64 unit = 0;
        if (u < 0x80) {
            if (u >= 0x20)
                unit = u == u'&' ? 5 : u == u'<' || u == u'>' ? 4 : 1;
            else if (u == u'\r')
                unit = 5;
            else if (u == u'\t' || u == u'\n')
                unit = 1;
        } else if (u < 0x800) {
            unit = 2;
        } else if (!QChar::isSurrogate(u)) {
            unit = u >= 0xFFFE ? 0 : 3;
        } else if (QChar::isHighSurrogate(u) && i + 1 < length && QChar::isLowSurrogate(text[i + 1].unicode())) {
            unit = 4;
            ++i;
        }
        if (unit == 0) {
            if (outside == OutsideXml::storedAsData)
                return std::nullopt;
            unit = kReplacementSize;
        }
        size += unit;
    }
    return size;
}

qint64 decimalLength(qint64 number)
{
    quint64 magnitude = number < 0 ? 0 - quint64(number) : quint64(number);
    qint64 length = number < 0 ? 2 : 1;
    for (; magnitude >= 10; magnitude /= 10)
        ++length;
    return length;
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
        return line + 19 + decimalLength(*i);
    if (const double* d = std::get_if<double>(&storage))
        return line + 13 + QByteArray::number(*d, 'g', 17).size();
    if (const QString* s = std::get_if<QString>(&storage)) {
        if (const std::optional<qint64> escaped = escapedSize(*s, OutsideXml::storedAsData))
            return line + 17 + *escaped;
        return 2 * line + 13 + dataSize(textAsData(*s).size(), depth);
    }
    if (const ValueList* list = std::get_if<ValueList>(&storage)) {
        qint64 elements = 0;
        for (const Value& item : *list)
            elements += storedSizeOf(item, depth + 1);
        return storedListSize(list->size(), elements, depth);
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
            if (!item.isNull())
                size += storedEntrySize(key, storedSizeOf(item, depth + 1), depth);
        }
        return size;
    }
    return 0;
}

qint64 storedListSize(qsizetype count, qint64 elementsSize, int depth)
{
    const qint64 line = depth + 1;
    return count == 0 ? line + 8 : 2 * line + 15 + elementsSize;
}

qint64 storedEntrySize(const QString& key, qint64 valueSize, int depth)
{
    // The key's element on a line of its own, indented as the dictionary's entries.
    return depth + 2 + 11 + *escapedSize(key, OutsideXml::replaced) + valueSize;
}

qint64 storedDocumentSize(qsizetype count, qint64 entriesSize)
{
    constexpr std::string_view kProlog =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    constexpr std::string_view kEnd = "</plist>\n";
    // The root dictionary stands at depth 0, unindented.
    const qint64 root = count == 0 ? 8 : 15 + entriesSize;
    return qint64(kProlog.size() + kEnd.size()) + root;
}

} // namespace quillery
