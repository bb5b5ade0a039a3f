/*
 * Lists the class of every action kind at compile time and checks, while building, that the list
 * matches the kinds table. ActionClassList holds the classes as a type pack. It gives their count,
 * a forEach that calls a visitor once per class in list order, and followsKindsTable, which pairs
 * each class with its position. AllActionClasses is the full list, and the static_asserts at the
 * end check it against kTextActionTypeCount and against each class's kind. ActionCatalog.cpp turns
 * this list into the factory's kind table, one entry per class, so the order here is the order of
 * that table.
 */
#pragma once

#include "engine/TextAction.h"
#include "engine/TextActionType.h"

#include "actions/ai/TextActionChatGPT.h"
#include "actions/ai/TextActionGenerateImage.h"
#include "actions/ai/TextActionTextToSpeech.h"
#include "actions/characters/TextActionConvertCase.h"
#include "actions/characters/TextActionQuotesConverter.h"
#include "actions/characters/TextActionRemoveAccents.h"
#include "actions/characters/TextActionRemoveCharacters.h"
#include "actions/characters/TextActionRemoveMultipleSpaces.h"
#include "actions/characters/TextActionSpecialTransformations.h"
#include "actions/dates/TextActionAddDate.h"
#include "actions/dates/TextActionDateConverter.h"
#include "actions/encoding/TextActionEncodeDecode.h"
#include "actions/encoding/TextActionEncryption.h"
#include "actions/formats/TextActionCSVtoMarkdown.h"
#include "actions/formats/TextActionHTMLBeautify.h"
#include "actions/formats/TextActionJSON.h"
#include "actions/formats/TextActionJSONtoCSV.h"
#include "actions/formats/TextActionMarkdownToHtml.h"
#include "actions/formats/TextActionRemoveHTML.h"
#include "actions/formats/TextActionRemoveMarkdown.h"
#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "actions/formats/TextActionYAMLtoJSON.h"
#include "actions/insert/TextActionAddPrefix.h"
#include "actions/insert/TextActionAddSuffix.h"
#include "actions/insert/TextActionInsertText.h"
#include "actions/insert/TextActionRepeatText.h"
#include "actions/insert/TextActionTextGenerator.h"
#include "actions/lines/TextActionBreakLines.h"
#include "actions/lines/TextActionDeleteLines.h"
#include "actions/lines/TextActionNumberLines.h"
#include "actions/lines/TextActionRemoveDuplicates.h"
#include "actions/lines/TextActionRemoveEmptyLines.h"
#include "actions/lines/TextActionRemoveLineBreaks.h"
#include "actions/lines/TextActionRemoveLineNumbers.h"
#include "actions/lines/TextActionReorderLines.h"
#include "actions/lines/TextActionTrimLines.h"
#include "actions/math/TextActionMathCalculations.h"
#include "actions/media/TextActionQRCode.h"
#include "actions/numbers/TextActionFormatNumbers.h"
#include "actions/numbers/TextActionSpellOutNumbers.h"
#include "actions/words/TextActionExtractText.h"
#include "actions/words/TextActionFilterWords.h"
#include "actions/words/TextActionReadingTime.h"
#include "actions/words/TextActionReplaceString.h"
#include "actions/words/TextActionShuffle.h"
#include "actions/words/TextActionStats.h"
#include "actions/workflows/TextActionCallWorkflow.h"

#include <concepts>
#include <utility>

namespace quillery {

// A class that does not stand at the raw value of its kind stops the build here; the
// instantiation names the position and the class.
template <int Raw, typename Action>
constexpr bool standsAtItsKind()
{
    // makeDefault in the catalog returns a std::shared_ptr<TextAction> made from
    // std::make_shared<Action>, and that conversion needs this derivation.
    static_assert(std::derived_from<Action, TextAction>, "An action class derives from TextAction");
    // Example: TextActionConvertCase stands at position 3, so
    // rawValue(TextActionConvertCase::kind) must be 3. Swapping two neighbouring entries makes
    // both of them fail here.
    static_assert(rawValue(Action::kind) == Raw, "Action classes follow the kinds table: the class of raw value N is entry N");
    return true;
}

// A list of action classes known at compile time.
template <typename... Actions>
struct ActionClassList {
    // Counts positions, not distinct classes, so a class listed twice is counted twice. Such a
    // duplicate still fails at one of its two positions, because its kind has only one raw value.
    static constexpr int size = int(sizeof...(Actions));

