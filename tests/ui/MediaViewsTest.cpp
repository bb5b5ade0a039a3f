/*
 * Tests how the result area picks and drives a media view for each kind of result: a QR code, a
 * generated image, the speech player, or none for plain text. The fixture registers the app's
 * media views, activates a one-action sequence and finishes its runs, so each test can set a
 * result string and read area.mediaView() at once. For the image tests, a fake HTTP session takes
 * the place of the shared one and holds each download's completion, so the test decides when and
 * how each download answers, including out of order or with a failure. The checks cover which view
 * shows, when a QR code is made again, how a shown image falls back from stored bytes to the link,
 * and the failure text.
 */
#include "UiTestSupport.h"

#include "ai/client/HttpSession.h"
#include "app/ResultCommands.h"
#include "ui/main/BusyIndicator.h"
#include "ui/main/ResultAreaView.h"
#include "ui/media/GeneratedImageUIView.h"
#include "ui/media/MediaViews.h"
#include "ui/media/QRCodeUIView.h"

#include <QBuffer>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quillery {
namespace {

using test::FunctionAction;
using test::sequenceOf;

// The action returns its text unchanged, so only its kind matters to which view the area picks.
TextActionPtr actionOfKind(TextActionType type)
{
    return std::make_shared<FunctionAction>([](const QString& text) { return text; }, type);
}

QByteArray pngOf(const QColor& colour)
{
    // Each test image is 4x4 in a single colour, saved as PNG into memory, so reading pixel (0,0)
    // tells which download's bytes are on screen.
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
    // The no-op deleter keeps the shared pointer from deleting an object that lives on the test's
    // stack. Each test declares it before the area, so it is installed before any download starts
    // and removed only after the area is gone.
    FakeImageDownloads() { ai::installSharedHttpSession(std::shared_ptr<ai::HttpSession>(this, [](ai::HttpSession*) {})); }
    ~FakeImageDownloads() override { ai::installSharedHttpSession(nullptr); }

    // Returns no task, since only image downloads are used here.
    std::unique_ptr<ai::HttpDataTask> dataTask(ai::HttpRequest, ai::HttpCompletion) override { return nullptr; }
    void cancelRunningTasks() override {}
    // Nothing is answered here: the URL and its completion are stored at the same index, which
    // answer and fail then use.
    void downloadImage(const QUrl& url, ai::ImageDownloadCompletion done) override
    {
        requests.push_back(url);
        answers.push_back(std::move(done));
    }

    // Answers the download made at index with these bytes.
    void answer(std::size_t index, QByteArray image) { answers.at(index)(std::move(image), std::nullopt); }
    // Calls the stored completion with no bytes and the given failure. at() throws
    // std::out_of_range for an index that was never requested.
    void fail(std::size_t index, ai::ImageDownloadFailure failure) { answers.at(index)(std::nullopt, std::move(failure)); }

    // Parallel to answers: the URL at index i is the one whose completion sits at answers[i].
    std::vector<QUrl> requests;
    std::vector<ai::ImageDownloadCompletion> answers;
};

// The result areas with the app's own media views registered.
class MediaViews : public test::UiTest {
protected:
    // Clears views left over from any earlier registration before registering, and the destructor
    // clears them again. Activating and finishing the runs leaves a finished run whose result
    // string setResult can replace.
    MediaViews()
    {
        ResultAreaView::unregisterMediaViews();
        registerMediaViews();
        activate(sequence);
        finishRuns();
    }
    ~MediaViews() override { ResultAreaView::unregisterMediaViews(); }

    void setResult(const QString& text) { manager.runs().setResultString(text); }

