#pragma once

#include "formats/xml/SimpleXMLParser.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillery::xml {

struct BeautifiedXML {
    // What XML::serializedText() writes for the root that SimpleXMLParser reads from the bytes;
    // nothing when no element was read or the reader reported an error.
    std::optional<QString> text;
    std::optional<XMLParseError> error;
};

// Re-indents a document as SimpleXMLParser and XML::serializedText() together do, written while
// the document is read instead of from a tree: memory in proportion to the text, not to the
// number of nodes. Reading is bounded as SimpleXMLParser says.
BeautifiedXML beautifyXML(QByteArrayView bytes, ReadOptions options = {});

} // namespace quillery::xml
