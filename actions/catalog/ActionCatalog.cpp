#include "actions/catalog/ActionCatalog.h"

#include "engine/ActionFactory.h"
#include "actions/ai/TextActionChatGPT.h"
#include "actions/ai/TextActionGenerateImage.h"
#include "actions/ai/TextActionTextToSpeech.h"
#include "actions/dates/TextActionAddDate.h"
#include "actions/insert/TextActionAddPrefix.h"
#include "actions/insert/TextActionAddSuffix.h"
#include "actions/lines/TextActionBreakLines.h"
#include "actions/workflows/TextActionCallWorkflow.h"
#include "actions/characters/TextActionConvertCase.h"
#include "actions/dates/TextActionDateConverter.h"
#include "actions/lines/TextActionDeleteLines.h"
#include "actions/encoding/TextActionEncodeDecode.h"
#include "actions/words/TextActionExtractText.h"
#include "actions/words/TextActionFilterWords.h"
#include "actions/numbers/TextActionFormatNumbers.h"
#include "actions/insert/TextActionInsertText.h"
#include "actions/lines/TextActionNumberLines.h"
#include "actions/characters/TextActionQuotesConverter.h"
#include "actions/words/TextActionReadingTime.h"
#include "actions/characters/TextActionRemoveAccents.h"
#include "actions/characters/TextActionRemoveCharacters.h"
#include "actions/lines/TextActionRemoveDuplicates.h"
#include "actions/lines/TextActionRemoveEmptyLines.h"
#include "actions/lines/TextActionRemoveLineBreaks.h"
#include "actions/lines/TextActionRemoveLineNumbers.h"
#include "actions/characters/TextActionRemoveMultipleSpaces.h"
#include "actions/lines/TextActionReorderLines.h"
#include "actions/insert/TextActionRepeatText.h"
#include "actions/words/TextActionReplaceString.h"
#include "actions/words/TextActionShuffle.h"
#include "actions/characters/TextActionSpecialTransformations.h"
#include "actions/numbers/TextActionSpellOutNumbers.h"
#include "actions/words/TextActionStats.h"
#include "actions/insert/TextActionTextGenerator.h"
#include "actions/lines/TextActionTrimLines.h"
#include "actions/formats/TextActionCSVtoMarkdown.h"
#include "actions/encoding/TextActionEncryption.h"
#include "actions/formats/TextActionHTMLBeautify.h"
#include "actions/formats/TextActionJSON.h"
#include "actions/formats/TextActionJSONtoCSV.h"
#include "actions/formats/TextActionMarkdownToHtml.h"
#include "actions/formats/TextActionRemoveHTML.h"
#include "actions/formats/TextActionRemoveMarkdown.h"
#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "actions/formats/TextActionYAMLtoJSON.h"
#include "actions/math/TextActionMathCalculations.h"
#include "actions/media/TextActionQRCode.h"

namespace quillery {

namespace {

template <typename Action>
std::shared_ptr<TextAction> makeDefault()
{
    return std::make_shared<Action>();
}

// A class with options reads them with its own fromDictionary; the others read no key of their own.
template <typename Action>
std::shared_ptr<TextAction> readFromDictionary(const Dictionary& dictionary)
{
    if constexpr (requires { Action::fromDictionary(dictionary); })
        return Action::fromDictionary(dictionary);
    else
        return std::make_shared<Action>();
}

template <typename Action>
constexpr ActionKindEntry entry()
{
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

void installAllActionKinds() { installActionKinds(kAllKinds); }

} // namespace quillery