    // A sequence with only a replaceString action, so results show as text or media rather than
    // speech until a test replaces the actions.
    TextActionSeqPtr sequence = sequenceOf(QStringLiteral("Seq"), {actionOfKind(TextActionType::replaceString)});
};

TEST_F(MediaViews, EachMediaResultShowsItsOwnView)
{
    ResultAreaView area(manager.screenContext(), true);
    area.resize(400, 300);
    area.show();
    // The third case puts the image-link marker before the QR marker and still expects the QR
    // view, so the QR marker wins wherever it stands.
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
    // Plain text must leave no media view. Every other case needs a visible view whose meta-object
    // class name, namespace included, matches.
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

    // A sequence that ends in speech shows the player whatever the result; the full-screen twin,
    // which has no player, says where it is.
    sequence->setActionsArray({actionOfKind(TextActionType::replaceString), actionOfKind(TextActionType::textToSpeech)});
    // Running and finishing again lets the area see a sequence that ends in textToSpeech before a
    // QR result is set, so the player is shown in place of the QR view.
    manager.runs().runNow();
    finishRuns();
    setResult(kQRCodeMarker.toString() + QStringLiteral("code"));
    ASSERT_NE(area.mediaView(), nullptr);
    EXPECT_STREQ(area.mediaView()->metaObject()->className(), "quillery::AudioPlayerUIView");
    // The second argument is false for the full-screen twin, which reports the speech kind and a
    // line pointing to the player instead of a view.
    ResultAreaView fullScreen(manager.screenContext(), false);
    EXPECT_EQ(fullScreen.mediaView(), nullptr);
    EXPECT_EQ(fullScreen.currentKind(), ResultViewKind::speech);
    EXPECT_EQ(test::child<QLabel>(&fullScreen, "speechLine")->text(), ResultAreaView::kSpeechInPlayer);
}

TEST_F(MediaViews, AQRCodeIsMadeOncePerResultAndOnlyInSight)
{
    ResultAreaView area(manager.screenContext(), true);
    area.resize(400, 300);
    area.show();
    // A bare marker leaves nothing to encode, so the view shows the placeholder image.
    setResult(kQRCodeMarker.toString());
    auto* view = qobject_cast<QRCodeUIView*>(area.mediaView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->image(), QImage(ResultCommands::kPlaceholderImage)) << "a bare marker has nothing to encode";

    // Past the cap the code holds the capped text.
    const QString longResult = kQRCodeMarker.toString() + QString(5000, u'x');
    // With 5000 characters after the marker, the view's image must equal what
    // results().qrCodeImage returns for the same text, so any cap is applied there.
    setResult(longResult);
    const QImage code = manager.results().qrCodeImage(longResult);
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(view->image(), code);
    // cacheKey identifies the image data, so an unchanged key below means no new code was made.
    const qint64 made = view->image().cacheKey();

    area.resize(600, 200);
    view->repaint();
    view->repaint();
    EXPECT_EQ(view->image().cacheKey(), made) << "neither a resize nor a paint makes the code again";

    // The view pointer is still used after these plain results, so the area keeps the QR view
    // while the text editor shows, and it must not encode the plain text.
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
    // Setting the result starts exactly one download, for the link, with the spinner running.
    ASSERT_EQ(downloads.requests, std::vector<QUrl>{link});

    downloads.answer(0, pngOf(Qt::red));
    // The completion is called straight away, but the image shows only after events are processed,
    // so the test waits for it.
    processUntil([&] { return !view->image().isNull(); });
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(busy->isRunning());

    // Stored run bytes take the place of the downloaded image.
    manager.runs().setImageData(pngOf(Qt::blue));
    processUntil([&] { return view->image().pixelColor(0, 0) == QColor(Qt::blue); });

    // Stored bytes that are no image give way to the link, which is not fetched again.
    manager.runs().setImageData(QByteArrayLiteral("not an image"));
    // Red again means the bytes from the first download were kept, and the single request shows no
    // second fetch.
    processUntil([&] { return view->image().pixelColor(0, 0) == QColor(Qt::red); });
    EXPECT_EQ(downloads.requests.size(), 1u);

    // Of two downloads, the newer one's image shows, whichever ends first.
    manager.runs().setImageData(std::nullopt);
    setResult(kImageLinkMarker.toString() + QStringLiteral("https://example.org/b.png"));
    setResult(kImageLinkMarker.toString() + QStringLiteral("https://example.org/c.png"));
    ASSERT_EQ(downloads.requests.size(), 3u);
    EXPECT_TRUE(busy->isRunning());
    // The newer download (c) answers first and the older one (b) after it. The 50 ms wait gives a
    // late older answer time to land, and green must still show.
    downloads.answer(2, pngOf(Qt::green));
    downloads.answer(1, pngOf(Qt::yellow));
    processUntil([&] { return !view->image().isNull(); });
    QTest::qWait(50);
    EXPECT_EQ(view->image().pixelColor(0, 0), QColor(Qt::green));

}

// An image that cannot be loaded or decoded says why in place of the spinner, and offers the link
// to open or copy; a result that is no web address says so.
TEST_F(MediaViews, AnImageThatCannotBeShownSaysWhy)
{
    FakeImageDownloads downloads;
    ResultAreaView area(manager.screenContext(), true);
    area.resize(400, 300);
    area.show();
    // Every failure line ends with this offer, followed by an anchor whose href and text are both
    // the link.
    const QString offer = QStringLiteral("<br>The link can still be opened or copied: ");
    using Kind = ai::ImageDownloadFailure::Kind;
    const struct {
        const char* link;
        std::optional<ai::ImageDownloadFailure> failure; // none: bytes that are no image
        QString why;
    } cases[] = {
        {"https://example.org/page", ai::ImageDownloadFailure{.kind = Kind::notAnImage},
         QStringLiteral("The image cannot be shown: its address serves something other than an image.")},
        {"https://example.org/gone.png", ai::ImageDownloadFailure{.kind = Kind::status, .statusCode = 404},
         QStringLiteral("The image cannot be shown: its address answered with status 404.")},
        {"https://example.org/broken.png", std::nullopt,
         QStringLiteral("The image cannot be shown: what its address serves cannot be read as an image.")},
        {"https://example.org/far.png", ai::ImageDownloadFailure{.description = QStringLiteral("Connection refused")},
         QStringLiteral("The image could not be downloaded. Connection refused.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        setResult(kImageLinkMarker.toString() + QLatin1String(c.link));
        auto* view = qobject_cast<GeneratedImageUIView*>(area.mediaView());
        ASSERT_NE(view, nullptr);
        auto* busy = test::child<BusyIndicator>(view, "imageBusyIndicator");
        ASSERT_TRUE(busy->isRunning());
        // Each case answers the newest request, at answers.size() - 1. A case with no failure
        // answers with HTML bytes to get the cannot-be-read message.
        if (c.failure)
            downloads.fail(downloads.answers.size() - 1, *c.failure);
        else
            downloads.answer(downloads.answers.size() - 1, QByteArrayLiteral("<html>not an image</html>"));
        processUntil([&] { return !view->failure().isEmpty(); });
        EXPECT_EQ(view->failure(), c.why + offer + QStringLiteral("<a href=\"%1\">%1</a>").arg(QLatin1String(c.link)));
        EXPECT_FALSE(busy->isRunning());
        EXPECT_TRUE(test::child<QLabel>(view, "imageFailure")->isVisible());
        EXPECT_TRUE(view->image().isNull());
    }

    // A long link is shortened where it shows, and whole where it leads.
    const QString signedLink = QStringLiteral("https://images.example.org/private/org-1/img-2.png?sig=") + QString(300, u'a');
    // The link is well over 300 characters. Its shown text, between the anchor's opening and
    // closing tags, must keep the host prefix, contain an ellipsis and stay within 60 characters,
    // while the href keeps the whole link.
    setResult(kImageLinkMarker.toString() + signedLink);
    auto* view = qobject_cast<GeneratedImageUIView*>(area.mediaView());
    downloads.fail(downloads.answers.size() - 1, {.kind = Kind::status, .statusCode = 403});
    processUntil([&] { return !view->failure().isEmpty(); });
    const QString line = view->failure();
    EXPECT_TRUE(line.contains(QStringLiteral("href=\"%1\"").arg(signedLink)));
    const qsizetype shownFrom = line.indexOf(QStringLiteral("\">")) + 2;
    const QString shown = line.mid(shownFrom, line.indexOf(QStringLiteral("</a>")) - shownFrom);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("https://images.example.org/")) && shown.contains(u'…')) << qPrintable(shown);
    EXPECT_LE(shown.size(), 60);

    // A newer image replaces the line.
    setResult(kImageLinkMarker.toString() + QStringLiteral("https://example.org/fine.png"));
    // A successful newer download must clear the failure text and hide the label.
    downloads.answer(downloads.answers.size() - 1, pngOf(Qt::red));
    processUntil([&] { return !view->image().isNull(); });
    EXPECT_EQ(view->failure(), QString());
    EXPECT_FALSE(test::child<QLabel>(view, "imageFailure")->isVisible());
}

TEST_F(MediaViews, OnlyWebLinksAreFetched)
{
    FakeImageDownloads downloads;
    ResultAreaView area(manager.screenContext(), true);
    area.resize(400, 300);
    area.show();
    // A file URL, a non-URL, an ftp URL and the empty string each give the same no-web-address
    // line, with no spinner and no request.
    for (const QString& text : {QStringLiteral("file:///etc/passwd"), QStringLiteral("not a link"),
                                QStringLiteral("ftp://example.org/a.png"), QString()}) {
        setResult(kImageLinkMarker.toString() + text);
        auto* view = qobject_cast<GeneratedImageUIView*>(area.mediaView());
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(test::child<BusyIndicator>(view, "imageBusyIndicator")->isRunning()) << qPrintable(text);
        EXPECT_EQ(view->failure(), QStringLiteral("There is no image to show: the result is no web address."));
    }
    EXPECT_TRUE(downloads.requests.empty());
}

} // namespace
} // namespace quillery
