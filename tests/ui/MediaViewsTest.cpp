#include "UiTestSupport.h"

#include "ai/client/HttpSession.h"
#include "app/ResultCommands.h"
#include "ui/main/BusyIndicator.h"
#include "ui/main/ResultAreaView.h"
#include "ui/media/GeneratedImageUIView.h"
#include "ui/media/MediaViews.h"
#include "ui/media/QRCodeUIView.h"

#include <QBuffer>
#include <QTest>

#include <gtest/gtest.h>

namespace quillery {
namespace {

using test::FunctionAction;
using test::sequenceOf;

TextActionPtr actionOfKind(TextActionType type)
{
    return std::make_shared<FunctionAction>([](const QString& text) { return text; }, type);
}

QByteArray pngOf(const QColor& colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Installed as the shared session while alive: records the images asked for and answers them when
// the test says.
class FakeImageDownloads final : public ai::HttpSession {
public:
    FakeImageDownloads() { ai::installSharedHttpSession(std::shared_ptr<ai::HttpSession>(this, [](ai::HttpSession*) {})); }
    ~FakeImageDownloads() override { ai::installSharedHttpSession(nullptr); }

    std::unique_ptr<ai::HttpDataTask> dataTask(ai::HttpRequest, ai::HttpCompletion) override { return nullptr; }
    void cancelRunningTasks() override {}
    void downloadImage(const QUrl& url, ai::ImageDownloadCompletion done) override
    {
        requests.push_back(url);
        answers.push_back(std::move(done));
    }

    std::vector<QUrl> requests;
    std::vector<ai::ImageDownloadCompletion> answers;
};

// The result areas with the app's own media views registered.
class MediaViews : public test::UiTest {
protected:
    MediaViews()
    {
        ResultAreaView::unregisterMediaViews();
        registerMediaViews();
        activate(sequence);
        finishRuns();
    }
    ~MediaViews() override { ResultAreaView::unregisterMediaViews(); }

    void setResult(const QString& text) { manager.runs().setResultString(text); }

    TextActionSeqPtr sequence = sequenceOf(QStringLiteral("Seq"), {actionOfKind(TextActionType::replaceString)});
};

TEST_F(MediaViews, EachMediaResultShowsItsOwnView)
{
    ResultAreaView area(manager.screenContext(), true);
    area.resize(400, 300);
    area.show();
    const struct {
        const char* name;
        QString result;
        const char* viewClass; // none: the text editor
    } cases[] = {
        {"QR code", kQRCodeMarker.toString() + QStringLiteral("code"), "quillery::QRCodeUIView"},
        {"image link", kImageLinkMarker.toString() + QStringLiteral("not a link"), "quillery::GeneratedImageUIView"},
        {"QR code before image link", kImageLinkMarker.toString() + kQRCodeMarker.toString(), "quillery::QRCodeUIView"},
        {"plain text", QStringLiteral("text"), nullptr},
    };
    for (const auto& c : cases) {
        setResult(c.result);
        QWidget* view = area.mediaView();
        if (!c.viewClass) {
            EXPECT_EQ(view, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(view, nullptr) << c.name;
        EXPECT_STREQ(view->metaObject()->className(), c.viewClass) << c.name;
        EXPECT_TRUE(view->isVisible()) << c.name;
    }

    // A sequence that ends in speech shows the player whatever the result; the full-screen twin
    // shows the result instead.
    setResult(kQRCodeMarker.toString() + QStringLiteral("code"));
    sequence->setActionsArray({actionOfKind(TextActionType::replaceString), actionOfKind(TextActionType::textToSpeech)});
    ASSERT_NE(area.mediaView(), nullptr);
    EXPECT_STREQ(area.mediaView()->metaObject()->className(), "quillery::AudioPlayerUIView");
    ResultAreaView fullScreen(manager.screenContext(), false);
    ASSERT_NE(fullScreen.mediaView(), nullptr);
    EXPECT_STREQ(fullScreen.mediaView()->metaObject()->className(), "quillery::QRCodeUIView");
}

TEST_F(MediaViews, AQRCodeIsMadeOncePerResultAndOnlyInSight)
{
    ResultAreaView area(manager.screenContext(), true);
    area.resize(400, 300);
    area.show();
    setResult(kQRCodeMarker.toString());
    auto* view = qobject_cast<QRCodeUIView*>(area.mediaView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->image(), QImage(ResultCommands::kPlaceholderImage)) << "a bare marker has nothing to encode";

    // Past the cap the code holds the capped text.
    const QString longResult = kQRCodeMarker.toString() + QString(5000, u'x');
    setResult(longResult);
    const QImage code = manager.results().qrCodeImage(longResult);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(view->image(), code);
    const qint64 made = view->image().cacheKey();

    area.resize(600, 200);
    view->repaint();
    view->repaint();
    EXPECT_EQ(view->image().cacheKey(), made) << "neither a resize nor a paint makes the code again";

    setResult(QStringLiteral("plain"));
    setResult(QStringLiteral("plainer"));
    EXPECT_EQ(view->image().cacheKey(), made) << "no code is made while the text view shows";
    setResult(kQRCodeMarker.toString() + QStringLiteral("next"));
    EXPECT_EQ(view->image(), manager.results().qrCodeImage(kQRCodeMarker.toString() + QStringLiteral("next")));
}

TEST_F(MediaViews, AnImageShowsTheSpinnerThenTheLinkThenTheStoredBytes)
{
    FakeImageDownloads downloads;
    ResultAreaView area(manager.screenContext(), true);
    area.resize(400, 300);
    area.show();
    const QUrl link(QStringLiteral("https://example.org/a.png"));
    setResult(kImageLinkMarker.toString() + link.toString());
    auto* view = qobject_cast<GeneratedImageUIView*>(area.mediaView());
    ASSERT_NE(view, nullptr);
    auto* busy = test::child<BusyIndicator>(view, "imageBusyIndicator");
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isRunning());
    ASSERT_EQ(downloads.requests, std::vector<QUrl>{link});

    downloads.answers.back()(pngOf(Qt::red));
    processUntil([&] { return !view->image().isNull(); });
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(busy->isRunning());

    manager.runs().setImageData(pngOf(Qt::blue));
    processUntil([&] { return view->image().pixelColor(0, 0) == QColor(Qt::blue); });

    // Stored bytes that are no image give way to the link, which is not fetched again.
    manager.runs().setImageData(QByteArrayLiteral("not an image"));
    processUntil([&] { return view->image().pixelColor(0, 0) == QColor(Qt::red); });
    EXPECT_EQ(downloads.requests.size(), 1u);

    // Of two downloads, the newer one's image shows, whichever ends first.
    manager.runs().setImageData(std::nullopt);
    setResult(kImageLinkMarker.toString() + QStringLiteral("https://example.org/b.png"));
    setResult(kImageLinkMarker.toString() + QStringLiteral("https://example.org/c.png"));
    ASSERT_EQ(downloads.requests.size(), 3u);
    EXPECT_TRUE(busy->isRunning());
    downloads.answers[2](pngOf(Qt::green));
    downloads.answers[1](pngOf(Qt::yellow));
    processUntil([&] { return !view->image().isNull(); });
    QTest::qWait(50);
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(Qt::green));

    // A failed download leaves the spinner.
    setResult(kImageLinkMarker.toString() + QStringLiteral("https://example.org/d.png"));
    downloads.answers.back()(std::nullopt);
    QTest::qWait(50);
    EXPECT_TRUE(view->image().isNull());
    EXPECT_TRUE(busy->isRunning());
}

TEST_F(MediaViews, OnlyWebLinksAreFetched)
{
    FakeImageDownloads downloads;
    ResultAreaView area(manager.screenContext(), true);
    area.resize(400, 300);
    area.show();
    for (const QString& text : {QStringLiteral("file:///etc/passwd"), QStringLiteral("not a link"),
                                QStringLiteral("ftp://example.org/a.png"), QString()}) {
        setResult(kImageLinkMarker.toString() + text);
        auto* view = qobject_cast<GeneratedImageUIView*>(area.mediaView());
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(test::child<BusyIndicator>(view, "imageBusyIndicator")->isRunning()) << qPrintable(text);
    }
    EXPECT_TRUE(downloads.requests.empty());
}

} // namespace
} // namespace quillery
