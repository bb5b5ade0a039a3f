#pragma once

#include "base/Limits.h"
#include "formats/xml/SimpleXMLParser.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillery::xml {

struct BeautifiedXML {
    // What XML::serializedText() writes for the root that SimpleXMLParser reads from the bytes;
    // nothing when no element was read or the reader reported an error, or, with passedLimit, when
    // the document was read without error but its text would pass the limit.
    LimitedText<QString> written;
    std::optional<XMLParseError> error;
};

// Re-indents a document as SimpleXMLParser and XML::serializedText() together do, written while
// the document is read instead of from a tree: memory in proportion to the text, not to the
// number of nodes. Reading is bounded as SimpleXMLParser says; writing stops at the limit.
BeautifiedXML beautifyXML(QByteArrayView bytes, ReadOptions options, OutputLimit limit);

} // namespace quillery::xml
