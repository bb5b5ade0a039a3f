#pragma once

#include "base/Value.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace quillery {

// A fast reader of the XML property lists that the settings writers produce, straight from the
// bytes into values in one pass, without recursion.
//
// It is a strict subset of the general property-list reader: it takes the documents it is sure
// to read exactly as that reader does (plist, dict, array, key, string, integer, real, true and
// false elements in their usual spelling; the five named entities and character references; the
// usual XML declaration and document type) and answers "not mine" (nothing) for anything else:
// data and date elements, integers above 2^63 - 1, infinities and NaN, comments, CDATA, other
// encodings, duplicate keys, numbers written in an unusual form, nesting deeper than the general
// reader allows. The caller then reads the bytes
// with the general reader, whose acceptance and refusals stay the only ones.
class XmlPlistReader {
public:
    // Elements nest at most this deep, counting the plist element and leaf elements; deeper
    // documents are left to the general reader, which refuses them.
    static constexpr int kMaxElementDepth = 512 + 2;

    // Each element of the array under key in the root dictionary goes to entry as soon as it is
    // read, instead of into the result, which then holds an empty list under key. A dictionary
    // element comes without its value under skippedKey, when one is given: that value is read as
    // strictly as any other, but never built. With keepsSkipped, the elements for whose index (in
    // the array, from 0) it answers true keep that value. An answer of "not mine" may come after
    // some elements were handed over.
    void streamRootArray(const QString& key, std::function<void(Value&&)> entry, const QString& skippedKey = {},
                         std::function<bool(std::size_t index)> keepsSkipped = {});

    // The document's root value, or nothing when the document is not one this reader takes.
    [[nodiscard]] std::optional<Value> read(QByteArrayView bytes) const;
    // The same for a document whose root is a dictionary; nothing for any other root.
    [[nodiscard]] std::optional<Dictionary> readDictionary(QByteArrayView bytes) const;

private:
    QString streamedKey_;
    std::function<void(Value&&)> streamedEntry_;
    QString skippedKey_;
    std::function<bool(std::size_t)> keepsSkipped_;
};

} // namespace quillery
