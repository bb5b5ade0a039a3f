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

// The main window's root over the application state, 1200 × 800, with a workflow that trims the
// lines: the input's view and its editor.
struct TrimmingWindow {
    TrimmingWindow()
    {
        auto sequence = std::make_shared<TextActionSeq>(QStringLiteral("Trim"));
        sequence->setActionsArray({makeAction(TextActionType::trimLines)});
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

// Typing in a 10 Mi-unit input (80-column lines) of the main window, with a workflow that trims
// the lines: a burst of keys at the input's end, each its own turn of the event loop, then the
// pause that saves the input and starts the run. The iteration's time is the longest key's turn.
// Counters: the keys' longest and mean turns, the pause's turn, and the longest turn until the
// result is on screen.
void typingInTenMiInput(benchmark::State& state)
{
    TrimmingWindow window;
    QPlainTextEdit* input = window.input;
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
    window.manager.runs().setInputString(pastedText(kTypedInputUnits));
    turnsUntil([&] { return !editor->isLoading(); });
    pause();
    input->setFocus();
    input->moveCursor(QTextCursor::End);

    double longestKey = 0;
    double keyTotal = 0;
    int keys = 0;
    double longestPause = 0;
    double longestArrival = 0;
    for (auto _ : state) {
        double longestInBurst = 0;
        for (int typed = 0; typed < kKeysInABurst; ++typed) {
            const QString letter(QChar(u'a' + keys % 26));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, letter);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, letter);
            QElapsedTimer clock;
            clock.start();
            QApplication::sendEvent(input, &press);
            QApplication::sendEvent(input, &release);
            QApplication::processEvents();
            const double turn = clock.nsecsElapsed() / 1e6;
            longestInBurst = std::max(longestInBurst, turn);
            keyTotal += turn;
            ++keys;
        }
        const auto [pauseTurn, arrival] = pause();
        if (window.manager.runs().inputString().size() != kTypedInputUnits - kTypedInputUnits % 80 + keys)
            state.SkipWithError("the keys did not all arrive");
        longestKey = std::max(longestKey, longestInBurst);
        longestPause = std::max(longestPause, pauseTurn);
        longestArrival = std::max(longestArrival, arrival);
        state.SetIterationTime(longestInBurst / 1e3);
    }
    state.counters["key_ms"] = longestKey;
    state.counters["key_mean_ms"] = keys > 0 ? keyTotal / keys : 0;
    state.counters["pause_ms"] = longestPause;
    state.counters["result_arrival_ms"] = longestArrival;
    state.SetLabel("typing in a 10 Mi input");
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
BENCHMARK(typingInTenMiInput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(pasteIntoTenMiInput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(windowStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace quillery::bench
