#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "engine/TextActionSeq.h"
#include "ui/main/LargeTextView.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/main/ResultAreaView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace quillery::bench {

namespace {

constexpr qsizetype kResultUnits = qsizetype(64) * 1024 * 1024;

// 64 Mi units of 80-column lines, or one line; variant makes two results differ.
QString largeResult(bool oneLine, char16_t variant)
{
    QString text;
    text.reserve(kResultUnits);
    if (oneLine) {
        text.fill(u'w', kResultUnits);
    } else {
        QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, again and again and again ");
        line.resize(79, u'.');
        line += u'\n';
        while (text.size() + line.size() <= kResultUnits)
            text += line;
    }
    text[0] = QChar(variant);
    return text;
}

// The longest stretch the main thread spends without getting back to the event loop while a
// 64 Mi-unit result arrives in the result area and is scrolled: the result's arrival (what a run's
// finish does on the main thread), each turn of the loop until the line index is in, and a
// repaint after scrolling to the middle. The reported time is that longest slice.
void largeResultLongestSlice(benchmark::State& state)
{
    const bool oneLine = state.range(0) != 0;
    const QString results[2] = {largeResult(oneLine, u'A'), largeResult(oneLine, u'B')};
    UiBenchServices services;
    AppManager manager(services.services);
    manager.setSelectedworkflowSeq(std::make_shared<TextActionSeq>(QStringLiteral("Bench")));
    ResultAreaView area(manager.screenContext(), true);
    area.resize(900, 700);
    area.show();
    QApplication::processEvents();

    double longestArrival = 0;
    double longestTurn = 0;
    double longestPaint = 0;
    int iteration = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        manager.runs().setResultString(results[iteration++ % 2]);
        double longest = clock.nsecsElapsed() / 1e6;
        longestArrival = std::max(longestArrival, longest);

        LargeTextView* view = area.textEditor()->largeView();
        while (!view->isIndexed()) {
            clock.restart();
            QApplication::processEvents(QEventLoop::AllEvents);
            const double turn = clock.nsecsElapsed() / 1e6;
            longestTurn = std::max(longestTurn, turn);
            longest = std::max(longest, turn);
        }
        clock.restart();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
        view->viewport()->repaint();
        const double paint = clock.nsecsElapsed() / 1e6;
        longestPaint = std::max(longestPaint, paint);
        longest = std::max(longest, paint);
        state.SetIterationTime(longest / 1e3);
    }
    state.counters["arrival_ms"] = longestArrival;
    state.counters["loop_turn_ms"] = longestTurn;
    state.counters["paint_ms"] = longestPaint;
    state.SetLabel(oneLine ? "one line" : "80-column lines");
}

} // namespace

BENCHMARK(largeResultLongestSlice)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace quillery::bench
