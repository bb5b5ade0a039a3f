#pragma once

#include "engine/LimitReached.h"
#include "engine/TextAction.h"

#include <QStringView>

#include <optional>

namespace quillery {

namespace xml {
struct XMLParseError;
}

// What the XML actions give for a text they cannot read: one with a lone surrogate (no UTF-8
// form), one that is not well-formed XML, and one that holds no element.
inline constexpr QStringView kCannotReadXMLText = u"  --- Cannot read XML --- ";
inline constexpr QStringView kNotValidXMLText = u"  --- Not valid XML --- ";
inline constexpr QStringView kXMLParserExceptionText = u"  --- xml parser exception --- ";

// Beautify XML: re-indents an XML text. No options.
class TextActionXML : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::XML;

    TextActionXML();

    QString transform(const QString& text, const RunContext& context) override;

    // Cleans the text and reads it (xml::readCleanedXMLText: curly double quotes are made straight
    // only when the text does not read with them), and writes its element tree back: one element
    // per line, a tab per level, entities escaped, a line break at the end. The declaration,
    // comments, CDATA sections and processing instructions are not written. A result longer than
    // the run's output limit is not made, nor is a document read past one of the reader's bounds
    // (SimpleXMLParser): the text comes back unchanged and the step has reached a limit. Never
    // fails outward and keeps no state, so any thread may call it.
    static QString beautify(const QString& text, const RunContext& context);
};

// The limit that the XML reader reached when it stopped with error: nesting when the document
// nests deeper than it reads, entityExpansion, entityAmplification and nestedEntityExpansions at
// its bounds on entity references (the error's expansionsAllowed is the last one's number),
// checkingWork at its other bounds; nothing for a malformed document.
[[nodiscard]] std::optional<StepLimit> limitReachedBy(const xml::XMLParseError& error);

} // namespace quillery
