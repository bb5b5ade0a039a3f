/*
 * Builds the multipart form bodies of transcription and translation requests, and the file name
 * and content type the audio is uploaded under. Each encode puts the audio file first, then the
 * text fields in a fixed order, and hands them with the caller's boundary to
 * MultipartFormDataBodyBuilder.
 */
#include "ai/model/AudioTranscription.h"

#include "ai/model/Multipart.h"

namespace quillery::ai {

namespace {

MultipartFormDataEntry audioFile(const QByteArray& bytes, AudioFileType type)
{
    // An mpga file gives the name "speech.mp3" and the content type "audio/mp3".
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
    // Every optional field goes through formValue however it is set, so the builder always
    // receives these six entries in this order.
    return MultipartFormDataBodyBuilder(boundary, {
        audioFile(file, fileType),
        MultipartFormDataEntry::string("model", model),
        MultipartFormDataEntry::string("prompt", formValue(prompt)),
        MultipartFormDataEntry::string("temperature", formValue(temperature)),
        MultipartFormDataEntry::string("language", formValue(language)),
        MultipartFormDataEntry::string("response_format", formValue(responseFormat)),
    }).build();
}

QByteArray AudioTranslationQuery::encode(QByteArrayView boundary) const
{
    // The same fields as a transcription without language, with response_format placed before
    // temperature.
    return MultipartFormDataBodyBuilder(boundary, {
        audioFile(file, fileType),
        MultipartFormDataEntry::string("model", model),
        MultipartFormDataEntry::string("prompt", formValue(prompt)),
        MultipartFormDataEntry::string("response_format", formValue(responseFormat)),
        MultipartFormDataEntry::string("temperature", formValue(temperature)),
    }).build();
}

} // namespace quillery::ai
