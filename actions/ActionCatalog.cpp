/*
 * Builds one constant table holding an entry for each action kind and installs it. Each entry
 * pairs two function pointers: one makes the kind with its default options, and one rebuilds it
 * from a stored dictionary. Both come from the same two templates, instantiated once per action
 * class. installAllActionKinds hands the whole table to installActionKinds in a single call. The
 * entries are listed in the kinds' raw-value order, so a new kind's entry belongs at its own raw
 * value's place and not simply at the end.
 */
#include "actions/ActionCatalog.h"

#include "engine/ActionFactory.h"
#include "ai/client/TextActionChatGPT.h"
#include "ai/client/TextActionGenerateImage.h"
#include "ai/client/TextActionTextToSpeech.h"
#include "engine/TextActionAddDate.h"
#include "engine/TextActionAddPrefix.h"
#include "engine/TextActionAddSuffix.h"
#include "engine/TextActionBreakLines.h"
#include "engine/TextActionCallWorkflow.h"
#include "engine/TextActionConvertCase.h"
#include "engine/TextActionDateConverter.h"
#include "engine/TextActionDeleteLines.h"
#include "engine/TextActionEncodeDecode.h"
#include "engine/TextActionExtractText.h"
#include "engine/TextActionFilterWords.h"
#include "engine/TextActionFormatNumbers.h"
#include "engine/TextActionInsertText.h"
#include "engine/TextActionNumberLines.h"
#include "engine/TextActionQuotesConverter.h"
#include "engine/TextActionReadingTime.h"
#include "engine/TextActionRemoveAccents.h"
#include "engine/TextActionRemoveCharacters.h"
#include "engine/TextActionRemoveDuplicates.h"
#include "engine/TextActionRemoveEmptyLines.h"
#include "engine/TextActionRemoveLineBreaks.h"
#include "engine/TextActionRemoveLineNumbers.h"
#include "engine/TextActionRemoveMultipleSpaces.h"
#include "engine/TextActionReorderLines.h"
#include "engine/TextActionRepeatText.h"
#include "engine/TextActionReplaceString.h"
#include "engine/TextActionShuffle.h"
#include "engine/TextActionSpecialTransformations.h"
#include "engine/TextActionSpellOutNumbers.h"
#include "engine/TextActionStats.h"
#include "engine/TextActionTextGenerator.h"
#include "engine/TextActionTrimLines.h"
#include "formats/TextActionCSVtoMarkdown.h"
#include "formats/TextActionEncryption.h"
#include "formats/TextActionHTMLBeautify.h"
#include "formats/TextActionJSON.h"
#include "formats/TextActionJSONtoCSV.h"
#include "formats/TextActionMarkdownToHtml.h"
#include "formats/TextActionRemoveHTML.h"
#include "formats/TextActionRemoveMarkdown.h"
#include "formats/TextActionXML.h"
#include "formats/TextActionXMLtoJSON.h"
#include "formats/TextActionYAMLtoJSON.h"
#include "math/TextActionMathCalculations.h"
#include "media/TextActionQRCode.h"

namespace quillery {

namespace {

// The factory for a fresh action of this class, built by its default constructor with its default
// options.
template <typename Action>
std::shared_ptr<TextAction> makeDefault()
{
    // Each call makes a new object, so two actions made from the same entry share no state.
    return std::make_shared<Action>();
}

// A class with options reads them with its own fromDictionary; the others read no key of their own.
template <typename Action>
std::shared_ptr<TextAction> readFromDictionary(const Dictionary& dictionary)
{
    // Checked at compile time for each class: when Action has a static fromDictionary that accepts
    // a Dictionary, that function is called. Otherwise only the default-constructed branch is
    // compiled and the dictionary is ignored.
    if constexpr (requires { Action::fromDictionary(dictionary); })
        return Action::fromDictionary(dictionary);
    else
        return std::make_shared<Action>();
}

// Both pointers name template instantiations, so the entry is a constant expression and kAllKinds
// can be built at compile time.
template <typename Action>
constexpr ActionKindEntry entry()
{
    // The order here, default factory then dictionary reader, is the order of ActionKindEntry's
    // members.
    return {&makeDefault<Action>, &readFromDictionary<Action>};
}

// In raw-value order of the kinds.
constexpr ActionKindTable kAllKinds = {
        entry<TextActionReplaceString>(),
        entry<TextActionAddPrefix>(),
        entry<TextActionReorderLines>(),
        entry<TextActionConvertCase>(),
        entry<TextActionNumberLines>(),
        entry<TextActionAddSuffix>(),
        entry<TextActionRemoveEmptyLines>(),
        entry<TextActionRemoveLineBreaks>(),
        entry<TextActionRemoveMultipleSpaces>(),
        entry<TextActionTrimLines>(),
        entry<TextActionSpellOutNumbers>(),
        entry<TextActionDeleteLines>(),
        entry<TextActionRemoveCharacters>(),
        entry<TextActionBreakLines>(),
        entry<TextActionJSON>(),
        entry<TextActionXML>(),
        entry<TextActionInsertText>(),
        entry<TextActionFilterWords>(),
        entry<TextActionEncodeDecode>(),
        entry<TextActionEncryption>(),
        entry<TextActionRemoveDuplicates>(),
        entry<TextActionStats>(),
        entry<TextActionCSVtoMarkdown>(),
        entry<TextActionTextGenerator>(),
        entry<TextActionSpecialTransformations>(),
        entry<TextActionQRCode>(),
        entry<TextActionMarkdownToHtml>(),
        entry<TextActionYAMLtoJSON>(),
        entry<TextActionJSONtoCSV>(),
        entry<TextActionChatGPT>(),
        entry<TextActionXMLtoJSON>(),
        entry<TextActionShuffle>(),
        entry<TextActionDateConverter>(),
        entry<TextActionQuotesConverter>(),
        entry<TextActionRemoveAccents>(),
        entry<TextActionHTMLBeautify>(),
        entry<TextActionRemoveHTML>(),
        entry<TextActionExtractText>(),
        entry<TextActionFormatNumbers>(),
        entry<TextActionCallWorkflow>(),
        entry<TextActionMathCalculations>(),
        entry<TextActionRepeatText>(),
        entry<TextActionRemoveMarkdown>(),
        entry<TextActionReadingTime>(),
        entry<TextActionRemoveLineNumbers>(),
        entry<TextActionGenerateImage>(),
        entry<TextActionTextToSpeech>(),
        entry<TextActionAddDate>(),
};

} // namespace

// Installs every kind listed in kAllKinds and no other; a kind left out of the table cannot be
// made through this call.
void installAllActionKinds() { installActionKinds(kAllKinds); }

} // namespace quillery
