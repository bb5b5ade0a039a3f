#pragma once

#include "base/Json.h"
#include "formats/xml/SimpleXMLParser.h"

#include <QByteArrayView>

#include <optional>

namespace quillery::xml {

struct [[nodiscard]] XMLToJSONResult {
    // The converted document; nothing when the reading failed (error) or found no element.
    std::optional<json::Json> json;
    std::optional<XMLParseError> error;
};

// Reads a document once, with SimpleXMLParser's rules and bounds, and converts it to JSON:
//   - the document is an object whose one member is the top element's name;
//   - an element with neither attributes nor child elements is its text as a string, or {} when
//     it has no text;
//   - any other element is an object: its attributes as string members in document order (namespace
//     declarations first), then "#text" with its text when it has any, then its child elements in
//     document order. Members that share a name (repeated children, a child named like an
//     attribute) become one array, at the place of the first, with the values in document order;
//   - an element's text is its decoded character data, CDATA sections included. Each run of it
//     between two pieces of markup loses its trailing white space and its leading line breaks
//     ("\n" or "\r\n"); the runs are joined in order. So indentation between tags disappears, and
//     indented and one-line documents convert alike.
XMLToJSONResult convertToJSON(QByteArrayView bytes, const ReadOptions& options = {});

} // namespace quillery::xml
