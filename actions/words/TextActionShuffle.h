#pragma once

#include "engine/TextActionWithOptions.h"

namespace quillery {

enum class TextActionShuffleType : int { characters = 0, words = 1, lines = 2 };
inline constexpr int kTextActionShuffleTypeCount = 3;

struct TextActionShuffleOptions {
    TextActionShuffleType shuffleType = TextActionShuffleType::characters;
    bool separatedLines = true; // characters and words: shuffle inside each line
    bool keepWords = true;      // characters: each character stays inside its word

    friend bool operator==(const TextActionShuffleOptions&, const TextActionShuffleOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"ShuffleType", &TextActionShuffleOptions::shuffleType, kTextActionShuffleTypeCount},
        OptionField{u"SeparatedLines", &TextActionShuffleOptions::separatedLines},
        OptionField{u"KeepWords", &TextActionShuffleOptions::keepWords},
    };
};

// Puts the characters (user-perceived), the words (split at single spaces) or the lines of the
// text in a random order, each order equally likely, drawn afresh on every run. Inside words, a
// word keeps its last character in place and words of up to two characters stay as they are; the
// result is trimmed of blanks at both ends. Line by line, empty results before the first non-empty
// one leave no line behind.
class TextActionShuffle : public TextActionWithOptions<TextActionShuffleOptions> {
    Q_OBJECT

public:
    static constexpr TextActionType kind = TextActionType::shuffle;

    TextActionShuffle();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
