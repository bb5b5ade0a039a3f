#include "UiBenchServices.h"

#include "actions/catalog/ActionCatalog.h"
#include "app/AppManager.h"
#include "engine/ActionFactory.h"
#include "ui/components/SizedTextEditor.h"
#include "ui/screens/InputResultView.h"
#include "ui/screens/InputView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>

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
    InputResultView screen(manager);
    screen.resize(1000, 800);
    screen.show();
    manager.setInputString(typingInput(oneLine));
    services.scheduler->advance(RunController::kInputDebounce);
    manager.waitForRunWorkers();
    QApplication::processEvents();

    QPlainTextEdit* editor = screen.inputView()->editor()->editor();
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    double longestKey = 0;
    double longestArrival = 0;
    int key = 0;
    for (auto _ : state) {
        const QChar letter = QChar(u'a' + key++ % 26);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(letter));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(letter));
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(editor, &press);
        QApplication::sendEvent(editor, &release);
        QApplication::processEvents();
        const double keySlice = clock.nsecsElapsed() / 1e6;

        clock.restart();
        services.scheduler->advance(RunController::kInputDebounce);
        double arrival = clock.nsecsElapsed() / 1e6;
        manager.waitForRunWorkers();
        clock.restart();
        QApplication::processEvents();
        arrival = std::max(arrival, clock.nsecsElapsed() / 1e6);

        longestKey = std::max(longestKey, keySlice);
        longestArrival = std::max(longestArrival, arrival);
        state.SetIterationTime(std::max(keySlice, arrival) / 1e3);
    }
    state.counters["key_ms"] = longestKey;
    state.counters["result_arrival_ms"] = longestArrival;
    state.SetLabel(oneLine ? "one line" : "80-column lines");
}

} // namespace

BENCHMARK(typingLongestSlice)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace quillery::bench
