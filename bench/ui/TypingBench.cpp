#include "UiBenchServices.h"

#include "actions/catalog/ActionCatalog.h"
#include "app/AppManager.h"
#include "engine/ActionFactory.h"
#include "ui/main/InputResultView.h"
#include "ui/main/InputView.h"
#include "ui/main/SizedTextEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <benchmark/benchmark.h>

#include <algorithm>


namespace quillery::bench {

namespace {

constexpr qsizetype kInputUnits = 100 * 1024;

QString typingInput(bool oneLine)
{
    if (oneLine)
        return QString(kInputUnits, u'a');
    QString text;
    QString line = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor");
    line.resize(79, u' ');
    line += u'\n';
    while (text.size() + line.size() <= kInputUnits)
        text += line;
    return text;
}

// One keystroke in a 100 Ki-unit input of the main screen, then the live run it asks for: the
// longest main-thread slice among the key's handling, the start of the run once typing pauses and
// the arrival of its result (the input's lines, upper-cased, in the result editor). Runs happen on
// workers and are not counted.
void typingLongestSlice(benchmark::State& state)
{
    const bool oneLine = state.range(0) != 0;
    UiBenchServices services;
    AppManager manager(services.services);
    auto sequence = std::make_shared<TextActionSeq>(QStringLiteral("Upper"));
    sequence->setActionsArray({makeAction(TextActionType::convertCase)});
    manager.setSelectedworkflowSeq(sequence);
    InputResultView screen(manager.screenContext());
    screen.resize(1000, 800);
    screen.show();
    manager.runs().setInputString(typingInput(oneLine));
    services.scheduler->advance(RunController::kInputDebounce);
    manager.runs().waitForRunWorkers();
    QApplication::processEvents();

    QPlainTextEdit* editor = screen.findChild<InputView*>(QStringLiteral("input"))->editor()->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    double longestKey = 0;
    double longestArrival = 0;
    double totalKey = 0;
    double totalArrival = 0;
    double totalKeyCpu = 0;
    int key = 0;
    for (auto _ : state) {
        const QChar letter = QChar(u'a' + key++ % 26);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(letter));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(letter));
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = Slice::cpuNow();
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        QApplication::processEvents();
        const double keySlice = clock.nsecsElapsed() / 1e6;
        totalKeyCpu += Slice::cpuNow() - cpuBefore;

        clock.restart();
        services.scheduler->advance(RunController::kInputDebounce);
        double arrival = clock.nsecsElapsed() / 1e6;
        manager.runs().waitForRunWorkers();
        clock.restart();
        QApplication::processEvents();
        arrival = std::max(arrival, clock.nsecsElapsed() / 1e6);

        totalKey += keySlice;
        totalArrival += arrival;
        longestKey = std::max(longestKey, keySlice);
        longestArrival = std::max(longestArrival, arrival);
        state.SetIterationTime(std::max(keySlice, arrival) / 1e3);
    }
    state.counters["key_ms"] = longestKey;
    state.counters["result_arrival_ms"] = longestArrival;
    state.counters["key_mean_ms"] = totalKey / double(state.iterations());
    // The main thread's own time: what the key costs on a machine busy with other work.
    state.counters["key_cpu_mean_ms"] = totalKeyCpu / double(state.iterations());
    state.counters["result_arrival_mean_ms"] = totalArrival / double(state.iterations());
    state.SetLabel(oneLine ? "one line" : "80-column lines");
}

// What Qt itself spends on a paragraph at every change: laying out one unwrapped line of 100 Ki
// units in the editor's font, shaped (0) or not (1: what the editor asks for such a line), as the
// editor does once per keystroke in a one-line input. This bounds the keystroke from below
// whatever the window does around it.
void qtParagraphLayout(benchmark::State& state)
{
    const QString text = typingInput(true);
    QPlainTextEdit editor;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    QFont font = editor.font();
    if (state.range(0) != 0)
        font.setStyleStrategy(QFont::PreferNoShaping);
    for (auto _ : state) {
        QTextLayout layout(text, font);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1000);
        layout.endLayout();
        benchmark::DoNotOptimize(line.naturalTextWidth());
    }
}

} // namespace

BENCHMARK(qtParagraphLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(typingLongestSlice)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace quillery::bench