    // Calls visit.template operator()<Action>() for each class, in list order.
    template <typename Visit>
    static void forEach(Visit&& visit)
    {
        (visit.template operator()<Actions>(), ...);
    }

    // Whether entry N is the class of the kind with raw value N, for every entry.
    static constexpr bool followsKindsTable() { return inKindOrder(std::index_sequence_for<Actions...>()); }

private:
    // Raw runs from 0 to size - 1 and is expanded in step with Actions. This gives each class its
    // own position; both packs have the same length because the sequence comes from
    // index_sequence_for.
    template <std::size_t... Raw>
    static constexpr bool inKindOrder(std::index_sequence<Raw...>)
    {
        // Each standsAtItsKind either returns true or stops the build, so this fold is true
        // whenever it compiles. Its work is in instantiating the checks for every position, not in
        // the value it returns.
        return (standsAtItsKind<int(Raw), Actions>() && ...);
    }
};

// The class of every action kind, in the order of the kinds table (engine/TextActionType.h): entry
// N is the class whose `kind` has raw value N. A new kind adds its class here, at its raw value.
using AllActionClasses = ActionClassList<
    TextActionReplaceString,                  // 0
    TextActionAddPrefix,                      // 1
    TextActionReorderLines,                   // 2
    TextActionConvertCase,                    // 3
    TextActionNumberLines,                    // 4
    TextActionAddSuffix,                      // 5
    TextActionRemoveEmptyLines,               // 6
    TextActionRemoveLineBreaks,               // 7
    TextActionRemoveMultipleSpaces,           // 8
    TextActionTrimLines,                      // 9
    TextActionSpellOutNumbers,                // 10
    TextActionDeleteLines,                    // 11
    TextActionRemoveCharacters,               // 12
    TextActionBreakLines,                     // 13
    TextActionJSON,                           // 14
    TextActionXML,                            // 15
    TextActionInsertText,                     // 16
    TextActionFilterWords,                    // 17
    TextActionEncodeDecode,                   // 18
    TextActionEncryption,                     // 19
    TextActionRemoveDuplicates,               // 20
    TextActionStats,                          // 21
    TextActionCSVtoMarkdown,                  // 22
    TextActionTextGenerator,                  // 23
    TextActionSpecialTransformations,         // 24
    TextActionQRCode,                         // 25
    TextActionMarkdownToHtml,                 // 26
    TextActionYAMLtoJSON,                     // 27
    TextActionJSONtoCSV,                      // 28
    TextActionChatGPT,                        // 29
    TextActionXMLtoJSON,                      // 30
    TextActionShuffle,                        // 31
    TextActionDateConverter,                  // 32
    TextActionQuotesConverter,                // 33
    TextActionRemoveAccents,                  // 34
    TextActionHTMLBeautify,                   // 35
    TextActionRemoveHTML,                     // 36
    TextActionExtractText,                    // 37
    TextActionFormatNumbers,                  // 38
    TextActionCallWorkflow,                   // 39
    TextActionMathCalculations,               // 40
    TextActionRepeatText,                     // 41
    TextActionRemoveMarkdown,                 // 42
    TextActionReadingTime,                    // 43
    TextActionRemoveLineNumbers,              // 44
    TextActionGenerateImage,                  // 45
    TextActionTextToSpeech,                   // 46
    TextActionAddDate>;                       // 47

// Together with the check below, this means each raw value from 0 to kTextActionTypeCount - 1 has
// exactly one class. A kind added to the table without a class here fails at this line.
static_assert(AllActionClasses::size == kTextActionTypeCount, "Every kind has exactly one class");
// Evaluating followsKindsTable instantiates standsAtItsKind for every entry. A misplaced class
// therefore fails inside that function, and the error names both its position and the class.
static_assert(AllActionClasses::followsKindsTable());

} // namespace quillery
