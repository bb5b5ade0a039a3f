#pragma once

#include "base/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <locale.h>
#include <memory>
#include <optional>
#include <string_view>

// The library's node handle, as plist/plist.h declares it, so that this header needs none of the
// library's.
typedef void* plist_t;

namespace quillery {

class PlistTextCache;

// How a settings file stores values, and their conversion to and from the library's nodes.
//
// Texts: a text holding a character that an XML document cannot hold is stored as data, which
// reads back as the same text. Keys cannot be data: such characters in them become U+FFFD.
// Foreign elements: a value that neither Value nor the JSON forms hold exactly (data that is no
// text, a date, an integer above 2^63 - 1, an infinity or NaN) reads as a dictionary of one entry
// holding the value's element as the library writes it. So a workflow keeps it through the JSON
// forms, and writing turns it back into that value exactly.

struct PlistDeleter {
    void operator()(void* node) const;
};
using PlistNode = std::unique_ptr<void, PlistDeleter>;

// The library formats and parses reals with the C library, which follows the thread's numeric
// locale; the file must not depend on it ("0.5", never "0,5"). Held around every call of the
// library that reads or writes a document.
class CNumericLocale {
public:
    CNumericLocale();
    ~CNumericLocale();
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t previous_;
};

// Whether a UTF-16 unit sequence holds a character that an XML document cannot hold, not even as
// a character reference: U+0000 and the other C0 controls but tab, line feed and carriage return,
// a lone surrogate, U+FFFE and U+FFFF.
bool holdsCharacterOutsideXml(QStringView text);

// The key as the file stores it: UTF-8, each character the file cannot hold as U+FFFD, so that
// the file stays well-formed for every reader (and the library, which ends keys at U+0000, keeps
// the rest of the key).
QByteArray plistKey(const QString& key);

// The data a text holding a character that XML cannot hold is stored as, which other readers
// take: its UTF-8 when it holds controls only (as earlier versions wrote it), else a byte 0xFF
// (which no UTF-8 holds) and its UTF-8 with each lone surrogate in its three-byte form.
QByteArray textAsData(QStringView text);
// The text that textAsData wrote: data is read as a text only when textAsData gives these very
// bytes for it, so that any other data, whatever it starts with, stays data and is written back
// byte for byte.
std::optional<QString> textStoredAsData(std::string_view bytes);

// The key of the one entry of a dictionary that holds a foreign element. No key of a file can be
// this one (the library ends keys at U+0000).
const QString& foreignElementKey();
// Whether writing turns the dictionary into the property-list value whose element it holds (one
// that reading such a value made), rather than writing it as a dictionary.
bool holdsPropertyListElement(const Dictionary& dictionary);

// The node of a value; nothing for a null value, which a property list cannot hold (nulls inside
// lists and dictionaries are left out).
PlistNode toPlist(const Value& value);
// The value of a node at that depth of its document; nothing for the types that no element can
// hold (UIDs), and deeper than a file may nest.
std::optional<Value> toValue(plist_t node, int depth, PlistTextCache& texts);
// The values of a dictionary node.
Dictionary toDictionary(plist_t dict);

} // namespace quillery
