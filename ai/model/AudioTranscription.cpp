#include "ai/model/AudioTranscription.h"

#include "ai/model/Multipart.h"

namespace quillery::ai {

namespace {

constexpr auto kTranslationFields = [](auto& coder, auto& query) {
    coder.required("file", query.file);
    coder.required("fileType", query.fileType);
    coder.required("model", query.model);
    coder.optional("responseFormat", query.responseFormat);
    coder.optional("prompt", query.prompt);
    coder.optional("temperature", query.temperature);
};

// The translation request's keys and "language".
constexpr auto kTranscriptionFields = [](auto& coder, auto& query) {
    kTranslationFields(coder, query);
    coder.optional("language", query.language);
};

constexpr auto kResultFields = [](auto& coder, auto& result) { coder.required("text", result.text); };

MultipartFormDataEntry audioFile(const QByteArray& bytes, AudioFileType type)
{
    return MultipartFormDataEntry::file("file", fileName(type), bytes, contentType(type));
}

} // namespace

std::string_view uploadName(AudioFileType type)
{
    switch (type) {
    case AudioFileType::mpga:
        return rawValue(AudioFileType::mp3);
    case AudioFileType::m4a:
        return rawValue(AudioFileType::mp4);
    default:
        return rawValue(type);
    }
}

std::string fileName(AudioFileType type)
{
    return "speech." + std::string(uploadName(type));
}

std::string contentType(AudioFileType type)
{
    return "audio/" + std::string(uploadName(type));
}

QByteArray AudioTranscriptionQuery::encode(QByteArrayView boundary) const
{
    return MultipartFormDataBodyBuilder(boundary, {
                                                      audioFile(file, fileType),
                                                      MultipartFormDataEntry::string("model", model),
                                                      MultipartFormDataEntry::string("prompt", formValue(prompt)),
                                                      MultipartFormDataEntry::string("temperature", formValue(temperature)),
                                                      MultipartFormDataEntry::string("language", formValue(language)),
                                                      MultipartFormDataEntry::string("response_format", formValue(responseFormat)),
                                                  })
        .build();
}

QByteArray AudioTranslationQuery::encode(QByteArrayView boundary) const
{
    return MultipartFormDataBodyBuilder(boundary, {
                                                      audioFile(file, fileType),
                                                      MultipartFormDataEntry::string("model", model),
                                                      MultipartFormDataEntry::string("prompt", formValue(prompt)),
                                                      MultipartFormDataEntry::string("response_format", formValue(responseFormat)),
                                                      MultipartFormDataEntry::string("temperature", formValue(temperature)),
                                                  })
        .build();
}

void decodeValue(const Json& value, AudioTranscriptionQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kTranscriptionFields);
}

Json encodeValue(const AudioTranscriptionQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kTranscriptionFields);
}

void decodeValue(const Json& value, AudioTranslationQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kTranslationFields);
}

Json encodeValue(const AudioTranslationQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kTranslationFields);
}

void decodeValue(const Json& value, AudioTranscriptionResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kResultFields);
}

Json encodeValue(const AudioTranscriptionResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kResultFields);
}

void decodeValue(const Json& value, AudioTranslationResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kResultFields);
}

Json encodeValue(const AudioTranslationResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kResultFields);
}

} // namespace quillery::ai
