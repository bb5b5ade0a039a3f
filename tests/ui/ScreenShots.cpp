// The tour's shots of the main screens: the card, the side menu, the result views, the busy
// header, the processing dialog and the commands menu.

#include "ScreenshotTour.h"

#include "engine/ActionFactory.h"
#include "ui/components/QRCodeView.h"
#include "ui/main/BaseView.h"
#include "ui/main/InputResultView.h"
#include "ui/main/ResultAreaView.h"
#include "ui/media/AudioPlayerUIView.h"
#include "ui/media/MediaViews.h"
#include "ui/window/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace quillery::tour {

namespace {

// The window has WA_DeleteOnClose, and the tour closes every top-level widget after each shot, so
// these pointers are used only within one shot function.
struct Screen {
    MainWindow* window = nullptr;
    BaseView* root = nullptr;
};

// Waits for the run workers first, then pumps events in slices of up to 20 ms until the given time
// has passed. With 0 the do-while still pumps one slice, so posted results reach the widgets.
void settle(AppManager& manager, int milliseconds = 0)
{
    manager.runs().waitForRunWorkers();
    QElapsedTimer clock;
    clock.start();
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (clock.elapsed() < milliseconds);
}

Screen mainScreen(const TourContext& context)
{
    Screen screen;
    screen.window = new MainWindow;
    screen.window->setAttribute(Qt::WA_DeleteOnClose);
    // Height follows width at 720 to 1100, never below 480. At 600 wide, 600 * 720 / 1100 is 392
    // in integer division, so 480 is used; at 1200 wide it is 785.
    screen.window->resize(context.width, std::max(480, context.width * 720 / 1100));
    screen.root = new BaseView(context.manager->screenContext());
    screen.window->setRoot(screen.root);
    screen.window->show();
    settle(*context.manager);
    return screen;
}

// A workflow of the given actions, active, run on the input.
void runWorkflow(TourContext& context, const QString& name, std::initializer_list<TextActionType> kinds,
                 const QString& input)
{
    // Builds a fresh sequence with one makeAction per kind, makes it the selected workflow, then
    // sets the input and settles so the run's result is drawn before the grab.
    auto workflow = std::make_shared<TextActionSeq>(name);
    ActionList actions;
    for (const TextActionType kind : kinds)
        actions.push_back(makeAction(kind));
    workflow->setActionsArray(actions);
    context.manager->setSelectedworkflowSeq(workflow);
    context.manager->runs().setInputString(input);
    settle(*context.manager);
}

const QString kProse = QStringLiteral(
    "Quillery transforms text.\nType, paste or open a text, pick one action or a workflow, and read the result, "
    "recomputed as the input changes.\n\nThere are 48 kinds of action.");

QImage card(TourContext& context)
{
    Screen screen = mainScreen(context);
    return screen.window->grab().toImage();
}

QImage menuOpen(TourContext& context)
{
    Screen screen = mainScreen(context);
    // The prose input is set before the menu opens, so the shot shows the menu over a filled main
    // screen.
    context.manager->runs().setInputString(kProse);
    context.manager->viewState().setShowMenu(true);
    settle(*context.manager);
    return screen.window->grab().toImage();
}

QImage plainResult(TourContext& context)
{
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("Upper Case"), {TextActionType::convertCase}, kProse);
    return screen.window->grab().toImage();
}

QImage monospacedResult(TourContext& context)
{
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("CSV Table"), {TextActionType::csvToMarkdown},
                QStringLiteral("name,kind,count\nQuillery,app,1\nWorkflow,list,12\nAction,kind,48\n"));
    return screen.window->grab().toImage();
}

const QString kMarkdown = QStringLiteral(
    "# Release notes\n\nQuillery **1.0** brings:\n\n- live results\n- workflows that *sync*\n- a "
    "[project page](https://example.org)\n\n> Text in, text out.\n");

QImage htmlSegment(TourContext& context)
{
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("Markdown"), {TextActionType::markdownToHtml}, kMarkdown);
    return screen.window->grab().toImage();
}

QImage previewSegment(TourContext& context)
{
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("Markdown"), {TextActionType::markdownToHtml}, kMarkdown);
    ResultAreaView* area = screen.root->findChild<ResultAreaView*>(QStringLiteral("resultArea"));
    // Same run as htmlSegment; only the viewer's selected segment differs.
    area->setMdViewerSelection(ResultAreaView::kPreviewSegment);
    // The web view renders in its own process.
    settle(*context.manager, 2500);
    return screen.window->grab().toImage();
}

