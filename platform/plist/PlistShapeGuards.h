#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillery {

// What a settings file's bytes are checked for before the library parses them. The library
// recurses once per level of nesting, so a deep file would overflow the stack, and it copies a
// shared object of a binary file once per reference, so a few hundred bytes could stand for
// millions of values.

// Files nesting containers deeper than this are refused before the library parses them.
constexpr int kMaxPlistDepth = 512;

// Whether the library can parse the bytes without nesting deeper than the limit allows, making
// more values than the file's size allows, or copying more bytes than maxFileSize, what the reader
// takes in a file: writers store an equal text once, which the library copies for every reference,
// but a text named thousands of times must not stand for gigabytes. The root dictionary is one
// level, and the XML file wraps it in a plist element holding leaf elements; XML cannot share a
// value, so its elements stay within the budgets.
bool shapeWithinLimits(QByteArrayView bytes, qint64 maxFileSize);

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

    explicit BinaryPlistTable(QByteArrayView bytes);

    bool valid() const { return valid_; }
    uint64_t objectCount() const { return objectCount_; }
    uint64_t root() const { return root_; }
    std::size_t refSize() const { return refSize_; }
    const unsigned char* data() const { return data_; }

    bool bigEndian(std::size_t at, std::size_t width, uint64_t* out) const;
    // The object's marker, and for texts, data and containers their length and where it starts.
    bool object(uint64_t index, Object* object) const;
    uint64_t reference(const Object& container, uint64_t n) const;
    // The exact text of an ASCII or UTF-16 string object.
    std::optional<QString> text(const Object& object) const;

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

} // namespace quillery
