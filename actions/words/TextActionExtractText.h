#pragma once

#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

namespace quillery {

enum class ExtractTextType : int {
    regex = 0,
    email = 1,
    urls = 2,
    phoneNumbers = 3,
    dates = 4,
};
inline constexpr int kExtractTextTypeCount = 5;

struct TextActionExtractTextOptions {
    ExtractTextType extractTextType = ExtractTextType::regex;
    QString regex;                                  // the user's pattern, for ExtractTextType::regex
    QString separator = QStringLiteral("\\n");      // as typed: escapes resolve when the action runs

    friend bool operator==(const TextActionExtractTextOptions&, const TextActionExtractTextOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"ExtractTextType", &TextActionExtractTextOptions::extractTextType, kExtractTextTypeCount},
        OptionField{u"Regex", &TextActionExtractTextOptions::regex},
        OptionField{u"Separator", &TextActionExtractTextOptions::separator},
    };
};

// Keeps only what matches the user's pattern, looks like an e-mail address, or is found as a link,
// a phone number or a date, in text order, with the separator between the pieces. Nothing found
// gives the empty text, and so does a pattern that does not compile or runs out of time.
class TextActionExtractText : public TextActionWithOptions<TextActionExtractTextOptions> {
public:
    static constexpr TextActionType kind = TextActionType::extractText;

    // The kind's "new" badge (default false); a run clears it.
    static constexpr NewBadge kNewBadge{u"isExtractTextActionNew", false};

    TextActionExtractText();

    static std::shared_ptr<TextActionExtractText> fromDictionary(const Dictionary& dictionary);
    static bool isExtractTextActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
