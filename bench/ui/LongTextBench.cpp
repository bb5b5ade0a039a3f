#include "UiBenchServices.h"

#include "actions/ai/TextActionChatGPT.h"
#include "actions/encoding/TextActionEncryption.h"
#include "actions/insert/TextActionAddPrefix.h"
#include "actions/insert/TextActionInsertText.h"
#include "actions/words/TextActionReplaceString.h"
#include "app/AppManager.h"
#include "engine/ActionFactory.h"
#include "engine/TextActionSeq.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/editor/DemoDragRelocateView.h"
#include "ui/sheets/WorkflowOptionsView.h"

#include <QApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

// Texts of one line that reach the window from a workflow: a description shown above the actions,
// an option's value in its panel and with the workflow options sheet open. Each benchmark opens
// the view in a shown window and turns the event loop until it has settled (its rows are all there
// and the saves the opening asks for are made). The time is the longest turn of the main thread;
// total_ms is the sum of the turns, longest_cpu_ms the longest turn's own CPU time, and peak_mb the
// process's peak resident memory: run one benchmark per process for that figure
// (--benchmark_filter).

namespace quillery::bench {

namespace {

QString oneLine(qsizetype length) { return QString(length, u'x'); }

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct Turns {
    double longest = 0;
    double longestCpu = 0;
    double total = 0;

    // One turn of the loop, after what was done since the slice began.
    void add(const Slice& slice)
    {
        longest = std::max(longest, slice.wallMs());
        longestCpu = std::max(longestCpu, slice.cpuMs());
        total += slice.wallMs();
    }
};

// Turns of the loop until done() holds, then a few more for the paints and saves they queued; the
// virtual clock moves on a second between turns, so that a save the opening scheduled is made.
void settle(Turns& turns, UiBenchServices& services, const std::function<bool()>& done)
{
    int quiet = 0;
    while (quiet < 3) {
        Slice turn;
        QApplication::processEvents();
        services.scheduler->advance(std::chrono::seconds(1));
        QApplication::processEvents();
        turns.add(turn);
        quiet = done() ? quiet + 1 : 0;
    }
}

void report(benchmark::State& state, const Turns& turns)
{
    state.SetIterationTime(turns.longest / 1e3);
    state.counters["total_ms"] = turns.total;
    state.counters["longest_cpu_ms"] = turns.longestCpu;
    state.counters["peak_mb"] = peakMegabytes();
}

struct Workflow {
    UiBenchServices services;
    AppManager manager{services.services};
    TextActionSeqPtr workflow = std::make_shared<TextActionSeq>(QStringLiteral("Long"));

    explicit Workflow(TextActionPtr action)
    {
        workflow->setAllowToEdit(true);
        workflow->setActionsArray({std::move(action)});
        manager.library().setWorkflowsSeqArray({workflow});
        manager.setSelectedworkflowSeq(workflow);
    }
    ~Workflow() { manager.runs().waitForRunWorkers(); }
};

// Opens the workflow's editor (its rows and their panels) in a shown window.
void openEditor(benchmark::State& state, Workflow& fixture)
{
    QWidget window;
    auto* host = new QVBoxLayout(&window);
    window.resize(420, 900);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        Turns turns;
        Slice first;
        auto* editor = new ActionSeqDetailView(fixture.manager.screenContext(), fixture.workflow, &window);
        host->addWidget(editor);
        editor->show();
        turns.add(first);
        settle(turns, fixture.services, [editor] { return editor->findChild<DemoDragRelocateView*>()->hasAllRows(); });
        report(state, turns);
    }
}

// A description of one line shown above the actions. Arg: its length in UTF-16 units.
void longDescription(benchmark::State& state)
{
    Workflow fixture(makeAction(TextActionType::trimLines));
    fixture.workflow->setDescription(oneLine(state.range(0)));
    fixture.workflow->setIsDescriptionAlwaysVisible(true);
    openEditor(state, fixture);
}

constexpr qsizetype kLongValue = 10 * 1024 * 1024;

// The one action of the workflow, its option given a value of one line of 10 Mi units.
// Arg: 0 Find (a one-line field), 1 Prefix (the same), 2 Password (a secret field), 3 Insert Text
// (a multi-line editor), 4 Prompt (the AI panel's editor).
TextActionPtr actionWithLongValue(int which)
{
    const QString value = oneLine(kLongValue);
    switch (which) {
    case 0: {
        auto action = std::make_shared<TextActionReplaceString>();
        action->updateOptions([&](auto& options) { options.replaceString = value; });
        return action;
    }
    case 1: {
        auto action = std::make_shared<TextActionAddPrefix>();
        action->updateOptions([&](auto& options) { options.prefix = value; });
        return action;
    }
    case 2: {
        auto action = std::make_shared<TextActionEncryption>();
        action->updateOptions([&](auto& options) { options.password = value; });
        return action;
    }
    case 3: {
        auto action = std::make_shared<TextActionInsertText>();
        action->updateOptions([&](auto& options) { options.insetText = value; });
        return action;
    }
    default: {
        auto action = std::make_shared<TextActionChatGPT>();
        action->updateOptions([&](auto& options) { options.prompt = value; });
        return action;
    }
    }
}

void longOptionPanel(benchmark::State& state)
{
    Workflow fixture(actionWithLongValue(int(state.range(0))));
    openEditor(state, fixture);
}

// The workflow options sheet of a workflow whose action holds a long value (as longOptionPanel),
// opened over the workflow's editor as the user opens it. Its opening writes the icon and colour
// back, which the editor follows and which saves the list.
void longOptionSheet(benchmark::State& state)
{
    Workflow fixture(actionWithLongValue(int(state.range(0))));
    fixture.workflow->setIcon(QStringLiteral("pencil"));
    fixture.workflow->setColor(QStringLiteral("red"));
    QWidget window;
    auto* host = new QVBoxLayout(&window);
    window.resize(1000, 900);
    window.show();
    auto* editor = new ActionSeqDetailView(fixture.manager.screenContext(), fixture.workflow, &window);
    host->addWidget(editor);
    Turns opening;
    settle(opening, fixture.services, [editor] { return editor->findChild<DemoDragRelocateView*>()->hasAllRows(); });
    for (auto _ : state) {
        Turns turns;
        Slice first;
        auto* sheet = new WorkflowOptionsView(fixture.manager.screenContext(), fixture.workflow,
                                              WorkflowOptionsView::kInitialColor, WorkflowOptionsView::kPlaceholder,
                                              &window);
        sheet->open();
        turns.add(first);
        settle(turns, fixture.services, [] { return true; });
        report(state, turns);
    }
}

} // namespace

BENCHMARK(longDescription)
    ->Arg(300'000)
    ->Arg(1'000'000)
    ->Arg(2'000'000)
    ->Arg(10'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(longOptionPanel)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(longOptionSheet)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace quillery::bench
