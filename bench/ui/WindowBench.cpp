#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "engine/ActionFactory.h"
#include "ui/main/BaseView.h"
#include "ui/main/InputView.h"
#include "ui/main/LargeTextView.h"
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
#include <utility>

namespace quillery::bench {

namespace {

constexpr qsizetype kPasteUnits = 5 * 1024 * 1024;
constexpr qsizetype kTypedInputUnits = 10 * 1024 * 1024;
constexpr int kKeysInABurst = 20;

// Lines of 80 columns, up to units.
QString pastedText(qsizetype units = kPasteUnits)
{
    QString line = QStringLiteral("Pasted from somewhere else, one line after another, to be tidied up later ");
    line.resize(79, u'.');
    line += u'\n';
    QString text;
    text.reserve(units);
    while (text.size() + line.size() <= units)
        text += line;
    return text;
}

// One line of units.
QString oneLineText(qsizetype units, char16_t letter = u'w') { return QString(units, QChar(letter)); }

struct Turns {
    double longest = 0;
    double total = 0;
    // The main thread's own time in the turns.
    double cpu = 0;
    int count = 0;
};

// Times each turn of the event loop until done() holds.
Turns turnsUntil(const std::function<bool()>& done)
{
    Turns turns;
    while (!done()) {
        const Slice turn;
        QApplication::processEvents(QEventLoop::AllEvents);
        turns.longest = std::max(turns.longest, turn.wallMs());
        turns.total += turn.wallMs();
        turns.cpu += turn.cpuMs();
        ++turns.count;
    }
    return turns;
}

// The main window's root over the application state, 1200 × 800, with a workflow of one action
// (by default one that trims the lines): the input's view and its editor.
struct TrimmingWindow {
    explicit TrimmingWindow(TextActionType action = TextActionType::trimLines)
    {
        auto sequence = std::make_shared<TextActionSeq>(QStringLiteral("Bench"));
        sequence->setActionsArray({makeAction(action)});
        manager.setSelectedworkflowSeq(sequence);
        root.resize(1200, 800);
        root.show();
        QApplication::processEvents();
    }

