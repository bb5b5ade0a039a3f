#pragma once

#include "formats/xml/XML.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillery::xml {

// What the XML reader reported; when it reported several errors, the last, unless it stopped at
// one of its bounds, which is then the one reported.
struct XMLParseError {
    // Why the reader stopped.
    enum class Kind {
        malformed,
        // Checking the document would take more work than the reader allows (see
        // SimpleXMLParser): a well-formed document may reach it.
        overBudget,
        // Its entity references would expand it to more than kTextGrowthLimit times its size and
        // more than kMinimumTextBudget bytes: what they expand to, or its decoded text with them.
        overExpanded,
        // The references inside its entities would expand past the reader's amplification limits.
        overAmplified,
        // The references read in the text of its entities would be expanded more times than it is
        // allowed (expansionsAllowed).
        tooManyExpansions,
        // Elements, entity references or a content model nest deeper than the reader reads.
        tooDeep,
    };

    QString message;
    int line = 0;
    int column = 0;
    Kind kind = Kind::malformed;
    // How many of the document's bytes (in the UTF-8 the reader reads them as) it had read when it
    // raised its first error, this one or a fault before it: the bytes before that point, and at
    // most kErrorLookahead after it, decided that error.
    qint64 firstErrorAt = 0;
    // Under Kind::tooManyExpansions, how many times the document's references inside entities
    // could be expanded: the bound grows with the document.
    qint64 expansionsAllowed = 0;
};

// The decoded text and attribute values of a document may come to kTextGrowthLimit times its size,
// and at least to kMinimumTextBudget bytes; so may what its entity references expand to.
inline constexpr qint64 kTextGrowthLimit = 16;
inline constexpr qint64 kMinimumTextBudget = qint64(16) << 20;

// How far past the point of an error the reader may have looked to decide it.
inline constexpr qint64 kErrorLookahead = 64;

struct ReadOptions {
    // Reads the bytes as UTF-8 whatever encoding the document declares: for a text that was
    // already decoded, whose declaration no longer says anything about the bytes.
    bool ignoreDeclaredEncoding = false;
};

// Reads a document into a tree of XML nodes.
//
// Element names keep their prefix ("a:b"); namespace declarations become attributes ("xmlns",
// "xmlns:a") placed before the element's other attributes. Character data is decoded (entity and
// character references, internal entities declared in the document type) and every piece directly
// inside an element is added to its value, also between and after its children; CDATA sections,
// comments and processing instructions are dropped.
//
// Reading is bounded: no external resource (file or network) is ever read, elements nest at most
// 256 deep and entity references 8 deep (a reference passes through at most 8 entities, itself
// included), entity expansion is held to the reader's amplification limits (which count the
// references of a chain again at each level, so that a chain in an attribute value inside an
// entity's value may reach them before it is 8 deep), names, attribute values, comments, CDATA
// sections, processing instructions and entity values to its lengths (50,000 bytes for a name,
// 10,000,000 for the others), the decoded text and attribute values together may not exceed 16
// times the document's size (at least 16 MB), an entity reference written in the document (or in
// a parameter entity's text) costs what it expands to, markup and nested references included, and
// all of them together may expand to at most 16 times the document's size (at least 16 MB), the
// references read in the entities being expanded may be expanded once for every 8 bytes of the
// document (at least 262,144 times, each nested reference counting again, parameter entities
// too), and past that count those whose entity adds text go on, each charged 96 bytes of what
// the references may expand to (about what reading an entity's value anew costs), the document
// type may declare at most 65,536 attributes and defaults for at most 1,024 element types, and
// the reader's checks of attributes and namespaces, whose work grows with the square of an
// element's attributes and with the namespaces in scope, are held to a budget for the whole
// document that grows with its size (a start tag or an element type may hold at most 11,585
// attributes, namespace declarations included). Each of these ends the reading with an error
// that is not XMLParseError::Kind::malformed, since a well-formed document may reach it: tooDeep
// for the nesting, overExpanded for what the references expand to, and for decoded text past its
// bound unless most of that text is attribute values the document type adds (without references
// and those values, a document decodes to no more than its size), overAmplified for the reader's
// amplification limits, tooManyExpansions for the count of references inside entities, overBudget
// for the others. The reading of a document that is not valid stops after its 1,000th error. An
// entity reference is checked before it is expanded: its text, markup included, against what the
// bound on decoded text leaves, then its nesting. An entity that is referenced and refers to
// itself, directly or through others, is malformed; one never referenced does not count.
class SimpleXMLParser {
public:
    explicit SimpleXMLParser(QByteArray data, ReadOptions options = {});

    // Reads the whole document. False when the reader reported an error (parseError()); the
    // nodes made before it stay in root().
    [[nodiscard]] bool parse();

    // The first element, which holds the tree; null when no element was read.
    const XMLPtr& root() const { return root_; }
    const std::optional<XMLParseError>& parseError() const { return parseError_; }

private:
    QByteArray data_;
    ReadOptions options_;
    XMLPtr root_;
    std::optional<XMLParseError> parseError_;
};

} // namespace quillery::xml
