#pragma once

// Inside the library only: the one reading of XML bytes that the tree builder and the JSON
// converter share.

#include "formats/xml/SimpleXMLParser.h"

#include <QByteArrayView>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillery::xml {

// UTF-8 views, valid during the call that receives them.
struct SaxAttribute {
    std::string_view name;
    std::string_view value;
};

class SaxHandler {
public:
    // `name` is "prefix:local" or "local"; namespace declarations come first among the attributes.
    virtual void startElement(std::string_view name, std::span<const SaxAttribute> attributes) = 0;
    virtual void endElement() = 0;
    // Decoded character data, in pieces.
    virtual void characters(std::string_view text) = 0;
    // Called only under OtherMarkup::reported.
    virtual void cdata(std::string_view) {}
    // A comment or processing instruction; called only under OtherMarkup::reported.
    virtual void otherMarkup() {}

protected:
    ~SaxHandler() = default;
};

// CDATA sections, comments and processing instructions.
enum class OtherMarkup { dropped, reported };

// The attributes with each name once, where it first appears, with its last value. The reader
// refuses repeated names; this keeps the rule for any that get through, in linear time.
void keepDistinctNames(std::span<const SaxAttribute> attributes, std::vector<SaxAttribute>& distinct);

// The work the reader may spend checking a document's attributes and namespaces, in comparisons:
// it compares each attribute of an element with every one before it (a declared default with each
// attribute it is added to) and looks prefixes and declarations up among the namespaces in scope,
// so the work grows with the square of an element's attributes. A document may spend
// kAttributeCheckingBudget, or kCheckingWorkPerByte for each of its bytes where that is more
// (checkingBudgetFor()); one that would spend more is refused. A start tag, or an element type's
// declarations, may hold as many attributes as kAttributeCheckingBudget allows for one element
// (11,585): one with more is refused before it is read.
inline constexpr qint64 kAttributeCheckingBudget = qint64(1) << 26;
inline constexpr qint64 kCheckingWorkPerByte = 64;
qint64 checkingBudgetFor(qint64 documentBytes);

// Reads the document, calling the handler as it goes, with the bounds SimpleXMLParser describes
// (tests set a checking budget of their own, which also bounds a start tag's attributes).
// The last error the reader reported, or nothing.
std::optional<XMLParseError> readXML(QByteArrayView bytes, SaxHandler& handler, const ReadOptions& options,
                                     OtherMarkup otherMarkup, std::optional<qint64> checkingBudget = std::nullopt);

} // namespace quillery::xml