    UiBenchServices services;
    AppManager manager{services.services};
    BaseView root{manager.screenContext()};
    QPlainTextEdit* const input = root.findChild<InputView*>()->findChild<QPlainTextEdit*>();
    SizedTextEditor* const editor = root.findChild<InputView*>()->findChild<SizedTextEditor*>();
};

// Ctrl+V of a 5 Mi-unit text (80-column lines) into the empty input of the main window, with a
// workflow that trims the lines: the longest stretch the main thread spends away from the event
// loop between the key and the result on screen. Counters: the key itself, the turns until the
// editor holds the whole text, and the arrival of the result.
void pasteLongestSlice(benchmark::State& state)
{
    const QString text = pastedText();
    TrimmingWindow window;
    QPlainTextEdit* input = window.input;
    SizedTextEditor* editor = window.editor;

    double longestKey = 0;
    double longestLoad = 0;
    double longestArrival = 0;
    double loadTotal = 0;
    int loadTurns = 0;
    for (auto _ : state) {
        window.manager.runs().setInputString(QString());
        window.services.scheduler->advance(RunController::kInputDebounce);
        window.manager.runs().waitForRunWorkers();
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
            [&] { return !editor->isLoading() && window.manager.runs().inputString().size() == text.size(); });
        const double load = loading.longest;
        loadTotal += loading.total;
        loadTurns += loading.count;

        clock.restart();
        window.services.scheduler->advance(RunController::kInputDebounce);
        double arrival = clock.nsecsElapsed() / 1e6;
        window.manager.runs().waitForRunWorkers();
        arrival = std::max(arrival, turnsUntil([&] { return !window.manager.runs().loadingResults(); }).longest);
        arrival = std::max(arrival, turnsUntil([&] {
            const SizedTextEditor* result = nullptr;
            for (const SizedTextEditor* candidate : window.root.findChildren<SizedTextEditor*>())
                if (candidate != editor)
                    result = candidate;
            return result && !result->isLoading();
        }).longest);
        if (window.manager.runs().inputString().size() != text.size())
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

// Typing in a 10 Mi-unit input of the main window, 80-column lines (0) or one line (1), with a
// workflow that trims the lines: a burst of keys at the input's end, each its own turn of the event
// loop, then the pause that saves the input and starts the run. The iteration's time is the longest
// key's turn. Counters: the keys' longest and mean turns (key_cpu_mean_ms: the main thread's own
// time), the pause's turn, and the longest turn until the result is on screen.
void typingInTenMiInput(benchmark::State& state)
{
    const bool oneLine = state.range(0) != 0;
    const QString input = oneLine ? oneLineText(kTypedInputUnits) : pastedText(kTypedInputUnits);
    TrimmingWindow window;
    QPlainTextEdit* editorView = window.input;
    SizedTextEditor* editor = window.editor;
    // Until the run that the pause started has published its result, and the result is in.
    const auto pause = [&] {
        const quint64 published = window.manager.runs().resultPublications();
        QElapsedTimer clock;
        clock.start();
        window.services.scheduler->advance(RunController::kInputDebounce);
        const double turn = clock.nsecsElapsed() / 1e6;
        const Turns arrival = turnsUntil([&] {
            if (window.manager.runs().resultPublications() == published)
                return false;
            for (const SizedTextEditor* candidate : window.root.findChildren<SizedTextEditor*>())
                if (candidate != editor && candidate->isLoading())
                    return false;
            return true;
        });
        return std::pair(turn, arrival.longest);
    };
    window.manager.runs().setInputString(input);
    turnsUntil([&] { return !editor->isLoading(); });
    pause();
    editorView->setFocus();
    editorView->moveCursor(QTextCursor::End);

    double longestKey = 0;
    double keyTotal = 0;
    double keyCpu = 0;
    int keys = 0;
    double longestPause = 0;
    double longestArrival = 0;
    for (auto _ : state) {
        double longestInBurst = 0;
        for (int typed = 0; typed < kKeysInABurst; ++typed) {
            const QString letter(QChar(u'a' + keys % 26));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, letter);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, letter);
            const Slice slice;
            QApplication::sendEvent(editorView, &press);
            QApplication::sendEvent(editorView, &release);
            QApplication::processEvents();
            const double turn = slice.wallMs();
            longestInBurst = std::max(longestInBurst, turn);
            keyTotal += turn;
            keyCpu += slice.cpuMs();
            ++keys;
        }
        const auto [pauseTurn, arrival] = pause();
        if (window.manager.runs().inputString().size() != input.size() + keys)
            state.SkipWithError("the keys did not all arrive");
        longestKey = std::max(longestKey, longestInBurst);
        longestPause = std::max(longestPause, pauseTurn);
        longestArrival = std::max(longestArrival, arrival);
        state.SetIterationTime(longestInBurst / 1e3);
    }
    state.counters["key_ms"] = longestKey;
    state.counters["key_mean_ms"] = keys > 0 ? keyTotal / keys : 0;
    state.counters["key_cpu_mean_ms"] = keys > 0 ? keyCpu / keys : 0;
    state.counters["pause_ms"] = longestPause;
    state.counters["result_arrival_ms"] = longestArrival;
    state.SetLabel(oneLine ? "typing at the end of a 10 Mi line" : "typing in a 10 Mi input");
}

// Ctrl+V of 1 Mi units into the middle of a 10 Mi-unit input (80-column lines), then Ctrl+Z and
// Ctrl+Shift+Z: the longest turn of the event loop and the turns until the editor holds the whole
// text again, for each. Only what a step changes comes into the editor, so the turns follow the
// 1 Mi, not the input.
void pasteIntoTenMiInput(benchmark::State& state)
{
    TrimmingWindow window;
    QPlainTextEdit* input = window.input;
    SizedTextEditor* editor = window.editor;
    const QString text = pastedText(kTypedInputUnits);
    window.manager.runs().setInputString(text);
    turnsUntil([&] { return !editor->isLoading(); });
    const QString pasted = pastedText(1024 * 1024);
    QApplication::clipboard()->setText(pasted);
    input->setFocus();

    const auto key = [&](Qt::Key pressed, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, pressed, modifiers);
        QKeyEvent release(QEvent::KeyRelease, pressed, modifiers);
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(input, &press);
        QApplication::sendEvent(input, &release);
        Turns turns = turnsUntil([&] { return !editor->isLoading(); });
        turns.longest = std::max(turns.longest, clock.nsecsElapsed() / 1e6 - turns.total);
        return turns;
    };
    double longest = 0;
    int turns = 0;
    for (auto _ : state) {
        QTextCursor middle = input->textCursor();
        middle.setPosition(input->document()->characterCount() / 2);
        input->setTextCursor(middle);
        double longestInIteration = 0;
        using Key = std::pair<Qt::Key, Qt::KeyboardModifiers>;
        for (const auto& [pressed, modifiers] :
             {Key(Qt::Key_V, Qt::ControlModifier), Key(Qt::Key_Z, Qt::ControlModifier),
              Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)}) {
            const Turns step = key(pressed, modifiers);
            longestInIteration = std::max(longestInIteration, step.longest);
            turns = std::max(turns, step.count);
        }
        if (editor->text().size() != text.size() + pasted.size())
            state.SkipWithError("the steps did not arrive whole");
        key(Qt::Key_Z, Qt::ControlModifier);
        longest = std::max(longest, longestInIteration);
        state.SetIterationTime(longestInIteration / 1e3);
    }
    state.counters["turn_ms"] = longest;
    state.counters["turns"] = turns;
}

