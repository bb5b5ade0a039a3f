#pragma once

#include "formats/xml/SimpleXMLParser.h"
#include "text/OutputLimit.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillery::xml {

struct BeautifiedXML {
    // What XML::serializedText() writes for the root that SimpleXMLParser reads from the bytes;
    // nothing when no element was read, the reader reported an error or the text would pass the
    // unit limit.
    std::optional<QString> text;
    std::optional<XMLParseError> error;
    // The document was read without error, but its text would be longer than the unit limit.
    bool passedLimit = false;
};

// Re-indents a document as SimpleXMLParser and XML::serializedText() together do, written while
// the document is read instead of from a tree: memory in proportion to the text, not to the
// number of nodes. Reading is bounded as SimpleXMLParser says; writing stops at unitLimit UTF-16
// units.
BeautifiedXML beautifyXML(QByteArrayView bytes, ReadOptions options = {}, qsizetype unitLimit = kOutputLimit);

} // namespace quillery::xml
