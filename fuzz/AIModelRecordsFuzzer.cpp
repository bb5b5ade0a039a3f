// The AI service's record reader on arbitrary bytes, for every record type: the answers of the
// service and the requests. A record that reads must write; an answer's written text must read
// again to an equal answer that writes the same bytes; a record that does not read carries a path
// that leads to a value inside the input.
//
// Input: one byte that picks the record type, then the JSON text.

#include "FuzzSupport.h"

#include "ai/model/AudioSpeech.h"
#include "ai/model/AudioTranscription.h"
#include "ai/model/ChatQuery.h"
#include "ai/model/ChatResult.h"
#include "ai/model/ChatStreamResult.h"
#include "ai/model/Completions.h"
#include "ai/model/Edits.h"
#include "ai/model/Embeddings.h"
#include "ai/model/ImageEdits.h"
#include "ai/model/Images.h"
#include "ai/model/Models.h"
#include "ai/model/Moderations.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

using namespace quillery;
using namespace quillery::ai;

namespace {

// The service's answers: read by the client, and what they write reads again.
using Answers = std::tuple<ChatResult, ChatStreamResult, CompletionsResult, EditsResult, EmbeddingsResult, ImagesResult,
                           ModelResult, ModelsResult, ModerationsResult, AudioTranscriptionResult,
                           AudioTranslationResult, AudioSpeechResult>;
// The requests: written by the client, never read back. Their reading exists all the same, and
// must hold; but a stop list, an embeddings input and a tool choice are written as their bare
// payload, which their reading does not take, so requests make no round trip.
using Requests = std::tuple<ChatQuery, CompletionsQuery, EditsQuery, EmbeddingsQuery, ImagesQuery, ImageEditsQuery,
                            ImageVariationsQuery, ModelQuery, ModerationsQuery, AudioSpeechQuery,
                            AudioTranscriptionQuery, AudioTranslationQuery>;
using Records = decltype(std::tuple_cat(Answers{}, Requests{}));

template <typename Record, typename List>
struct IsListed;
template <typename Record, typename... Listed>
struct IsListed<Record, std::tuple<Listed...>> : std::bool_constant<(std::same_as<Record, Listed> || ...)> {};
template <typename Record>
constexpr bool isRequest = IsListed<Record, Requests>::value;
static_assert(isRequest<ChatQuery> && !isRequest<ChatResult>);

QString describe(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

// Whether the failure's path leads to a value of the input; the last step may name the missing key.
bool pathLeadsIntoInput(const DecodingError& error, QByteArrayView bytes)
{
    if (error.kind == DecodingError::Kind::dataCorrupted && error.codingPath.empty())
        return true;
    // A user message's content that is none of its forms names the forms as its path.
    if (error.codingPath == CodingPath{"string", "chatCompletionContentPartTextParam", "chatCompletionContentPartImageParam"})
        return true;
    std::optional<Json> value = json::parse(bytes);
    if (!value)
        return error.codingPath.empty();
    const Json* at = &*value;
    for (std::size_t step = 0; step < error.codingPath.size(); ++step) {
        const CodingKey& key = error.codingPath[step];
        const bool last = step + 1 == error.codingPath.size();
        if (const std::optional<std::size_t> index = key.intValue()) {
            if (!at->is_array() || *index >= at->size())
                return false;
            at = &(*at)[*index];
        } else {
            if (!at->is_object())
                return false;
            const auto member = at->find(key.name());
            if (member == at->end())
                return last && error.kind == DecodingError::Kind::keyNotFound;
            at = &*member;
        }
    }
    return true;
}

template <typename Record>
void readAndWriteBack(QByteArrayView bytes)
{
    const DecodeResult<Record> read = decode<Record>(bytes);
    if (!read) {
        if (!pathLeadsIntoInput(read.error(), bytes))
            fuzz::fail("a reading failure's path leads nowhere in the input",
                       QString::fromStdString(pathText(read.error().codingPath)) + u'\n' + describe(bytes));
        return;
    }
    const EncodeResult written = encode(*read);
    if (!written)
        fuzz::fail("a record that was read cannot be written",
                   QString::fromStdString(written.error().description) + u'\n' + describe(bytes));
    if constexpr (isRequest<Record>)
        return;
    const DecodeResult<Record> reread = decode<Record>(QByteArrayView(*written));
    if (!reread)
        fuzz::fail("a written record does not read again", describe(*written));
    if constexpr (std::equality_comparable<Record>) {
        if (!(*reread == *read))
            fuzz::fail("a written record reads as another record", describe(*written));
    }
    const EncodeResult rewritten = encode(*reread);
    if (!rewritten || *rewritten != *written)
        fuzz::fail("a written record is written differently the second time", describe(*written));
}

template <std::size_t... I>
void readAs(std::size_t choice, QByteArrayView bytes, std::index_sequence<I...>)
{
    ((choice == I ? readAndWriteBack<std::tuple_element_t<I, Records>>(bytes) : void()), ...);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    constexpr std::size_t kCount = std::tuple_size_v<Records>;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    readAs(data[0] % kCount, bytes, std::make_index_sequence<kCount>{});
    return 0;
}
