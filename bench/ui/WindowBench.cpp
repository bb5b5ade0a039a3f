#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "engine/ActionFactory.h"
#include "ui/main/BaseView.h"
#include "ui/main/InputView.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace quillery::bench {

namespace {

constexpr qsizetype kPasteUnits = 5 * 1024 * 1024;

QString pastedText()
{
    QString line = QStringLiteral("Pasted from somewhere else, one line after another, to be tidied up later ");
    line.resize(79, u'.');
    line += u'\n';
    QString text;
    text.reserve(kPasteUnits);
    while (text.size() + line.size() <= kPasteUnits)
        text += line;
    return text;
}

struct Turns {
    double longest = 0;
    double total = 0;
    int count = 0;
};

// Times each turn of the event loop until done() holds.
Turns turnsUntil(const std::function<bool()>& done)
{
    Turns turns;
    while (!done()) {
        QElapsedTimer clock;
        clock.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        const double turn = clock.nsecsElapsed() / 1e6;
        turns.longest = std::max(turns.longest, turn);
        turns.total += turn;
        ++turns.count;
    }
    return turns;
}

// Ctrl+V of a 5 Mi-unit text (80-column lines) into the empty input of the main window, with a
// workflow that trims the lines: the longest stretch the main thread spends away from the event
// loop between the key and the result on screen. Counters: the key itself, the turns until the
// editor holds the whole text, and the arrival of the result.
void pasteLongestSlice(benchmark::State& state)
{
    const QString text = pastedText();
    UiBenchServices services;
    AppManager manager(services.services);
    auto sequence = std::make_shared<TextActionSeq>(QStringLiteral("Trim"));
    sequence->setActionsArray({makeAction(TextActionType::trimLines)});
    manager.setSelectedworkflowSeq(sequence);
    BaseView root(manager.screenContext());
    root.resize(1200, 800);
    root.show();
    QApplication::processEvents();
    QPlainTextEdit* input = root.findChild<InputView*>()->findChild<QPlainTextEdit*>();
    SizedTextEditor* editor = root.findChild<InputView*>()->findChild<SizedTextEditor*>();

    double longestKey = 0;
    double longestLoad = 0;
    double longestArrival = 0;
    double loadTotal = 0;
    int loadTurns = 0;
    for (auto _ : state) {
        manager.runs().setInputString(QString());
        services.scheduler->advance(RunController::kInputDebounce);
        manager.runs().waitForRunWorkers();
        QApplication::processEvents();
        QApplication::clipboard()->setText(text);
        input->setFocus();

        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier);
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(input, &press);
        QApplication::sendEvent(input, &release);
        const double key = clock.nsecsElapsed() / 1e6;
        const Turns loading = turnsUntil(
            [&] { return !editor->isLoading() && manager.runs().inputString().size() == text.size(); });
        const double load = loading.longest;
        loadTotal += loading.total;
        loadTurns += loading.count;

        clock.restart();
        services.scheduler->advance(RunController::kInputDebounce);
        double arrival = clock.nsecsElapsed() / 1e6;
        manager.runs().waitForRunWorkers();
        arrival = std::max(arrival, turnsUntil([&] { return !manager.runs().loadingResults(); }).longest);
        arrival = std::max(arrival, turnsUntil([&] {
            const SizedTextEditor* result = nullptr;
            for (const SizedTextEditor* candidate : root.findChildren<SizedTextEditor*>())
                if (candidate != editor)
                    result = candidate;
            return result && !result->isLoading();
        }).longest);
        if (manager.runs().inputString().size() != text.size())
            state.SkipWithError("the paste did not arrive whole");

        longestKey = std::max(longestKey, key);
        longestLoad = std::max(longestLoad, load);
        longestArrival = std::max(longestArrival, arrival);
        state.SetIterationTime(std::max({key, load, arrival}) / 1e3);
    }
    state.counters["key_ms"] = longestKey;
    state.counters["load_turn_ms"] = longestLoad;
    state.counters["load_turn_mean_ms"] = loadTurns > 0 ? loadTotal / loadTurns : 0;
    state.counters["result_arrival_ms"] = longestArrival;
}

// The window from nothing to its first paint: the application state started up (settings in
// memory, the shipped workflows), the main window with the root screen, shown, until the root has
// painted once. WebEngine must not start on the way (web_views stays 0).
void windowStartToFirstPaint(benchmark::State& state)
{
    int webViews = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        UiBenchServices services;
        AppManager manager(services.services);
        manager.startUp();
        MainWindow window;
        auto* root = new BaseView(manager.screenContext());
        window.setRoot(root);

        struct FirstPaint final : QObject {
            bool painted = false;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    painted = true;
                return false;
            }
        } firstPaint;
        root->installEventFilter(&firstPaint);
        window.show();
        while (!firstPaint.painted)
            QApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        webViews = std::max(webViews, int(window.findChildren<QWebEngineView*>().size()));
        root->removeEventFilter(&firstPaint);
        window.close();
        manager.runs().waitForRunWorkers();
    }
    state.counters["web_views"] = webViews;
}

} // namespace

BENCHMARK(pasteLongestSlice)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(windowStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace quillery::bench
