/*
 * Asks the AI service for one picture of the prompt and the text, and returns kImageLinkMarker
 * followed by the picture's address. The resolution option maps to the request's image size. After
 * an answer, the services are told an image arrived. When they return a generation and both a
 * session and an address exist, the bytes are downloaded in the background and handed back tagged
 * with that generation, so the services can ignore a download an answer has since overtaken.
 */
#include "actions/ai/TextActionGenerateImage.h"

#include "actions/ai/AIActionRequest.h"
#include "ai/client/AIClient.h"
#include "base/Logging.h"
#include "base/Utf8.h"
#include "engine/TextActionSeq.h"
#include "text/CharacterSets.h"
#include "text/Graphemes.h"

namespace quillery {

namespace {

// _1024 and any raw value outside the enumeration both give the 1024x1024 size.
ai::ImagesSize sizeOf(GenerateImageResolutionType resolution)
{
    switch (resolution) {
    case GenerateImageResolutionType::_1024:
        break;
    case GenerateImageResolutionType::_1792_1024:
        return ai::ImagesSize::_1792_1024;
    case GenerateImageResolutionType::_1024_1792:
        return ai::ImagesSize::_1024_1792;
    }
    return ai::ImagesSize::_1024;
}

bool hasTwoCharacters(QStringView text) { return hasAtLeastGraphemes(trimWhitespacesAndNewlines(text), 2); }

} // namespace

TextActionGenerateImage::TextActionGenerateImage() : TextActionWithOptions(kind, displayName(kind))
{
    kNewBadge.showIfSet(*this);
}

// Each part is kept only when its trimmed form has at least two graphemes. Prompt "cat" with text
// "hi" gives "cat '''hi''''". Prompt "x" with text "hi" gives " '''hi''''". The 8 in the reserve
// is the two four-character quote runs.
std::string TextActionGenerateImage::composePrompt(QStringView prompt, QStringView text)
{
    const bool withPrompt = hasTwoCharacters(prompt);
    const bool withText = hasTwoCharacters(text);
    std::string composed;
    composed.reserve((withPrompt ? appendedUtf8Size(prompt) : 0) + (withText ? appendedUtf8Size(text) + 8 : 0));
    if (withPrompt)
        appendUtf8(composed, prompt);
    if (withText) {
        composed += " '''";
        appendUtf8(composed, text);
        composed += "''''";
    }
    return composed;
}

QString TextActionGenerateImage::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    return request(text, context);
}

QString TextActionGenerateImage::request(const QString& text, const RunContext& context)
{
    const OptionsType current = options();
    AIActionRequest request(context);
    if (request.apiKey().isEmpty())
        return request.failed(kNoAPIKeyText.toString());

    ai::ImagesQuery query;
    query.prompt = composePrompt(current.prompt, text);
    query.model = std::string(ai::models::dall_e_3);
    // One picture only, so only the front of result.data is read.
    query.n = 1;
    query.size = sizeOf(current.resolution);

    const auto answer = request.send<ai::ImagesResult>(
        kTimeoutInterval, [&query](ai::AIClient& client, ai::ResultCompletion<ai::ImagesResult> done) {
            client.images(query, std::move(done));
        });
    if (!answer)
        return answer.error();

    const ai::ImagesResult& result = answer.value();
    // Empty when the answer has no data or its first item has no URL; the output is then the
    // marker alone.
    const QString address = !result.data.empty() && result.data.front().url
                                ? QString::fromStdString(*result.data.front().url)
                                : QString();
    AIActionServices& services = *request.services();
    // Called for every answer, even one with no address, so the picture shown so far is dropped
    // each time.
    const std::optional<std::uint64_t> generation = services.imageAnswered();
    const std::shared_ptr<ai::HttpSession> session = services.httpSession();
    if (generation && session && !address.isEmpty()) {
        // Not awaited: the output does not depend on it, and the views load the address meanwhile.
        session->downloadImage(QUrl(address, QUrl::StrictMode),
                               [services = request.services(), generation = *generation](
                                   std::optional<QByteArray> image, std::optional<ai::ImageDownloadFailure>) {
                                   // A failed download is dropped silently; the output already
                                   // carries the address.
                                   if (image)
                                       services->imageDownloaded(generation, std::move(*image));
                               });
    }
    return kImageLinkMarker.toString() + address;
}

} // namespace quillery
