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

    QByteArray file{};
    FileType fileType = FileType::mp3;
    std::string model{};
    std::optional<std::string> prompt{};
    std::optional<double> temperature{};
    std::optional<std::string> language{};
    std::optional<ResponseFormat> responseFormat{};

    // Fields file (named by the file type), model, prompt, temperature, language, response_format.
    QByteArray encode(QByteArrayView boundary) const;
};

struct AudioTranslationQuery {
    using FileType = AudioFileType;
    using ResponseFormat = AudioResponseFormat;

    QByteArray file{};
    FileType fileType = FileType::mp3;
    std::string model{};
    std::optional<ResponseFormat> responseFormat{};
    std::optional<std::string> prompt{};
    std::optional<double> temperature{};

    // Fields file (named by the file type), model, prompt, response_format, temperature.
    QByteArray encode(QByteArrayView boundary) const;
};

struct AudioTranscriptionResult {
    std::string text{};

    bool operator==(const AudioTranscriptionResult&) const = default;
};

struct AudioTranslationResult {
    std::string text{};

    bool operator==(const AudioTranslationResult&) const = default;
};

template <>
struct KeyList<AudioTranslationQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("file", query.file);
        coder.required("fileType", query.fileType);
        coder.required("model", query.model);
        coder.optional("responseFormat", query.responseFormat);
        coder.optional("prompt", query.prompt);
        coder.optional("temperature", query.temperature);
    };
};

// The translation request's keys and "language".
template <>
struct KeyList<AudioTranscriptionQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        KeyList<AudioTranslationQuery>::visit(coder, query);
        coder.optional("language", query.language);
    };
};

template <>
struct KeyList<AudioTranscriptionResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        coder.required("text", result.text);
    };
};

template <>
struct KeyList<AudioTranslationResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        coder.required("text", result.text);
    };
};

} // namespace quillery::ai
