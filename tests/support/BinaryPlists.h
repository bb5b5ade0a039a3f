#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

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

} // namespace quillery::test
