/*
 * Sends the prompt and the text to the chat endpoint as one user message and returns the answer's
 * text. transform clears the "new" badge and then calls request, which is virtual. request copies
 * the options, opens an AIActionRequest, stops at once when no key is stored, and otherwise sends
 * a single non-streamed query. A failure returns the description already passed through the
 * request's failed().
 */
#include "actions/ai/TextActionChatGPT.h"

#include "actions/ai/AIActionRequest.h"
#include "ai/client/AIClient.h"
#include "base/Logging.h"
#include "base/Utf8.h"
#include "text/CharacterSets.h"
#include "text/Graphemes.h"

namespace quillery {

// The badge is shown only while its stored flag is set.
TextActionChatGPT::TextActionChatGPT() : TextActionWithOptions(kind, displayName(kind))
{
    kNewBadge.showIfSet(*this);
}

std::string TextActionChatGPT::composeMessage(QStringView prompt, QStringView text)
{
    // The text is added only when, once trimmed, it has at least two graphemes; " a\n" adds
    // nothing and "ab" adds the introduction and the untrimmed text. The reserve adds up the same
    // parts, so the message is built in one allocation.
    const bool withText = hasAtLeastGraphemes(trimWhitespacesAndNewlines(text), 2);
    std::string message;
    message.reserve(appendedUtf8Size(prompt) + (withText ? kInputIntroduction.size() + appendedUtf8Size(text) : 0));
    appendUtf8(message, prompt);
    if (withText) {
        message += kInputIntroduction;
        appendUtf8(message, text);
    }
    return message;
}

std::string_view TextActionChatGPT::modelName(AIModelType model)
{
    // chatGPT35 and any raw value outside the enumeration both fall through to gpt3_5Turbo.
    switch (model) {
    case AIModelType::chatGPT4:
        return ai::models::gpt4;
    case AIModelType::chatGPT4o:
        return ai::models::gpt4_o;
    case AIModelType::chatGPT35:
        break;
    }
    return ai::models::gpt3_5Turbo;
}

QString TextActionChatGPT::transform(const QString& text, const RunContext& context)
{
    // The badge is cleared before the request, so a failed or keyless run clears it as well.
    kNewBadge.clearAfterRun(*this, context);
    return request(text, context);
}

QString TextActionChatGPT::request(const QString& text, const RunContext& context)
{
    const OptionsType current = options();
    AIActionRequest request(context);
    // Nothing is sent; the request's destructor still ends the busy count.
    if (request.apiKey().isEmpty())
        return request.failed(kNoAPIKeyText.toString());

    ai::ChatQuery query;
    ai::ChatCompletionUserMessageParam message;
    message.content.value = composeMessage(current.prompt, text);
    query.messages.push_back({.payload = std::move(message)});
    query.model = std::string(modelName(current.model));
    query.stream = false;

    const auto answer = request.send<ai::ChatResult>(
        kTimeoutInterval, [&query](ai::AIClient& client, ai::ResultCompletion<ai::ChatResult> done) {
            client.chats(query, std::move(done));
        });
    if (!answer)
        return answer.error();
    const ai::ChatResult& result = answer.value();
    const std::optional<std::string> reply = result.answerText();
    // No reply gives an empty output; lenient decoding keeps an invalid UTF-8 reply from failing
    // the step.
    const QString replyText = reply ? decodeUtf8Leniently(*reply) : QString();
    qCDebug(lcAi).noquote() << "chat answer from" << QString::fromStdString(result.model) << ':'
                            << (reply ? replyText : QStringLiteral("(none)"));
    return replyText;
}

} // namespace quillery
