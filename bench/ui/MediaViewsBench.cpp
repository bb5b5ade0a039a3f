#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "engine/TextActionSeq.h"
#include "ui/main/ResultAreaView.h"
#include "ui/media/AudioPlayerUIView.h"
#include "ui/media/GeneratedImageUIView.h"
#include "ui/media/MediaViews.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace quillery::bench {

namespace {

// Turns the event loop until done() holds; the longest turn in milliseconds.
double longestTurnUntil(const std::function<bool()>& done)
{
    double longest = 0;
    QElapsedTimer clock;
    while (!done()) {
        clock.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, clock.nsecsElapsed() / 1e6);
    }
    return longest;
}

// The result area of a shown window, with the app's media views.
struct MediaArea {
    MediaArea()
    {
        ResultAreaView::unregisterMediaViews();
        registerMediaViews();
        manager.setSelectedworkflowSeq(std::make_shared<TextActionSeq>(QStringLiteral("Bench")));
        // The run that activating starts publishes its result before the benchmark sets its own.
        manager.runs().waitForRunWorkers();
        QApplication::processEvents();
        area.resize(900, 700);
        area.show();
        QApplication::processEvents();
    }
    ~MediaArea() { ResultAreaView::unregisterMediaViews(); }

    UiBenchServices services;
    AppManager manager{services.services};
    ResultAreaView area{manager.screenContext(), true};
};

// A new QR-code result arriving in the shown result area: the arrival (the code is made and
// scaled) and the repaint. The text is 5,000 characters or 8 Mi units; the code holds its first
// 1,200 either way.
void newQRCodeResultLongestSlice(benchmark::State& state)
{
    MediaArea media;
    const qsizetype length = state.range(0);
    QString results[2];
    for (int i = 0; i < 2; ++i) {
        results[i] = kQRCodeMarker.toString() + QString(length, QChar(u'a' + i));
    }
    int iteration = 0;
    double longestOfAll = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        media.manager.runs().setResultString(results[iteration++ % 2]);
        double longest = clock.nsecsElapsed() / 1e6;
        clock.restart();
        media.area.repaint();
        longest = std::max(longest, clock.nsecsElapsed() / 1e6);
        longestOfAll = std::max(longestOfAll, longest);
        state.SetIterationTime(longest / 1e3);
    }
    state.counters["longest_ms"] = longestOfAll;
    state.SetLabel(length < 10000 ? "5,000 characters" : "8 Mi units");
}

// A PNG of about 20 MB: noise does not compress.
QByteArray largePng()
{
    QImage image(2600, 2600, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 100);
    return bytes;
}

// A 20 MB image result: its stored bytes replace the link's spinner. The longest main-thread slice
// among the bytes' arrival, each turn of the loop until the decoded image is in (decoding runs on a
// worker) and the first paint, which scales it.
void largeImageResultLongestSlice(benchmark::State& state)
{
    MediaArea media;
    const QByteArray png = largePng();
    media.manager.runs().setResultString(kImageLinkMarker.toString() + QStringLiteral("not a link"));
    QApplication::processEvents();
    double longestWhole = 0;
    double longestArrival = 0;
    double longestTurn = 0;
    double longestPaint = 0;
    for (auto _ : state) {
        media.manager.runs().setImageData(std::nullopt);
        QApplication::processEvents();
        // A copy that shares nothing with the last one, as a new download would be.
        const QByteArray bytes(png.constData(), png.size());
        QElapsedTimer whole;
        whole.start();
        QElapsedTimer clock;
        clock.start();
        media.manager.runs().setImageData(bytes);
        double longest = clock.nsecsElapsed() / 1e6;
        longestArrival = std::max(longestArrival, longest);
        auto* view = qobject_cast<GeneratedImageUIView*>(media.area.mediaView());
        const double turn = longestTurnUntil([view] { return !view->image().isNull(); });
        longestTurn = std::max(longestTurn, turn);
        clock.restart();
        view->repaint();
        const double paint = clock.nsecsElapsed() / 1e6;
        longestPaint = std::max(longestPaint, paint);
        longestWhole = std::max(longestWhole, whole.nsecsElapsed() / 1e6);
        // The smooth scaling a worker makes for the view arrives and is painted.
        QElapsedTimer after;
        after.start();
        const double settling = longestTurnUntil([&after] { return after.elapsed() >= 300; });
        longestTurn = std::max(longestTurn, settling);
        longest = std::max({longest, turn, paint, settling});
        state.SetIterationTime(longest / 1e3);
    }
    state.counters["png_MB"] = png.size() / 1e6;
    state.counters["until_shown_ms"] = longestWhole;
    state.counters["arrival_ms"] = longestArrival;
    state.counters["loop_turn_ms"] = longestTurn;
    state.counters["paint_ms"] = longestPaint;
}

// A playback that plays along the wall clock.
class ClockPlayback final : public AudioPlayback {
public:
    void load(const QByteArray&) override { QMetaObject::invokeMethod(this, &AudioPlayback::loaded, Qt::QueuedConnection); }
    void play() override { clock_.start(); }
    void pause() override { clock_.invalidate(); }
    bool isPlaying() const override { return clock_.isValid(); }
    double duration() const override { return 600; }
    double position() const override { return clock_.isValid() ? clock_.elapsed() / 1000.0 : 0; }
    void setPosition(double) override {}
    std::optional<bool> hasAudioOutput() const override { return true; }

private:
    QElapsedTimer clock_;
};

// The player's 100 ms tick while speech plays: the longest turn of the event loop over a second of
// playback (ticks and the repaints they cause).
void playerTickLongestSlice(benchmark::State& state)
{
    UiBenchServices services;
    AppManager manager(services.services);
    manager.runs().setAudioData(QByteArrayLiteral("speech"));
    AudioPlayerUIView player(manager.runs(), manager.screenContext().services,
                             [] { return std::make_unique<ClockPlayback>(); });
    player.resize(900, 700);
    player.show();
    QApplication::processEvents();
    double longestOfAll = 0;
    for (auto _ : state) {
        QElapsedTimer second;
        second.start();
        const double longest = longestTurnUntil([&second] { return second.elapsed() >= 1000; });
        longestOfAll = std::max(longestOfAll, longest);
        state.SetIterationTime(longest / 1e3);
    }
    state.counters["longest_ms"] = longestOfAll;
}

} // namespace

BENCHMARK(newQRCodeResultLongestSlice)->Arg(5000)->Arg(8 * 1024 * 1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(largeImageResultLongestSlice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(playerTickLongestSlice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace quillery::bench
