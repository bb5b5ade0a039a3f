#include "ai/model/AudioSpeech.h"

#include "base/Logging.h"

namespace quillery::ai {

namespace {

constexpr auto kQueryFields = [](auto& coder, auto& query) {
    coder.required("model", query.model);
    coder.required("input", query.input);
    coder.required("voice", query.voice);
    coder.optional("response_format", query.responseFormat);
    coder.optional("speed", query.speed);
};

constexpr auto kResultFields = [](auto& coder, auto& result) { coder.required("audio", result.audio); };

} // namespace

std::optional<AudioSpeechSpeed> speedFromRaw(double value)
{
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
    if (!(value > lowest && value < highest)) {
        qCDebug(lcAi).noquote() << "[AudioSpeech] Speed value must be between 0.25 and 4.0. Setting value to closest valid.";
        // NaN is not at or below the lower bound, so it becomes the upper one.
        value = value <= lowest ? lowest : highest;
    }
    return decimalText(value);
}

void decodeValue(const Json& value, AudioSpeechQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kQueryFields);
}

Json encodeValue(const AudioSpeechQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kQueryFields);
}

void decodeValue(const Json& value, AudioSpeechResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kResultFields);
}

Json encodeValue(const AudioSpeechResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kResultFields);
}

} // namespace quillery::ai
