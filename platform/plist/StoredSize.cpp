#include "platform/plist/StoredSize.h"

#include "platform/plist/PlistValues.h"

namespace quillery {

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
    return depth + 2 + 11 + escapedSize(QString::fromUtf8(plistKey(key))) + valueSize;
}

} // namespace quillery