QImage busyHeader(TourContext& context)
{
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("Upper Case"), {TextActionType::convertCase}, kProse);
    // Loading is switched on after the run has settled, so the header shows its busy state over a
    // finished result.
    context.manager->runs().setLoadingResults(true);
    settle(*context.manager);
    return screen.window->grab().toImage();
}

QImage processingDialog(TourContext& context)
{
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("Upper Case"), {TextActionType::convertCase}, kProse);
    // Web loading is on only around the grab and is reset before returning; one more round of
    // events follows settle before grabbing.
    context.manager->runs().setLoadingWebResults(true);
    settle(*context.manager);
    QApplication::processEvents();
    QImage picture = screen.window->grab().toImage();
    context.manager->runs().setLoadingWebResults(false);
    return picture;
}

QImage commandsMenu(TourContext& context)
{
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("Upper Case"), {TextActionType::convertCase}, kProse);
    auto* view = screen.root->findChild<InputResultView*>(QStringLiteral("inputResult"));
    QToolButton* button = view->commandsButton();
    auto* menu = screen.root->findChild<QMenu*>(QStringLiteral("commandsMenu"));
    // The button's bottom-left corner in window coordinates, where the menu is pasted into the
    // picture; popup gets the same point in global coordinates.
    const QPoint below = button->mapTo(screen.window, QPoint(0, button->height()));
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    settle(*context.manager);
    QImage picture = screen.window->grab().toImage();
    {
        // The menu is a window of its own: drawn where it opens, kept inside the window.
        const QPixmap drawn = menu->grab();
        const QSize size = drawn.deviceIndependentSize().toSize();
        // Right-aligned to the button, then clamped to fit the picture. For example, with a 1200
        // px picture, a button ending at x 1150 and a 300 px menu, x is 850. A menu wider than the
        // picture goes to x 0.
        const QPoint at(std::clamp(below.x() + button->width() - size.width(), 0, std::max(0, picture.width() - size.width())),
                        below.y());
        drawFramed(picture, drawn, at);
    }
    // Hidden so it does not stay open past the shot.
    menu->hide();
    return picture;
}

QImage qrCodeResult(TourContext& context)
{
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("QR Code"), {TextActionType::generateQRCode},
                QStringLiteral("https://example.org/quillery"));
    return screen.window->grab().toImage();
}

// A picture in place of a generated one: a sky over hills.
QByteArray landscapePng()
{
    // A fixed size and fixed colours, so every run encodes the same picture.
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 768);
    sky.setColorAt(0, QColor(0x3a, 0x6e, 0xc8));
    sky.setColorAt(1, QColor(0xf4, 0xc2, 0x8a));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xe0, 0x8a));
    painter.drawEllipse(QPointF(720, 300), 70, 70);
    painter.setBrush(QColor(0x2f, 0x6b, 0x3a));
    // Both hills are ellipses centred below the 768 px bottom edge (y 900 and 950), so only their
    // tops show.
    painter.drawEllipse(QPointF(250, 900), 600, 330);
    painter.setBrush(QColor(0x24, 0x52, 0x2d));
    painter.drawEllipse(QPointF(850, 950), 520, 330);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage imageResult(TourContext& context)
{
    Screen screen = mainScreen(context);
    // The convertCase workflow only supplies a result to replace. The result string is then set by
    // hand to the image marker plus a link, and the image bytes are given directly.
    runWorkflow(context, QStringLiteral("Picture"), {TextActionType::convertCase}, QString());
    context.manager->runs().setResultString(kImageLinkMarker.toString() + QStringLiteral("https://example.org/hills.png"));
    context.manager->runs().setImageData(landscapePng());
    // Decoded and scaled on workers.
    settle(*context.manager, 400);
    return screen.window->grab().toImage();
}

QImage imageLoading(TourContext& context)
{
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("Picture"), {TextActionType::convertCase}, QString());
    // The marker followed by text that is not a link, with no image data set.
    context.manager->runs().setResultString(kImageLinkMarker.toString() + QStringLiteral("not a link"));
    settle(*context.manager);
    return screen.window->grab().toImage();
}