// One line of 1 Mi or 10 Mi units (the first argument, in Mi) pasted into the main window's input,
// empty (0) or holding 10 Mi units in 80-column lines (1): Ctrl+V at the input's start, Ctrl+V again
// (into the long line the first made), Ctrl+Z, Ctrl+Shift+Z. The iteration's time is the longest
// turn of the event loop; counters: each step's longest turn, and the main thread's CPU time for
// the four steps until the editor holds the whole text.
void pasteOneLine(benchmark::State& state)
{
    const QString pasted = oneLineText(qsizetype(state.range(0)) * 1024 * 1024, u'p');
    const QString input = state.range(1) != 0 ? pastedText(kTypedInputUnits) : QString();
    TrimmingWindow window;
    QPlainTextEdit* editorView = window.input;
    SizedTextEditor* editor = window.editor;
    QApplication::clipboard()->setText(pasted);

    const auto key = [&](Qt::Key pressed, Qt::KeyboardModifiers modifiers) {
        QKeyEvent press(QEvent::KeyPress, pressed, modifiers);
        QKeyEvent release(QEvent::KeyRelease, pressed, modifiers);
        const Slice slice;
        QApplication::sendEvent(editorView, &press);
        QApplication::sendEvent(editorView, &release);
        const double sent = slice.wallMs();
        const double sentCpu = slice.cpuMs();
        Turns turns = turnsUntil([&] { return !editor->isLoading(); });
        turns.longest = std::max(turns.longest, sent);
        turns.cpu += sentCpu;
        return turns;
    };
    using Key = std::pair<Qt::Key, Qt::KeyboardModifiers>;
    const Key steps[] = {Key(Qt::Key_V, Qt::ControlModifier), Key(Qt::Key_V, Qt::ControlModifier),
                         Key(Qt::Key_Z, Qt::ControlModifier), Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)};
    double longestStep[4] = {};
    double cpu = 0;
    for (auto _ : state) {
        window.manager.runs().setInputString(input);
        turnsUntil([&] { return !editor->isLoading(); });
        editorView->setFocus();
        editorView->moveCursor(QTextCursor::Start);
        double longest = 0;
        for (int step = 0; step < 4; ++step) {
            const Turns turns = key(steps[step].first, steps[step].second);
            longestStep[step] = std::max(longestStep[step], turns.longest);
            longest = std::max(longest, turns.longest);
            cpu += turns.cpu;
        }
        if (editor->text().size() != input.size() + 2 * pasted.size())
            state.SkipWithError("the steps did not arrive whole");
        state.SetIterationTime(longest / 1e3);
    }
    state.counters["paste_turn_ms"] = longestStep[0];
    state.counters["paste_again_turn_ms"] = longestStep[1];
    state.counters["undo_turn_ms"] = longestStep[2];
    state.counters["redo_turn_ms"] = longestStep[3];
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.SetLabel(state.range(1) != 0 ? "into a 10 Mi input" : "into an empty input");
}

// A 10 Mi-unit input of 80-column lines under Remove Line Breaks: from the pause that starts the run
// until its one-line result of 10 Mi units is shown and indexed, the longest turn of the main
// thread (the iteration's time) and its CPU time in all of them. Two inputs take turns, so that
// every result is new.
void oneLineResultShown(benchmark::State& state)
{
    QString inputs[2] = {pastedText(kTypedInputUnits), pastedText(kTypedInputUnits)};
    inputs[1][0] = u'Q';
    TrimmingWindow window(TextActionType::removeLineBreaks);
    SizedTextEditor* result = nullptr;
    for (SizedTextEditor* candidate : window.root.findChildren<SizedTextEditor*>())
        if (candidate != window.editor)
            result = candidate;
    double cpu = 0;
    double longestOverall = 0;
    int iteration = 0;
    for (auto _ : state) {
        window.manager.runs().setInputString(inputs[iteration++ % 2]);
        turnsUntil([&] { return !window.editor->isLoading(); });
        const quint64 published = window.manager.runs().resultPublications();
        const Slice pause;
        window.services.scheduler->advance(RunController::kInputDebounce);
        double longest = pause.wallMs();
        double spent = pause.cpuMs();
        window.manager.runs().waitForRunWorkers();
        const Turns shown = turnsUntil([&] {
            return window.manager.runs().resultPublications() != published && !result->isLoading()
                   && (result->mode() != SizedTextEditor::Mode::largeView || result->largeView()->isIndexed());
        });
        longest = std::max(longest, shown.longest);
        spent += shown.cpu;
        if (result->text().size() == 0)
            state.SkipWithError("no result shown");
        cpu += spent;
        longestOverall = std::max(longestOverall, longest);
        state.SetIterationTime(longest / 1e3);
    }
    state.counters["turn_ms"] = longestOverall;
    state.counters["cpu_ms"] = cpu / double(state.iterations());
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
BENCHMARK(typingInTenMiInput)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(pasteIntoTenMiInput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(pasteOneLine)
    ->ArgsProduct({{1, 10}, {0, 1}})
    ->ArgNames({"Mi", "into10Mi"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(oneLineResultShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(windowStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace quillery::bench
