// The image download the image action starts: only images, only from the web, never too large.

#include "tests/support/FakeAIService.h"

#include "ai/network/QtHttpSession.h"

#include <gtest/gtest.h>

#include <future>

using namespace quillery;

namespace {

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
    std::optional<QByteArray> download(const QUrl& url)
    {
        auto promise = std::make_shared<std::promise<std::optional<QByteArray>>>();
        std::future<std::optional<QByteArray>> result = promise->get_future();
        session->downloadImage(url, [promise](std::optional<QByteArray> image) { promise->set_value(std::move(image)); });
        if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "no end of the download";
            return std::nullopt;
        }
        return result.get();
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
    service.setReply("/huge.png", withType("image/png", QByteArray(ai::kMaxImageBytes + 1, 'x')));
    test::FakeAIService::Reply toFile;
    toFile.status = 302;
    toFile.headers.emplace_back("Location", "file:///etc/hostname");
    service.setReply("/to-file", toFile);
    test::FakeAIService::Reply toImage;
    toImage.status = 302;
    toImage.headers.emplace_back("Location", "/image.png");
    service.setReply("/to-image", toImage);

    EXPECT_EQ(download(at("/image.png")), png);
    EXPECT_EQ(download(at("/to-image")), png);
    for (const char* refused : {"/page.html", "/missing.png", "/huge.png", "/to-file"})
        EXPECT_FALSE(download(at(refused))) << refused;
    for (const QUrl& url : {QUrl(QStringLiteral("file:///etc/hostname")), QUrl(), QUrl(QStringLiteral("ftp://127.0.0.1/x.png"))})
        EXPECT_FALSE(download(url)) << url.toString().toStdString();

    // No key goes with it, and cancelling the service's requests does not reach it.
    session->cancelRunningTasks();
    for (const test::FakeAIService::Request& request : service.requests())
        EXPECT_TRUE(request.header("Authorization").isEmpty());
}

} // namespace
