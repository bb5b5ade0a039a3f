#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "ui/components/WebView.h"
#include "ui/sheets/SettingsView.h"
#include "ui/sheets/WelcomeScreenViewV2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace quillery::bench {

namespace {

struct Window {
    UiBenchServices services;
    AppManager manager{services.services};
    QWidget window;

    Window()
    {
        window.resize(1000, 760);
        window.show();
        QApplication::processEvents();
    }
    ~Window() { manager.runs().waitForRunWorkers(); }
};

double elapsedMs(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// Opening the settings sheet over a shown window: the form is built, laid out and drawn. built_ms
// is the construction alone; cpu_ms the main thread's CPU time of the whole opening (means).
void settingsOpen(benchmark::State& state)
{
    Window fixture;
    double built = 0;
    double cpu = 0;
    int iterations = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = Slice::cpuNow();
        auto sheet = std::make_unique<SettingsView>(fixture.manager.screenContext(), &fixture.window);
        built += elapsedMs(clock);
        sheet->open();
        QApplication::processEvents();
        state.SetIterationTime(elapsedMs(clock) / 1e3);
        cpu += Slice::cpuNow() - cpuStart;
        ++iterations;
        sheet.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    state.counters["built_ms"] = built / std::max(1, iterations);
    state.counters["cpu_ms"] = cpu / std::max(1, iterations);
}

// Opening the what's-new page: the UI thread's part (the sheet, the page text handed to the web
// view) until the sheet shows. Chromium starts with the first page a process shows; that first
// opening is reported apart as chromium_first_ms, and the load of the page that follows on
// Chromium's own processes as load_ms.
void whatsNewOpen(benchmark::State& state)
{
    Window fixture;
    double first = -1;
    double load = 0;
    int loads = 0;
    const auto openOnce = [&fixture](double* loadMs) {
        QElapsedTimer clock;
        clock.start();
        auto page = std::make_unique<WelcomeScreenViewV2>(fixture.manager.preferences(), fixture.manager.viewState(),
                                                          &fixture.window);
        page->open();
        QApplication::processEvents();
        const double opened = elapsedMs(clock);
        if (auto* web = page->findChild<WebView*>()) {
            QEventLoop loop;
            bool loaded = false;
            QObject::connect(web, &WebView::loadFinished, &loop, [&] {
                loaded = true;
                loop.quit();
            });
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
            if (loaded)
                *loadMs = elapsedMs(clock) - opened;
        }
        page.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return opened;
    };
    double ignored = 0;
    first = openOnce(&ignored);
    for (auto _ : state) {
        double loadMs = 0;
        state.SetIterationTime(openOnce(&loadMs) / 1e3);
        load += loadMs;
        ++loads;
    }
    state.counters["chromium_first_ms"] = first;
    state.counters["load_ms"] = load / std::max(1, loads);
}

} // namespace

BENCHMARK(settingsOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(whatsNewOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace quillery::bench
