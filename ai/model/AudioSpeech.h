#pragma once

// Text to speech: the request and the audio that comes back.

#include "ai/model/Coding.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace quillery::ai {

enum class AudioSpeechVoice {
    alloy,
    echo,
    fable,
    onyx,
    nova,
    shimmer,
};

template <>
struct RawValues<AudioSpeechVoice> {
    static constexpr std::string_view kTypeName = "AudioSpeechVoice";
    static constexpr bool kEnumerable = true;
    static constexpr std::array<std::pair<AudioSpeechVoice, std::string_view>, 6> kTable = {{
        {AudioSpeechVoice::alloy, "alloy"},
        {AudioSpeechVoice::echo, "echo"},
        {AudioSpeechVoice::fable, "fable"},
        {AudioSpeechVoice::onyx, "onyx"},
        {AudioSpeechVoice::nova, "nova"},
        {AudioSpeechVoice::shimmer, "shimmer"},
    }};
};

enum class AudioSpeechResponseFormat {
    mp3,
    opus,
    aac,
    flac,
};

template <>
struct RawValues<AudioSpeechResponseFormat> {
    static constexpr std::string_view kTypeName = "AudioSpeechResponseFormat";
    static constexpr bool kEnumerable = true;
    static constexpr std::array<std::pair<AudioSpeechResponseFormat, std::string_view>, 4> kTable = {{
        {AudioSpeechResponseFormat::mp3, "mp3"},
        {AudioSpeechResponseFormat::opus, "opus"},
        {AudioSpeechResponseFormat::aac, "aac"},
        {AudioSpeechResponseFormat::flac, "flac"},
    }};
};

// The default speed and the bounds of the speed check.
enum class AudioSpeechSpeed {
    normal,
    max,
    min,
};

constexpr double rawValue(AudioSpeechSpeed speed)
{
    switch (speed) {
    case AudioSpeechSpeed::normal:
        return 1.0;
    case AudioSpeechSpeed::max:
        return 4.0;
    case AudioSpeechSpeed::min:
        return 0.25;
    }
    return 1.0;
}

// The case whose value is exactly this one, or nothing.
std::optional<AudioSpeechSpeed> speedFromRaw(double value);

// The speed goes on the wire as a JSON string.
struct AudioSpeechQuery {
    using Voice = AudioSpeechVoice;
    using ResponseFormat = AudioSpeechResponseFormat;
    using Speed = AudioSpeechSpeed;

    // An empty query, for reading from JSON.
    AudioSpeechQuery() = default;
    // Keeps the model only when it is a speech model and the speed only strictly between 0.25 and
    // 4.0, replacing each otherwise (see validatedModel and speedString).
    AudioSpeechQuery(const std::string& modelName, std::string inputText, Voice speechVoice,
                     std::optional<ResponseFormat> format = std::nullopt,
                     std::optional<double> requestedSpeed = std::nullopt);

    std::string input{};
    std::string model{};
    Voice voice = Voice::alloy;
    std::optional<ResponseFormat> responseFormat{};
    std::optional<std::string> speed{};

    // "tts-1" or "tts-1-hd" as given; any other text becomes "tts-1", with a diagnostic line.
    static std::string validatedModel(const std::string& model);
    // The speed as decimalText(): absent gives "1.0"; 0.25 or less gives "0.25", 4.0 or more and
    // NaN give "4.0", each with a diagnostic line.
    static std::string speedString(std::optional<double> speed);
};

// The audio exactly as the service sent it; never read from JSON by the client.
struct AudioSpeechResult {
    QByteArray audio{};

    bool operator==(const AudioSpeechResult&) const = default;
};

template <>
struct KeyList<AudioSpeechQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("model", query.model);
        coder.required("input", query.input);
        coder.required("voice", query.voice);
        coder.optional("response_format", query.responseFormat);
        coder.optional("speed", query.speed);
    };
};

template <>
struct KeyList<AudioSpeechResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        coder.required("audio", result.audio);
    };
};

} // namespace quillery::ai
