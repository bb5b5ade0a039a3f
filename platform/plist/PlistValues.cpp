#include "platform/plist/PlistValues.h"

#include "base/Utf8.h"
#include "platform/PlistTextCache.h"
#include "platform/plist/PlistShapeGuards.h"

#include <plist/plist.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quillery {

namespace {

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

// Marks data that holds a text in UTF-8 with the three-byte forms of lone surrogates
// (LoneSurrogate::threeByteForm). No UTF-8 holds this byte, so neither the
// form below for texts with controls nor data of the user's that is a text can start with it.
constexpr char kMarkedTextByte = '\xFF';

locale_t cNumericLocale()
{
    // Lives as long as the program; uselocale(0) only reports the current locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

void PlistDeleter::operator()(void* node) const
{
    plist_free(node);
}

CNumericLocale::CNumericLocale() : previous_(uselocale(cNumericLocale())) {}

CNumericLocale::~CNumericLocale()
{
    uselocale(previous_);
}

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

QByteArray textAsData(QStringView text)
{
    if (!needsMarkedData(text))
        return text.toUtf8();
    QByteArray bytes(1 + 3 * text.size(), Qt::Uninitialized);
    bytes[0] = kMarkedTextByte;
    const char* const end = encodeUtf8(text, bytes.data() + 1, LoneSurrogate::threeByteForm);
    bytes.truncate(end - bytes.constData());
    return bytes;
}

std::optional<QString> textStoredAsData(std::string_view bytes)
{
    std::optional<QString> text;
    if (bytes.starts_with(kMarkedTextByte)) {
        text = decodeGeneralizedUtf8(QByteArrayView(bytes.data() + 1, qsizetype(bytes.size() - 1)));
    } else {
        const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) {
            return c > 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        });
        if (control)
            text = decodeUtf8Strictly(QByteArrayView(bytes.data(), qsizetype(bytes.size())), ByteOrderMark::keep);
    }
    // Data that only looks like one of the forms (controls behind the marker, or a noncharacter
    // without it) is no text a save wrote: read as a text, it would be written back as other bytes.
    if (!text || !holdsCharacterOutsideXml(*text)
        || textAsData(*text) != QByteArrayView(bytes.data(), qsizetype(bytes.size())))
        return std::nullopt;
    return text;
}

const QString& foreignElementKey()
{
    static const QString key = QChar(0) + QStringLiteral("plist-element");
    return key;
}

namespace {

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
    const std::string_view element = document.substr(start + kStart.size(), end - start - kStart.size());
    return decodeUtf8Strictly(QByteArrayView(element.data(), qsizetype(element.size())), ByteOrderMark::keep)
        .value_or(QString())
        .trimmed();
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

} // namespace

bool holdsPropertyListElement(const Dictionary& dictionary)
{
    return bool(foreignNode(dictionary));
}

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

std::optional<Value> toValue(plist_t node, int depth, PlistTextCache& texts)
{
    if (depth > kMaxPlistDepth)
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

namespace {

Dictionary toDictionary(plist_t dict, int depth, PlistTextCache& texts)
{
    Dictionary result;
    forEachEntry(dict, [&](const char* key, plist_t item) {
        if (std::optional<Value> value = toValue(item, depth, texts))
            result.insert_or_assign(texts.text(key, std::strlen(key)), std::move(*value));
    });
    return result;
}

} // namespace

Dictionary toDictionary(plist_t dict)
{
    PlistTextCache texts;
    return toDictionary(dict, 0, texts);
}

} // namespace quillery
