#pragma once

#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>
#include <tuple>

namespace quillery {

// The chat models the action offers, by their stored raw values.
enum class AIModelType : int { chatGPT4 = 0, chatGPT4o = 1, chatGPT35 = 2 };
inline constexpr int kAIModelTypeCount = 3;

struct TextActionChatGPTOptions {
    // The user's instruction, sent as stored.
    QString prompt;
    AIModelType model = AIModelType::chatGPT4o;

    friend bool operator==(const TextActionChatGPTOptions&, const TextActionChatGPTOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Prompt", &TextActionChatGPTOptions::prompt},
        OptionField{u"Model", &TextActionChatGPTOptions::model, kAIModelTypeCount},
    };
};

// Rewrites the text with the AI service: the prompt and the text go as one user message to the
// chat endpoint, and the answer's text is the output. A failure's description is the output,
// without a marker; no key gives kNoAPIKeyText and sends nothing. A recently added kind: its
// "new" badge shows until one runs.
class TextActionChatGPT : public TextActionWithOptions<TextActionChatGPTOptions> {
public:
    static constexpr TextActionType kind = TextActionType::chatGPT;
    static constexpr NewBadge kNewBadge{u"isActionGPTNew", true};
    // Seconds.
    static constexpr double kTimeoutInterval = 120;
    // Put between the prompt and the text.
    static constexpr std::string_view kInputIntroduction =
        ". Only give me the output and nothing else. Do not add any comments. The input text is: ";

    TextActionChatGPT();

    // The kind's "new" flag.
    static bool isActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;

    // One chat completion for the text: the run's request, on the run's thread.
    virtual QString request(const QString& text, const RunContext& context);

    // The prompt, and when the trimmed text has two or more user-perceived characters the
    // introduction and the whole text, as UTF-8; written in one pass.
    [[nodiscard]] static std::string composeMessage(QStringView prompt, QStringView text);
    [[nodiscard]] static std::string_view modelName(AIModelType model);
};

} // namespace quillery
