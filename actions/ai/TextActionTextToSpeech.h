#pragma once

#include "engine/NewBadge.h"
#include "engine/TextActionWithOptions.h"

#include <QString>

#include <tuple>

namespace quillery {

// The speech models, by their stored raw values: "tts-1" and "tts-1-hd".
enum class AudioSpeechModelType : int { tts_1 = 0, tts_1_hd = 1 };
inline constexpr int kAudioSpeechModelTypeCount = 2;

// The voices, by their stored raw values, in the order of the request's voices.
enum class AudioSpeechVoiceType : int { alloy = 0, echo = 1, fable = 2, onyx = 3, nova = 4, shimmer = 5 };
inline constexpr int kAudioSpeechVoiceTypeCount = 6;

struct TextActionTextToSpeechOptions {
    // Kept with the action, never sent.
    QString prompt;
    AudioSpeechModelType speechModel = AudioSpeechModelType::tts_1_hd;
    AudioSpeechVoiceType voice = AudioSpeechVoiceType::alloy;
    // Any stored value; only 0 < speed <= 1 is sent, anything else as 1.0.
    float speed = 1.0f;

    friend bool operator==(const TextActionTextToSpeechOptions&, const TextActionTextToSpeechOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"Prompt", &TextActionTextToSpeechOptions::prompt},
        OptionField{u"SpeechModel", &TextActionTextToSpeechOptions::speechModel, kAudioSpeechModelTypeCount},
        OptionField{u"Voice", &TextActionTextToSpeechOptions::voice, kAudioSpeechVoiceTypeCount},
        OptionField{u"Speed", &TextActionTextToSpeechOptions::speed},
    };
};

// Speaks the text with the AI service. The audio (more than kMinAudioBytes, and not the
// service's error record) is kept as "audio.mp3" in the services' speech folder and reported with
// the run, for the application state to take when the run's result is shown; the output is then
// empty. Every failure gives kErrorMarker and its description. A recently added kind: its "new"
// badge shows until one runs.
class TextActionTextToSpeech : public TextActionWithOptions<TextActionTextToSpeechOptions> {
public:
    static constexpr TextActionType kind = TextActionType::textToSpeech;
    static constexpr NewBadge kNewBadge{u"isActionTextToSpeechNew", true};
    // Seconds.
    static constexpr double kTimeoutInterval = 180;
    // An answer of this many bytes or fewer is no audio.
    static constexpr qsizetype kMinAudioBytes = 999;
    static constexpr QStringView kAudioFileName = u"audio.mp3";
    static constexpr QStringView kNoAudioText = u"Error: Could not retrieve audio data";

    TextActionTextToSpeech();

    // The kind's "new" flag.
    static bool isActionNew() { return kNewBadge.isSet(); }

    QString transform(const QString& text, const RunContext& context) override;

    // One speech request for the text: the run's request, on the run's thread.
    virtual QString request(const QString& text, const RunContext& context);

    // The speed sent for a stored one: itself when 0 < speed <= 1, else 1.0.
    [[nodiscard]] static double sentSpeed(float speed);
};

} // namespace quillery
