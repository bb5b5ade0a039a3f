/*
 * Runs the Beautify XML action. transform hands the text to beautify, which cleans and reads it
 * through readCleanedXMLText with a callback that re-indents the bytes within the run's output
 * limit. beautify then turns each outcome into one result: a failure text, a reached limit with
 * the input given back, or the written XML. limitReachedBy maps a reader error kind to the step
 * limit it stands for, and XML → JSON shares it.
 */
#include "actions/formats/TextActionXML.h"

#include "engine/RunContext.h"
#include "formats/xml/XMLBeautifier.h"
#include "formats/xml/XMLTextCleaning.h"

namespace quillery {

TextActionXML::TextActionXML() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionXML::transform(const QString& text, const RunContext& context)
{
    return beautify(text, context);
}

QString TextActionXML::beautify(const QString& text, const RunContext& context)
{
    // The reader is told to disregard any encoding the declaration names and to take the bytes it
    // is handed as they are.
    std::optional<xml::BeautifiedXML> read = xml::readCleanedXMLText(text, [&context](QByteArrayView bytes) {
        return xml::beautifyXML(bytes, {.ignoreDeclaredEncoding = true}, context.outputLimit());
    });
    // No result means the text has no UTF-8 form to read.
    if (!read)
        return kCannotReadXMLText.toString();
    xml::BeautifiedXML& beautified = *read;
    // Reader errors are looked at before passedLimit, so a document stopped at a reader bound
    // reports that bound, with its expansionsAllowed, rather than the output limit.
    if (beautified.error) {
        if (const std::optional<StepLimit> limit = limitReachedBy(*beautified.error))
            return context.reachedLimit(*limit, beautified.error->expansionsAllowed, text);
        return kNotValidXMLText.toString();
    }
    if (beautified.written.passedLimit)
        return context.reachedLimit(StepLimit::output, text);
    // With no error and within the limit, a missing text is the document that holds no element.
    if (!beautified.written.text)
        return kXMLParserExceptionText.toString();
    return std::move(*beautified.written.text);
}

// Only malformed gives nothing; a kind outside the listed ones ends there too.
std::optional<StepLimit> limitReachedBy(const xml::XMLParseError& error)
{
    switch (error.kind) {
    case xml::XMLParseError::Kind::overBudget:
        return StepLimit::checkingWork;
    case xml::XMLParseError::Kind::overExpanded:
        return StepLimit::entityExpansion;
    case xml::XMLParseError::Kind::overAmplified:
        return StepLimit::entityAmplification;
    case xml::XMLParseError::Kind::tooManyExpansions:
        return StepLimit::nestedEntityExpansions;
    case xml::XMLParseError::Kind::tooDeep:
        return StepLimit::nesting;
    case xml::XMLParseError::Kind::malformed:
        break;
    }
    return std::nullopt;
}

} // namespace quillery
