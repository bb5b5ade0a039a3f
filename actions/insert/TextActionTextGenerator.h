#pragma once

#include "engine/TextActionWithOptions.h"

#include <span>

namespace quillery {

enum class TextGeneratorType : int { paragraph = 0, sentence = 1, words = 2, characters = 3 };
inline constexpr int kTextGeneratorTypeCount = 4;

enum class TextGeneratorPositionType : int { asNewLine = 0, onLastLine = 1, firstLine = 2, replace = 3, everyLine = 4 };
inline constexpr int kTextGeneratorPositionTypeCount = 5;

struct TextActionTextGeneratorOptions {
    TextGeneratorType generatorType = TextGeneratorType::paragraph;
    qint64 numberOfElements = 3; // items; for characters, the number of characters
    qint64 maxWordPerSentence = 16;
    qint64 minWordPerSentence = 4;
    qint64 maxSentencesPerParagraph = 9;
    qint64 minSentencesPerParagraph = 3;
    bool newLineAfterEveryItem = false;
    bool breakCharactersInWords = false; // characters: lower case, cut into word-like groups
    TextGeneratorPositionType positionType = TextGeneratorPositionType::asNewLine;

    friend bool operator==(const TextActionTextGeneratorOptions&, const TextActionTextGeneratorOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"GeneratorType", &TextActionTextGeneratorOptions::generatorType, kTextGeneratorTypeCount},
        OptionField{u"NumberOfElements", &TextActionTextGeneratorOptions::numberOfElements},
        OptionField{u"MaxWordPerSentence", &TextActionTextGeneratorOptions::maxWordPerSentence},
        OptionField{u"MinWordPerSentence", &TextActionTextGeneratorOptions::minWordPerSentence},
        OptionField{u"MaxSentencesPerParagraph", &TextActionTextGeneratorOptions::maxSentencesPerParagraph},
        OptionField{u"MinSentencesPerParagraph", &TextActionTextGeneratorOptions::minSentencesPerParagraph},
        OptionField{u"NewLine", &TextActionTextGeneratorOptions::newLineAfterEveryItem},
        OptionField{u"BreakCharactersInWords", &TextActionTextGeneratorOptions::breakCharactersInWords},
        OptionField{u"PositionType", &TextActionTextGeneratorOptions::positionType, kTextGeneratorPositionTypeCount},
    };
};

// Generates placeholder text (paragraphs, sentences, words of a fixed Latin word list, or random
// letters and digits) and puts it after, before, at the end of or instead of the text, or on every
// line of it. Every run draws new text. Fewer than one item gives the text unchanged; negative
// bounds count as 0 and swapped bounds are put in order. Output that would pass the output limit
// is not generated: the text comes back unchanged.
class TextActionTextGenerator : public TextActionWithOptions<TextActionTextGeneratorOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::textGenerator;

    TextActionTextGenerator();

    QString transform(const QString& text, const RunContext& context) override;
};

// The 249 lower-case words of the generated text; some repeat, and every entry is equally likely.
std::span<const QStringView> loremWords();

} // namespace quillery
