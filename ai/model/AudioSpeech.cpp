/*
 * Turns the arguments of a text-to-speech request into the values sent. The constructor passes the
 * model through validatedModel and the speed through speedString, so a query built this way holds
 * a speech model and a speed text. speedFromRaw maps a number back to a speed case.
 */
#include "ai/model/AudioSpeech.h"

#include "base/Logging.h"

namespace quillery::ai {

std::optional<AudioSpeechSpeed> speedFromRaw(double value)
{
    // Exact equality, so only 1.0, 4.0 and 0.25 match; 0.5 or 1.0000001 give nothing.
    for (AudioSpeechSpeed speed : {AudioSpeechSpeed::normal, AudioSpeechSpeed::max, AudioSpeechSpeed::min}) {
        if (rawValue(speed) == value)
            return speed;
    }
    return std::nullopt;
}

AudioSpeechQuery::AudioSpeechQuery(const std::string& modelName, std::string inputText, Voice speechVoice,
                                   std::optional<ResponseFormat> format, std::optional<double> requestedSpeed)
    : input(std::move(inputText)),
      model(validatedModel(modelName)),
      voice(speechVoice),
      responseFormat(format),
      speed(speedString(requestedSpeed))
{
}

std::string AudioSpeechQuery::validatedModel(const std::string& model)
{
    if (model == "tts-1" || model == "tts-1-hd")
        return model;
    qCDebug(lcAi).noquote() << "[AudioSpeech] 'AudioSpeechQuery' must have a valid Text-To-Speech model, 'tts-1' or "
                               "'tts-1-hd'. Setting model to 'tts-1'.";
    return "tts-1";
}

std::string AudioSpeechQuery::speedString(std::optional<double> speed)
{
    if (!speed)
        return decimalText(rawValue(Speed::normal));
    double value = *speed;
    const double lowest = rawValue(Speed::min);
    const double highest = rawValue(Speed::max);
    // Written as a negation so that NaN, which fails both comparisons, lands here. The bounds
    // themselves also land here, so 4.0 logs and stays 4.0.
    if (!(value > lowest && value < highest)) {
        qCDebug(lcAi).noquote() << "[AudioSpeech] Speed value must be between 0.25 and 4.0. Setting value to closest valid.";
        // NaN is not at or below the lower bound, so it becomes the upper one.
        value = value <= lowest ? lowest : highest;
    }
    return decimalText(value);
}

} // namespace quillery::ai
