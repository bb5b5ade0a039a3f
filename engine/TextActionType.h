#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quillery {

// The 48 action kinds. The raw value is what stored dictionaries hold under "Type"; the case
// names deleteRows and incertText are spelled so on purpose (they mirror stored names).
enum class TextActionType : int {
    replaceString = 0,
    addPrefix = 1,
    reorderLines = 2,
    convertCase = 3,
    numberLines = 4,
    addSuffix = 5,
    removeEmptyLines = 6,
    removeLineBreaks = 7,
    removeMultipleSpaces = 8,
    trimLines = 9,
    spellOutNumbers = 10,
    deleteRows = 11,
    removeCharacters = 12,
    breakLines = 13,
    JSON = 14,
    XML = 15,
    incertText = 16,
    filterWords = 17,
    encodeDecode = 18,
    encryption = 19,
    removeDuplicates = 20,
    stats = 21,
    csvToMarkdown = 22,
    textGenerator = 23,
    specialTransformations = 24,
    generateQRCode = 25,
    markdownToHtml = 26,
    yaml = 27,
    JSONtoCSV = 28,
    chatGPT = 29,
    XMLtoJSON = 30,
    shuffle = 31,
    dateConverter = 32,
    quotesConverter = 33,
    removeAccents = 34,
    htmlBeautify = 35,
    removeHTML = 36,
    extractText = 37,
    formatNumbers = 38,
    useWorkflow = 39,
    mathCalculations = 40,
    repeatText = 41,
    removeMarkdown = 42,
    readingTimeCalculator = 43,
    removeLineNumbers = 44,
    generateImage = 45,
    textToSpeech = 46,
    addDate = 47,
    // Not a stored kind: an action this version cannot read, kept as it was stored and run as a
    // pass-through. Outside allTextActionTypes() and the factory's table.
    unknown = -1,
};

inline constexpr int kTextActionTypeCount = 48;

// The kind of a stored raw value, or nothing outside 0...47.
std::optional<TextActionType> textActionTypeFromRaw(qint64 raw);

constexpr int rawValue(TextActionType type) { return static_cast<int>(type); }

// All kinds in raw-value order.
const std::array<TextActionType, kTextActionTypeCount>& allTextActionTypes();

// The four fixed tables of a kind (for unknown: "Unknown action", a question-mark icon, no ids).
QString displayName(TextActionType type);
QString iconName(TextActionType type);
// The fixed id of the kind's one-action sequence; compared only as text (several are not UUIDs).
QString builtInID(TextActionType type);
QString searchKeywords(TextActionType type);

// Kinds order by display name in plain string order: Unicode scalars after canonical
// normalisation, case-sensitive, independent of the locale.
bool operator<(TextActionType a, TextActionType b);
bool operator<=(TextActionType a, TextActionType b);
bool operator>(TextActionType a, TextActionType b);
bool operator>=(TextActionType a, TextActionType b);

} // namespace quillery
