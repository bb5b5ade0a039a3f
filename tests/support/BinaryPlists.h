#pragma once

#include "base/Value.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>

namespace quillery::test {

inline QByteArray bigEndian(std::uint64_t value, int width)
{
    QByteArray bytes;
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

// A binary property list of the given encoded objects, object 0 being the root, with offsets
// `width` bytes wide; references inside the objects must be refWidth bytes wide.
inline QByteArray binaryPlist(const QList<QByteArray>& objects, int width, int refWidth)
{
    QByteArray file = "bplist00";
    QList<qsizetype> offsets;
    for (const QByteArray& object : objects) {
        offsets.append(file.size());
        file += object;
    }
    const qsizetype table = file.size();
    for (qsizetype offset : offsets)
        file += bigEndian(std::uint64_t(offset), width);
    file += QByteArray(6, '\0') + char(width) + char(refWidth) + bigEndian(std::uint64_t(objects.size()), 8)
            + bigEndian(0, 8) + bigEndian(std::uint64_t(table), 8);
    return file;
}

// {SavedWorkFlows: [{Id: "W", Future: a0}]} where a_i = [a_i+1, a_i+1] for i < levels and
// a_levels = []: no cycle, a few hundred bytes, yet 2^(levels+1) - 1 arrays once every reference
// is followed.
inline QByteArray binaryPlistSharingArrays(int levels)
{
    constexpr int kWidth = 2;
    const auto ref = [](int object) { return bigEndian(std::uint64_t(object), kWidth); };
    QList<QByteArray> objects = {
        "\xD1" + ref(1) + ref(2),
        "\x5ESavedWorkFlows",
        "\xA1" + ref(3),
        "\xD2" + ref(4) + ref(6) + ref(5) + ref(7),
        "\x52Id",
        "\x51W",
        "\x56" "Future",
    };
    for (int i = 0; i < levels; ++i)
        objects.append("\xA2" + ref(8 + i) + ref(8 + i));
    objects.append("\xA0");
    return binaryPlist(objects, kWidth, kWidth);
}

// A binary property list of the value (nulls left out) that stores each equal text once, as
// writers do, however many times it is named: a small file may stand for a far larger document.
inline QByteArray binaryPlistOf(const Value& root)
{
    constexpr int kWidth = 4;
    QList<QByteArray> objects;
    QHash<QString, int> texts;
    const auto marker = [](int type, std::size_t count) {
        const char head = char(type << 4 | int(std::min<std::size_t>(count, 15)));
        return count < 15 ? QByteArray(1, head) : QByteArray(1, head) + '\x13' + bigEndian(count, 8);
    };
    const std::function<int(const Value&)> add = [&](const Value& value) -> int {
        if (const QString* text = std::get_if<QString>(&value.storage())) {
            if (const auto known = texts.constFind(*text); known != texts.cend())
                return *known;
        }
        const int index = int(objects.size());
        objects.append(QByteArray());
        QByteArray object;
        const Value::Storage& storage = value.storage();
        if (const bool* b = std::get_if<bool>(&storage)) {
            object = *b ? "\x09" : "\x08";
        } else if (const qint64* i = std::get_if<qint64>(&storage)) {
            object = '\x13' + bigEndian(std::uint64_t(*i), 8);
        } else if (const double* d = std::get_if<double>(&storage)) {
            object = '\x23' + bigEndian(std::bit_cast<std::uint64_t>(*d), 8);
        } else if (const QString* text = std::get_if<QString>(&storage)) {
            const bool ascii = std::all_of(text->begin(), text->end(), [](QChar c) { return c.unicode() < 0x80; });
            object = marker(ascii ? 0x5 : 0x6, std::size_t(text->size()));
            for (const QChar c : *text)
                object += ascii ? QByteArray(1, char(c.unicode())) : bigEndian(c.unicode(), 2);
            texts.insert(*text, index);
        } else if (const ValueList* list = std::get_if<ValueList>(&storage)) {
            QByteArray references;
            std::size_t count = 0;
            for (const Value& item : *list) {
                if (!item.isNull()) {
                    references += bigEndian(std::uint64_t(add(item)), kWidth);
                    ++count;
                }
            }
            object = marker(0xA, count) + references;
        } else if (const Dictionary* dictionary = std::get_if<Dictionary>(&storage)) {
            QByteArray keys;
            QByteArray items;
            std::size_t count = 0;
            for (const auto& [key, item] : *dictionary) {
                if (!item.isNull()) {
                    keys += bigEndian(std::uint64_t(add(Value(key))), kWidth);
                    items += bigEndian(std::uint64_t(add(item)), kWidth);
                    ++count;
                }
            }
            object = marker(0xD, count) + keys + items;
        }
        objects[index] = object;
        return index;
    };
    add(root);
    return binaryPlist(objects, kWidth, kWidth);
}

} // namespace quillery::test
