#pragma once

// Transcription and translation of speech in an audio file: requests sent as forms, and their
// answers. The requests' JSON form is never sent; its keys are the field names.

#include "ai/model/Coding.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <string>

namespace quillery::ai {

enum class AudioFileType {
    flac,
    mp3,
    mpga,
    mp4,
    m4a,
    mpeg,
    ogg,
    wav,
    webm,
};

template <>
struct RawValues<AudioFileType> {
    static constexpr std::string_view kTypeName = "FileType";
    static constexpr bool kEnumerable = true;
    static constexpr std::array<std::pair<AudioFileType, std::string_view>, 9> kTable = {{
        {AudioFileType::flac, "flac"},
        {AudioFileType::mp3, "mp3"},
        {AudioFileType::mpga, "mpga"},
        {AudioFileType::mp4, "mp4"},
        {AudioFileType::m4a, "m4a"},
        {AudioFileType::mpeg, "mpeg"},
        {AudioFileType::ogg, "ogg"},
        {AudioFileType::wav, "wav"},
        {AudioFileType::webm, "webm"},
    }};
};

// The extension the file is uploaded under: "mp3" for mpga, "mp4" for m4a, else the raw value.
std::string_view uploadName(AudioFileType type);
// "speech." and the upload extension.
std::string fileName(AudioFileType type);
// "audio/" and the upload extension.
std::string contentType(AudioFileType type);

enum class AudioResponseFormat {
    json,
    text,
    verboseJson,
    srt,
    vtt,
};

template <>
struct RawValues<AudioResponseFormat> {
    static constexpr std::string_view kTypeName = "ResponseFormat";
    static constexpr bool kEnumerable = true;
    static constexpr std::array<std::pair<AudioResponseFormat, std::string_view>, 5> kTable = {{
        {AudioResponseFormat::json, "json"},
        {AudioResponseFormat::text, "text"},
        {AudioResponseFormat::verboseJson, "verbose_json"},
        {AudioResponseFormat::srt, "srt"},
        {AudioResponseFormat::vtt, "vtt"},
    }};
};

struct AudioTranscriptionQuery {
    using FileType = AudioFileType;
    using ResponseFormat = AudioResponseFormat;

    QByteArray file{};                              // "file"
    FileType fileType = FileType::mp3;            // "fileType"
    std::string model{};                            // "model"
    std::optional<std::string> prompt{};            // "prompt"
    std::optional<double> temperature{};            // "temperature"
    std::optional<std::string> language{};          // "language"
    std::optional<ResponseFormat> responseFormat{}; // "responseFormat"

    // Fields file (named by the file type), model, prompt, temperature, language, response_format.
    QByteArray encode(QByteArrayView boundary) const;
};

struct AudioTranslationQuery {
    using FileType = AudioFileType;
    using ResponseFormat = AudioResponseFormat;

    QByteArray file{};                              // "file"
    FileType fileType = FileType::mp3;            // "fileType"
    std::string model{};                            // "model"
    std::optional<ResponseFormat> responseFormat{}; // "responseFormat"
    std::optional<std::string> prompt{};            // "prompt"
    std::optional<double> temperature{};            // "temperature"

    // Fields file (named by the file type), model, prompt, response_format, temperature.
    QByteArray encode(QByteArrayView boundary) const;
};

struct AudioTranscriptionResult {
    std::string text{}; // "text"

    bool operator==(const AudioTranscriptionResult&) const = default;
};

struct AudioTranslationResult {
    std::string text{}; // "text"

    bool operator==(const AudioTranslationResult&) const = default;
};

void decodeValue(const Json& value, AudioTranscriptionQuery& out, Decoder& decoder);
Json encodeValue(const AudioTranscriptionQuery& value, Encoder& encoder);
void decodeValue(const Json& value, AudioTranslationQuery& out, Decoder& decoder);
Json encodeValue(const AudioTranslationQuery& value, Encoder& encoder);
void decodeValue(const Json& value, AudioTranscriptionResult& out, Decoder& decoder);
Json encodeValue(const AudioTranscriptionResult& value, Encoder& encoder);
void decodeValue(const Json& value, AudioTranslationResult& out, Decoder& decoder);
Json encodeValue(const AudioTranslationResult& value, Encoder& encoder);

} // namespace quillery::ai