// Speech that has played 12 of its 65 seconds, paused.
class StillPlayback final : public AudioPlayback {
public:
    // output is what hasAudioOutput reports, so one shot can show a player without output.
    explicit StillPlayback(bool output) : output_(output) {}
    // loaded is emitted through a queued call, after load has returned, as an asynchronous player
    // would signal it.
    void load(const QByteArray&) override { QMetaObject::invokeMethod(this, &AudioPlayback::loaded, Qt::QueuedConnection); }
    void play() override {}
    void pause() override {}
    bool isPlaying() const override { return false; }
    double duration() const override { return 65; }
    double position() const override { return 12; }
    void setPosition(double) override {}
    std::optional<bool> hasAudioOutput() const override { return output_; }

private:
    const bool output_;
};

// The speech player after a run that spoke, or that failed (the tour stores no key).
QImage speechPlayer(TourContext& context, bool spoke, bool output = true)
{
    // Swaps the speech view's factory so that its player uses StillPlayback; registerMediaViews at
    // the end restores the usual factories for later shots.
    ResultAreaView::registerMediaView(ResultViewKind::speech, [output](const ScreenContext& screen, QWidget* parent) {
        return new AudioPlayerUIView(screen.runs, screen.services,
                                     [output] { return std::make_unique<StillPlayback>(output); }, parent);
    });
    Screen screen = mainScreen(context);
    runWorkflow(context, QStringLiteral("Speak"), {TextActionType::textToSpeech}, QStringLiteral("Hello"));
    // A spoken run publishes a local file with placeholder bytes; otherwise runNow runs the speech
    // step itself.
    if (spoke) {
        context.manager->runs().publishSpeech(QUrl::fromLocalFile(QStringLiteral("/tmp/speech.mp3")), QByteArrayLiteral("speech"));
    } else {
        context.manager->runs().runNow();
    }
    settle(*context.manager, 250);
    QImage picture = screen.window->grab().toImage();
    registerMediaViews();
    return picture;
}

QImage speechResult(TourContext& context) { return speechPlayer(context, true); }

QImage speechWithoutOutput(TourContext& context) { return speechPlayer(context, true, false); }

QImage speechError(TourContext& context) { return speechPlayer(context, false); }

// The QR-code component on its own, in its three fitting modes.
QImage qrCodeViews(TourContext& context)
{
    QWidget window;
    // Kept off the screen: show only lays the widgets out for grab.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    // Three cells across the width; at 600 wide each is 200 px and the window is 260 tall.
    const int cell = context.width / 3;
    window.resize(context.width, std::max(260, cell));
    window.setAutoFillBackground(true);
    const QRCodeView::ContentMode modes[] = {QRCodeView::ContentMode::scaleAspectFit,
                                             QRCodeView::ContentMode::scaleToFill,
                                             QRCodeView::ContentMode::scaleAspectFill};
    for (int i = 0; i < 3; ++i) {
        auto* view = new QRCodeView(&window);
        view->setContentMode(modes[i]);
        view->setSizingBehavior(QRCodeView::SizingBehavior::alwaysRender);
        // Each view is inset 10 px in its cell. The first two are 240 tall and the third is
        // square, so the fit modes show against different shapes. At 600 wide the views are 180
        // wide, at x 10, 210 and 410.
        view->setGeometry(i * cell + 10, 10, cell - 20, i == 2 ? cell - 20 : 240);
        view->setQRCode(QRCode::fromText(u"https://example.org/quillery", QRCode::InputCorrection::medium));
    }
    window.show();
    settle(*context.manager, 300);
    return window.grab().toImage();
}

// Runs during static initialisation; only the call's effect on the shot list matters, and shots
// are taken in this order.
const bool registered = registerTourShots({
    {QStringLiteral("main-card"), card},
    {QStringLiteral("main-menu-open"), menuOpen},
    {QStringLiteral("result-plain"), plainResult},
    {QStringLiteral("result-monospaced"), monospacedResult},
    {QStringLiteral("result-html"), htmlSegment},
    {QStringLiteral("result-preview"), previewSegment},
    {QStringLiteral("result-qr-code"), qrCodeResult},
    {QStringLiteral("result-image"), imageResult},
    {QStringLiteral("result-image-loading"), imageLoading},
    {QStringLiteral("result-speech"), speechResult},
    {QStringLiteral("result-speech-error"), speechError},
    {QStringLiteral("result-speech-no-output"), speechWithoutOutput},
    {QStringLiteral("component-qr-code-view"), qrCodeViews},
    {QStringLiteral("main-busy-header"), busyHeader},
    {QStringLiteral("main-processing"), processingDialog},
    {QStringLiteral("main-commands-menu"), commandsMenu},
});

} // namespace

} // namespace quillery::tour
