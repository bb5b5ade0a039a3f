// The awaitable and publisher forms, over each operation's completion.

#include "ai/client/AIClient.h"

namespace quillery::ai {

// Hands awaitResult a starter that forwards the completion it is given to completions, and names
// the operation for it with a label. The starter captures query and this by reference, so it is
// valid only while this call is still running.
std::future<CompletionsResult> AIClientProtocol::completionsAsync(const CompletionsQuery& query)
{
    // done is moved into the operation, which then holds the only copy of it.
    return awaitResult<CompletionsResult>("completions(query:)", [&](ResultCompletion<CompletionsResult> done) { completions(query, std::move(done)); });
}

// Goes through the same virtual completions as the awaitable form, so a subclass that overrides
// completions changes both forms. start sends the request before the publisher is returned, as the
// by-reference capture requires.
OneShotPublisher<CompletionsResult> AIClientProtocol::completionsPublisher(const CompletionsQuery& query)
{
    return OneShotPublisher<CompletionsResult>::start([&](ResultCompletion<CompletionsResult> done) { completions(query, std::move(done)); });
}

// Same shape as completionsAsync; the pairs that follow change only the result type, the label and
// the operation called.
std::future<ImagesResult> AIClientProtocol::imagesAsync(const ImagesQuery& query)
{
    return awaitResult<ImagesResult>("images(query:)", [&](ResultCompletion<ImagesResult> done) { images(query, std::move(done)); });
}

OneShotPublisher<ImagesResult> AIClientProtocol::imagesPublisher(const ImagesQuery& query)
{
    return OneShotPublisher<ImagesResult>::start([&](ResultCompletion<ImagesResult> done) { images(query, std::move(done)); });
}

// An image edit and an image variation both answer with ImagesResult, so their futures have the
// same type as imagesAsync's.
std::future<ImagesResult> AIClientProtocol::imageEditsAsync(const ImageEditsQuery& query)
{
    return awaitResult<ImagesResult>("imageEdits(query:)", [&](ResultCompletion<ImagesResult> done) { imageEdits(query, std::move(done)); });
}

OneShotPublisher<ImagesResult> AIClientProtocol::imageEditsPublisher(const ImageEditsQuery& query)
{
    return OneShotPublisher<ImagesResult>::start([&](ResultCompletion<ImagesResult> done) { imageEdits(query, std::move(done)); });
}

std::future<ImagesResult> AIClientProtocol::imageVariationsAsync(const ImageVariationsQuery& query)
{
    return awaitResult<ImagesResult>("imageVariations(query:)", [&](ResultCompletion<ImagesResult> done) { imageVariations(query, std::move(done)); });
}

OneShotPublisher<ImagesResult> AIClientProtocol::imageVariationsPublisher(const ImageVariationsQuery& query)
{
    return OneShotPublisher<ImagesResult>::start([&](ResultCompletion<ImagesResult> done) { imageVariations(query, std::move(done)); });
}

std::future<EmbeddingsResult> AIClientProtocol::embeddingsAsync(const EmbeddingsQuery& query)
{
    return awaitResult<EmbeddingsResult>("embeddings(query:)", [&](ResultCompletion<EmbeddingsResult> done) { embeddings(query, std::move(done)); });
}

OneShotPublisher<EmbeddingsResult> AIClientProtocol::embeddingsPublisher(const EmbeddingsQuery& query)
{
    return OneShotPublisher<EmbeddingsResult>::start([&](ResultCompletion<EmbeddingsResult> done) { embeddings(query, std::move(done)); });
}

std::future<ChatResult> AIClientProtocol::chatsAsync(const ChatQuery& query)
{
    return awaitResult<ChatResult>("chats(query:)", [&](ResultCompletion<ChatResult> done) { chats(query, std::move(done)); });
}

OneShotPublisher<ChatResult> AIClientProtocol::chatsPublisher(const ChatQuery& query)
{
    return OneShotPublisher<ChatResult>::start([&](ResultCompletion<ChatResult> done) { chats(query, std::move(done)); });
}

std::future<EditsResult> AIClientProtocol::editsAsync(const EditsQuery& query)
{
    return awaitResult<EditsResult>("edits(query:)", [&](ResultCompletion<EditsResult> done) { edits(query, std::move(done)); });
}

OneShotPublisher<EditsResult> AIClientProtocol::editsPublisher(const EditsQuery& query)
{
    return OneShotPublisher<EditsResult>::start([&](ResultCompletion<EditsResult> done) { edits(query, std::move(done)); });
}

std::future<ModelResult> AIClientProtocol::modelAsync(const ModelQuery& query)
{
    return awaitResult<ModelResult>("model(query:)", [&](ResultCompletion<ModelResult> done) { model(query, std::move(done)); });
}

OneShotPublisher<ModelResult> AIClientProtocol::modelPublisher(const ModelQuery& query)
{
    return OneShotPublisher<ModelResult>::start([&](ResultCompletion<ModelResult> done) { model(query, std::move(done)); });
}

// models takes no query, so the starter captures only this, and the label has no argument.
std::future<ModelsResult> AIClientProtocol::modelsAsync()
{
    return awaitResult<ModelsResult>("models()", [&](ResultCompletion<ModelsResult> done) { models(std::move(done)); });
}

OneShotPublisher<ModelsResult> AIClientProtocol::modelsPublisher()
{
    return OneShotPublisher<ModelsResult>::start([&](ResultCompletion<ModelsResult> done) { models(std::move(done)); });
}

std::future<ModerationsResult> AIClientProtocol::moderationsAsync(const ModerationsQuery& query)
{
    return awaitResult<ModerationsResult>("moderations(query:)", [&](ResultCompletion<ModerationsResult> done) { moderations(query, std::move(done)); });
}

OneShotPublisher<ModerationsResult> AIClientProtocol::moderationsPublisher(const ModerationsQuery& query)
{
    return OneShotPublisher<ModerationsResult>::start([&](ResultCompletion<ModerationsResult> done) { moderations(query, std::move(done)); });
}

// audioCreateSpeech decodes nothing on success, so the future's value is whatever body a
// successful status carried.
std::future<AudioSpeechResult> AIClientProtocol::audioCreateSpeechAsync(const AudioSpeechQuery& query)
{
    return awaitResult<AudioSpeechResult>("audioCreateSpeech(query:)", [&](ResultCompletion<AudioSpeechResult> done) { audioCreateSpeech(query, std::move(done)); });
}

OneShotPublisher<AudioSpeechResult> AIClientProtocol::audioCreateSpeechPublisher(const AudioSpeechQuery& query)
{
    return OneShotPublisher<AudioSpeechResult>::start([&](ResultCompletion<AudioSpeechResult> done) { audioCreateSpeech(query, std::move(done)); });
}

std::future<AudioTranscriptionResult> AIClientProtocol::audioTranscriptionsAsync(const AudioTranscriptionQuery& query)
{
    return awaitResult<AudioTranscriptionResult>("audioTranscriptions(query:)", [&](ResultCompletion<AudioTranscriptionResult> done) { audioTranscriptions(query, std::move(done)); });
}

OneShotPublisher<AudioTranscriptionResult> AIClientProtocol::audioTranscriptionsPublisher(const AudioTranscriptionQuery& query)
{
    return OneShotPublisher<AudioTranscriptionResult>::start([&](ResultCompletion<AudioTranscriptionResult> done) { audioTranscriptions(query, std::move(done)); });
}

std::future<AudioTranslationResult> AIClientProtocol::audioTranslationsAsync(const AudioTranslationQuery& query)
{
    return awaitResult<AudioTranslationResult>("audioTranslations(query:)", [&](ResultCompletion<AudioTranslationResult> done) { audioTranslations(query, std::move(done)); });
}

OneShotPublisher<AudioTranslationResult> AIClientProtocol::audioTranslationsPublisher(const AudioTranslationQuery& query)
{
    return OneShotPublisher<AudioTranslationResult>::start([&](ResultCompletion<AudioTranslationResult> done) { audioTranslations(query, std::move(done)); });
}

// The streaming forms give streamResults a starter that takes two callbacks, onResult for each
// record and completion for the end, and move both into completionsStream. Unlike awaitResult,
// streamResults is given no label.
AsyncResultStream<CompletionsResult> AIClientProtocol::completionsStreamAsync(const CompletionsQuery& query)
{
    return streamResults<CompletionsResult>([&](ResultCompletion<CompletionsResult> onResult, StreamCompletion completion) {
        completionsStream(query, std::move(onResult), std::move(completion));
    });
}

// StreamPublisher::start takes the same two-callback starter as streamResults, so both streaming
// forms start the operation the same way; the by-reference capture again requires the starter to
// run inside start.
StreamPublisher<CompletionsResult> AIClientProtocol::completionsStreamPublisher(const CompletionsQuery& query)
{
    return StreamPublisher<CompletionsResult>::start([&](ResultCompletion<CompletionsResult> onResult, StreamCompletion completion) {
        completionsStream(query, std::move(onResult), std::move(completion));
    });
}

// The records are ChatStreamResult, not ChatResult, so this stream's element type differs from the
// type of chatsAsync's future.
AsyncResultStream<ChatStreamResult> AIClientProtocol::chatsStreamAsync(const ChatQuery& query)
{
    return streamResults<ChatStreamResult>([&](ResultCompletion<ChatStreamResult> onResult, StreamCompletion completion) {
        chatsStream(query, std::move(onResult), std::move(completion));
    });
}

// Forwards both callbacks to chatsStream unchanged, as completionsStreamPublisher does for
// completionsStream.
StreamPublisher<ChatStreamResult> AIClientProtocol::chatsStreamPublisher(const ChatQuery& query)
{
    return StreamPublisher<ChatStreamResult>::start([&](ResultCompletion<ChatStreamResult> onResult, StreamCompletion completion) {
        chatsStream(query, std::move(onResult), std::move(completion));
    });
}

} // namespace quillery::ai
