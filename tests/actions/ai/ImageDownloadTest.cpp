// The image download the image action starts: only images, only from the web, never too large.

#include "tests/support/FakeAIService.h"

#include "ai/network/QtHttpSession.h"

#include <gtest/gtest.h>

#include <future>

using namespace quillery;

namespace {

// Sets the Content-Type header from the type given; status defaults to 200, so only the failing
// replies pass one.
test::FakeAIService::Reply withType(QByteArray type, QByteArray body, int status = 200)
{
    test::FakeAIService::Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Content-Type", std::move(type));
    reply.body = std::move(body);
    return reply;
}

class ImageDownload : public testing::Test {
protected:
    // The image, or why there is none.
    using Download = std::pair<std::optional<QByteArray>, std::optional<ai::ImageDownloadFailure>>;

    Download download(const QUrl& url)
    {
        // The callback holds the promise through a shared_ptr, so the promise outlives this frame
        // even when the wait below gives up and the callback fires later.
        auto promise = std::make_shared<std::promise<Download>>();
        std::future<Download> result = promise->get_future();
        session->downloadImage(url, [promise](std::optional<QByteArray> image, std::optional<ai::ImageDownloadFailure> failure) {
            promise->set_value({std::move(image), std::move(failure)});
        });
        // After 30 seconds it records a failure and returns a pair with neither an image nor a
        // failure, which the check in failureOf then reports.
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no end of the download";
            return {};
        }
        return result.get();
    }

    // Why the download failed; nothing when it did not.
    std::optional<ai::ImageDownloadFailure::Kind> failureOf(const QUrl& url)
    {
        const Download answer = download(url);
        EXPECT_NE(answer.first.has_value(), answer.second.has_value()) << "exactly one of the image and the failure";
        return answer.second ? std::optional(answer.second->kind) : std::nullopt;
    }

    QUrl at(const char* path) const { return QUrl(service.baseURL() + QLatin1String(path)); }

    test::FakeAIService service;
    const std::shared_ptr<ai::QtHttpSession> session = std::make_shared<ai::QtHttpSession>();
};

TEST_F(ImageDownload, AnImageLandsAndNothingElseDoes)
{
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    service.setReply("/image.png", withType("image/png", png));
    service.setReply("/page.html", withType("text/html", "<html></html>"));
    service.setReply("/missing.png", withType("image/png", png, 404));
    // One byte past kMaxImageBytes, so the session must give up with tooLarge rather than hand
    // back the body.
    service.setReply("/huge.png", withType("image/png", QByteArray(ai::kMaxImageBytes + 1, 'x')));
    test::FakeAIService::Reply toFile;
    toFile.status = 302;
    // A redirect to a file: URL, which the table below expects to end as a network failure, not as
    // refused.
    toFile.headers.emplace_back("Location", "file:///etc/hostname");
    service.setReply("/to-file", toFile);
    test::FakeAIService::Reply toImage;
    toImage.status = 302;
    toImage.headers.emplace_back("Location", "/image.png");
    service.setReply("/to-image", toImage);

    EXPECT_EQ(download(at("/image.png")).first, png);
    // The relative Location "/image.png" is followed on the same service, so the same PNG bytes
    // come back.
    EXPECT_EQ(download(at("/to-image")).first, png);
    // Each failure says why, for the image view to tell.
    using Kind = ai::ImageDownloadFailure::Kind;
    const std::pair<const char*, Kind> failures[] = {
        {"/page.html", Kind::notAnImage}, {"/missing.png", Kind::status}, {"/huge.png", Kind::tooLarge}, {"/to-file", Kind::network}};
    for (const auto& [path, kind] : failures)
        EXPECT_EQ(failureOf(at(path)), kind) << path;
    EXPECT_EQ(download(at("/missing.png")).second->statusCode, 404);
    // A file URL, an empty URL and an ftp URL must all be refused by the session itself.
    for (const QUrl& url : {QUrl(QStringLiteral("file:///etc/hostname")), QUrl(), QUrl(QStringLiteral("ftp://127.0.0.1/x.png"))})
        EXPECT_EQ(failureOf(url), Kind::refused) << url.toString().toStdString();

    // No key goes with it, and cancelling the service's requests does not reach it.
    session->cancelRunningTasks();
    for (const test::FakeAIService::Request& request : service.requests())
        EXPECT_TRUE(request.header("Authorization").isEmpty());
}

} // namespace
