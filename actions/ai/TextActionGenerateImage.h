#pragma once

#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

#include <QString>
#include <QStringView>

#include <string>
#include <tuple>

namespace quillery {

// The image sizes the action offers, by their stored raw values: 1024x1024, 1792x1024, 1024x1792.
enum class GenerateImageResolutionType : int { _1024 = 0, _1792_1024 = 1, _1024_1792 = 2 };
inline constexpr int kGenerateImageResolutionTypeCount = 3;

struct TextActionGenerateImageOptions {
    // The user's description of the picture.
    QString prompt;
    GenerateImageResolutionType resolution = GenerateImageResolutionType::_1024;

    friend bool operator==(const TextActionGenerateImageOptions&, const TextActionGenerateImageOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Prompt", &TextActionGenerateImageOptions::prompt},
        OptionField{u"Resolution", &TextActionGenerateImageOptions::resolution, kGenerateImageResolutionTypeCount},
    };
};

// Asks the AI service to draw the prompt and the text. The output is kImageLinkMarker and the
// address of the picture, whose bytes are then downloaded for the views (AIActionServices); a
// failure's description is the output, without a marker; no key gives kNoAPIKeyText and sends
// nothing. A recently added kind: its "new" badge shows until one runs.
class TextActionGenerateImage : public TextActionWithOptions<TextActionGenerateImageOptions> {
public:
    static constexpr TextActionType kind = TextActionType::generateImage;
    static constexpr NewBadge kNewBadge{u"isActionGenerateImageNew", true};
    // Seconds.
    static constexpr double kTimeoutInterval = 180;

    TextActionGenerateImage();

    // The kind's "new" flag.
    static bool isActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;

    // One image generation for the text: the run's request, on the run's thread.
    virtual QString request(const QString& text, const RunContext& context);

    // The prompt when its trimmed form has two or more user-perceived characters, then, when the
    // trimmed text has two or more, " '''", the whole text and "''''"; as UTF-8, in one pass.
    [[nodiscard]] static std::string composePrompt(QStringView prompt, QStringView text);
};

} // namespace quillery
