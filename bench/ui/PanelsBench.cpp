#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "app/RunController.h"
#include "app/WorkflowLibrary.h"
#include "engine/ActionFactory.h"
#include "engine/TextActionSeq.h"
#include "ui/main/InputResultView.h"
#include "ui/panels/OptionsPanelFactory.h"
#include "ui/panels/dates/DateConverterHelpSheetView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace quillery::bench {

namespace {

// The kinds whose panels are built (the others show a one-line notice).
constexpr TextActionType kPanelKinds[] = {
    TextActionType::replaceString, TextActionType::numberLines,      TextActionType::removeEmptyLines,
    TextActionType::trimLines,     TextActionType::deleteRows,       TextActionType::removeCharacters,
    TextActionType::breakLines,    TextActionType::filterWords,      TextActionType::removeDuplicates,
    TextActionType::extractText,   TextActionType::repeatText,       TextActionType::formatNumbers,
    TextActionType::readingTimeCalculator, TextActionType::dateConverter, TextActionType::addDate,
    TextActionType::textGenerator, TextActionType::reorderLines,     TextActionType::shuffle,
    TextActionType::addPrefix,     TextActionType::addSuffix,        TextActionType::incertText,
    TextActionType::csvToMarkdown, TextActionType::JSONtoCSV,        TextActionType::yaml,
    TextActionType::removeMarkdown, TextActionType::specialTransformations, TextActionType::quotesConverter,
    TextActionType::convertCase,
};

// Building one kind's panel and showing it in a window until the event loop is idle: the longest
// main-thread slice a row's disclosure arrow causes. The budget is a frame, 16 ms.
void panelBuildAndShow(benchmark::State& state)
{
    const TextActionType kind = kPanelKinds[state.range(0)];
    UiBenchServices services;
    AppManager manager(services.services);
    const TextActionPtr action = makeAction(kind);
    double longestCpu = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(300, 400);
        auto* column = new QVBoxLayout(&window);
        Slice slice;
        column->addWidget(createOptionsPanel(*action, manager.screenContext(), &window));
        window.show();
        QApplication::processEvents();
        longestCpu = std::max(longestCpu, slice.cpuMs());
        state.SetIterationTime(slice.wallMs() / 1e3);
    }
    state.counters["longest_cpu_ms"] = longestCpu;
    state.SetLabel(displayName(kind).toStdString());
}

// A click on a date panel's help button until the symbols popup is shown and the event loop idle.
// The budget is a frame, 16 ms.
void dateSymbolsPopUp(benchmark::State& state)
{
    UiBenchServices services;
    AppManager manager(services.services);
    const TextActionPtr action = makeAction(TextActionType::dateConverter);
    QWidget window;
    window.resize(300, 400);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(createOptionsPanel(*action, manager.screenContext(), &window));
    window.show();
    QApplication::processEvents();
    auto* help = window.findChild<QToolButton*>(QStringLiteral("DateFormatHelp"));
    double longestCpu = 0;
    for (auto _ : state) {
        Slice slice;
        help->click();
        QApplication::processEvents();
        longestCpu = std::max(longestCpu, slice.cpuMs());
        state.SetIterationTime(slice.wallMs() / 1e3);
        state.PauseTiming();
        // A new popup each time, as a new panel makes one.
        delete help->findChild<DateConverterHelpSheetView*>();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_cpu_ms"] = longestCpu;
}

constexpr qsizetype kInputUnits = 1024 * 1024;
constexpr int kSavedWorkflows = 500;

// 500 saved workflows of five actions each; the first holds the Replace Text action whose Find
// field is typed into.
SequenceList savedWorkflows()
{
    constexpr TextActionType kinds[] = {TextActionType::trimLines, TextActionType::numberLines,
                                        TextActionType::convertCase, TextActionType::addPrefix,
                                        TextActionType::removeDuplicates};
    SequenceList workflows;
    for (int index = 0; index < kSavedWorkflows; ++index) {
        auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Workflow %1").arg(index));
        ActionList actions;
        if (index == 0)
            actions.push_back(makeAction(TextActionType::replaceString));
        for (const TextActionType kind : kinds)
            actions.push_back(makeAction(kind));
        workflow->setActionsArray(std::move(actions));
        workflows.push_back(workflow);
    }
    return workflows;
}

// One keystroke in the Find field of Replace Text, in the active one of 500 saved workflows with a
// 1 MiB input on the main screen: the key's slice (the write, marking, the live run's snapshot and
// the save of the whole list) and the slice in which the run's result arrives in the result view.
// The budget for each is a frame, 16 ms. The save alone is measured beside them.
void findKeystroke(benchmark::State& state)
{
    UiBenchServices services;
    AppManager manager(services.services);
    const SequenceList workflows = savedWorkflows();
    manager.library().setWorkflowsSeqArray(workflows);
    manager.setSelectedworkflowSeq(workflows.front());
    InputResultView screen(manager.screenContext());
    screen.resize(1000, 800);
    screen.show();
    QString input;
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, colour and flavour.\n");
    while (input.size() + line.size() <= kInputUnits)
        input += line;
    manager.runs().setInputString(input);
    services.scheduler->advance(RunController::kInputDebounce);
    manager.runs().waitForRunWorkers();
    QApplication::processEvents();

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    TextAction& action = *workflows.front()->actionsArray().front();
    column->addWidget(createOptionsPanel(action, manager.screenContext(), &window));
    window.show();
    QApplication::processEvents();
    auto* find = window.findChild<QLineEdit*>(QStringLiteral("ReplaceString"));
    find->setFocus();

    double longestKey = 0;
    double longestKeyCpu = 0;
    double longestArrival = 0;
    double totalKey = 0;
    double totalSave = 0;
    int key = 0;
    for (auto _ : state) {
        // Back to an empty field every few keys, so the find text stays short and mostly matches.
        const bool erase = ++key % 4 == 0;
        const Qt::Key code = erase ? Qt::Key_Backspace : Qt::Key_O;
        const QString text = erase ? QString() : QStringLiteral("o");
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        Slice keySlice;
        QApplication::sendEvent(find, &press);
        QApplication::sendEvent(find, &release);
        QApplication::processEvents();
        const double keyMs = keySlice.wallMs();
        longestKeyCpu = std::max(longestKeyCpu, keySlice.cpuMs());

        manager.runs().waitForRunWorkers();
        Slice arrival;
        QApplication::processEvents();
        const double arrivalMs = arrival.wallMs();

        Slice save;
        manager.library().saveWorkFlowsToUserDefaults(true);
        totalSave += save.wallMs();

        totalKey += keyMs;
        longestKey = std::max(longestKey, keyMs);
        longestArrival = std::max(longestArrival, arrivalMs);
        state.SetIterationTime(std::max(keyMs, arrivalMs) / 1e3);
    }
    state.counters["key_ms"] = longestKey;
    state.counters["key_cpu_ms"] = longestKeyCpu;
    state.counters["key_mean_ms"] = totalKey / double(state.iterations());
    state.counters["result_arrival_ms"] = longestArrival;
    state.counters["save_mean_ms"] = totalSave / double(state.iterations());
}

} // namespace

BENCHMARK(panelBuildAndShow)->DenseRange(0, std::size(kPanelKinds) - 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(dateSymbolsPopUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(findKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace quillery::bench
