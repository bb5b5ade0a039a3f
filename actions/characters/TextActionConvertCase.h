#pragma once

#include "engine/TextActionWithOptions.h"

#include <QStringView>

namespace quillery {

enum class ConvertCaseType : int {
    original = 0,
    upperCase = 1,
    lowerCase = 2,
    capitalizeWords = 3,
    titleCase = 4,
    sentenceCase = 5,
    camelCase = 6,
    pascalCase = 7,
    camelCaseToNormal = 8,
    camelCaseToSnakeCase = 9,
    randomcase = 10,
    alternatingCase = 11,
};
inline constexpr int kConvertCaseTypeCount = 12;

// The label the options panel shows for a case type ("Upper Case", "aLtErNaTiNg CAsE").
QStringView label(ConvertCaseType type);

struct TextActionConvertCaseOptions {
    ConvertCaseType caseType = ConvertCaseType::upperCase;

    friend bool operator==(const TextActionConvertCaseOptions&, const TextActionConvertCaseOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"CaseType", &TextActionConvertCaseOptions::caseType, kConvertCaseTypeCount},
    };
};

// Converts the letter case in one of twelve ways. Upper, lower and capitalized case map the whole
// text (Unicode full mappings, root locale); title case writes the words of the run's custom
// case-word list exactly as the list does, and a few fixed words ("iPhone", "US") and the small
// words ("of", "the") as they are usually written in titles; sentence case only raises letters;
// the camel-case kinds work line by line; random and alternating case go character by character.
class TextActionConvertCase : public TextActionWithOptions<TextActionConvertCaseOptions> {
public:
    static constexpr TextActionType kind = TextActionType::convertCase;

    TextActionConvertCase();

    QString transform(const QString& text, const RunContext& context) override;
    // Upper and lower case of a large text write their result over the text's own storage where
    // the mapping keeps every piece's length (ASCII, most accented letters).
    QString transformTaking(QString&& text, const RunContext& context) override;
};

} // namespace quillery
