/*
 * Turns the text into speech with the AI service. The options pick the model, the voice and the
 * speed; a speed outside the range is sent as 1.0. A valid answer is saved as the private audio
 * file and reported with the run, and the output is then empty. Every failure, including a missing
 * key, a failed request, or an answer too short or shaped like the service's error record, returns
 * kErrorMarker in front of its description.
 */
#include "actions/ai/TextActionTextToSpeech.h"

#include "actions/ai/AIActionRequest.h"
#include "ai/client/AIClient.h"
#include "base/Logging.h"
#include "base/Utf8.h"
#include "engine/RunContext.h"
#include "engine/RunReporter.h"
#include "engine/TextActionSeq.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace quillery {

namespace {

// Any model other than tts_1 selects the high-definition model.
std::string modelText(AudioSpeechModelType model)
{
    return std::string(model == AudioSpeechModelType::tts_1 ? ai::models::tts_1 : ai::models::tts_1_hd);
}

ai::AudioSpeechVoice voiceOf(AudioSpeechVoiceType voice)
{
    // The two enumerations list the voices in the same order.
    return static_cast<ai::AudioSpeechVoice>(static_cast<int>(voice));
}

// Puts kErrorMarker in front of the description, as every failure output of this action has it.
QString errorText(QStringView description) { return kErrorMarker.toString().append(description); }

// Writes the audio into the private folder, replacing the last one: the file's path, or an empty
// text when it could not be written (logged).
QString saveAudio(const QString& folder, const QByteArray& audio)
{
    // For a folder "/d" the path is "/d/audio.mp3"; each run overwrites the last one.
    const QString path = QString(folder + u'/').append(TextActionTextToSpeech::kAudioFileName);
    // An empty folder fails at once. Otherwise the folder is created and restricted to its owner
    // before anything is written.
    if (folder.isEmpty() || !QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        qCWarning(lcAi) << "Failed to save file: the speech folder cannot be made private";
        return QString();
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous audio in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(audio) != audio.size() || !file.commit()) {
        qCWarning(lcAi).noquote() << "Failed to save file:" << file.errorString();
        return QString();
    }
    // The file is restricted to its owner; if this fails, the path is still returned.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

} // namespace

TextActionTextToSpeech::TextActionTextToSpeech() : TextActionWithOptions(kind, displayName(kind))
{
    kNewBadge.showIfSet(*this);
}

// For example, 0.5 is sent as is, while 0, 1.5 and NaN all become 1.0, because every comparison
// with NaN is false.
double TextActionTextToSpeech::sentSpeed(float speed)
{
    return speed > 0 && speed <= 1 ? double(speed) : 1.0;
}

QString TextActionTextToSpeech::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    return request(text, context);
}

QString TextActionTextToSpeech::request(const QString& text, const RunContext& context)
{
    const OptionsType current = options();
    // The run works on a copy: the action the user edits learns it through the report.
    setOptionsChanged(false);
    context.reporter().updateShownAction(*this, [](TextActionTextToSpeech& shown) { shown.setOptionsChanged(false); });

    AIActionRequest request(context);
    if (request.apiKey().isEmpty())
        return errorText(request.failed(kNoAPIKeyText.toString()));

    std::string input;
    // The whole text is sent as UTF-8, untrimmed.
    appendUtf8(input, text);
    const ai::AudioSpeechQuery query(modelText(current.speechModel), std::move(input), voiceOf(current.voice),
                                     ai::AudioSpeechResponseFormat::mp3, sentSpeed(current.speed));

    const auto answer = request.send<ai::AudioSpeechResult>(
        kTimeoutInterval, [&query](ai::AIClient& client, ai::ResultCompletion<ai::AudioSpeechResult> done) {
            client.audioCreateSpeech(query, std::move(done));
        });
    if (!answer)
        return errorText(answer.error());

    // Audio of kMinAudioBytes bytes or fewer is treated as no audio.
    const QByteArray& audio = answer.value().audio;
    qCDebug(lcAi) << "speech answer:" << audio.size() << "bytes";
    // The service's error record is no audio, however long.
    if (audio.size() <= kMinAudioBytes || ai::decode<ai::APIErrorResponse>(QByteArrayView(audio)))
        return errorText(request.failed(kNoAudioText.toString()));

    // The path is empty when saving failed; the bytes are still reported.
    QString path = saveAudio(request.services()->speechFolder(), audio);
    context.reporter().reportSpeechAudio({audio, std::move(path)});
    // A success leaves the output empty; the audio reaches the application only through the
    // report.
    return QString();
}

} // namespace quillery
