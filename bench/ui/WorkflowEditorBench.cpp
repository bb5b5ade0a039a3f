#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "engine/ActionFactory.h"
#include "engine/TextActionSeq.h"
#include "ui/editor/ActionRowView.h"
#include "ui/editor/ActionSeqDetailView.h"
#include "ui/editor/DemoDragRelocateView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>

namespace quillery::bench {

namespace {

constexpr int kActions = 200;

// 200 actions of every kind in turn but the three that only run on request, so that each change
// asks for a live run as it would for most workflows. Kinds with options start open, so most rows
// hold a panel.
TextActionSeqPtr largeWorkflow()
{
    auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Bench"));
    workflow->setAllowToEdit(true);
    ActionList actions;
    for (int i = 0; actions.size() < size_t(kActions); ++i) {
        const TextActionType kind = allTextActionTypes()[size_t(i) % kTextActionTypeCount];
        if (kind == TextActionType::chatGPT || kind == TextActionType::generateImage
            || kind == TextActionType::textToSpeech)
            continue;
        actions.push_back(makeAction(kind));
    }
    workflow->setActionsArray(std::move(actions));
    return workflow;
}

// The change's own work plus the events it queued: the layout and the paint of the window.
void settle() { QApplication::processEvents(); }

struct Editor {
    UiBenchServices services;
    AppManager manager{services.services};
    TextActionSeqPtr workflow = largeWorkflow();

    Editor() { manager.library().setWorkflowsSeqArray({workflow}); }
    ~Editor() { manager.runs().waitForRunWorkers(); }
};

// Opening the editor of a 200-action workflow in a shown window: the rows and panels are made,
// laid out and drawn, the first screenful at once and the rest in the following turns of the
// event loop. The time is the longest of those turns; first_ms is the first, until the editor
// shows, and all_ms their sum (both means).
void editorOpen(benchmark::State& state)
{
    Editor fixture;
    // The window the editor opens in is there already, as the side menu is.
    QWidget window;
    auto* host = new QVBoxLayout(&window);
    window.resize(420, 900);
    window.show();
    QApplication::processEvents();
    double first = 0;
    double all = 0;
    double longestCpu = 0;
    int iterations = 0;
    for (auto _ : state) {
        Slice slice;
        auto editor = std::make_unique<ActionSeqDetailView>(fixture.manager.screenContext(), fixture.workflow, &window);
        host->addWidget(editor.get());
        editor->show();
        settle();
        double longest = slice.wallMs();
        double longestCpuHere = slice.cpuMs();
        first += longest;
        double sum = longest;
        while (!editor->findChild<DemoDragRelocateView*>()->hasAllRows()) {
            Slice turn;
            settle();
            longest = std::max(longest, turn.wallMs());
            longestCpuHere = std::max(longestCpuHere, turn.cpuMs());
            sum += turn.wallMs();
        }
        all += sum;
        longestCpu += longestCpuHere;
        ++iterations;
        state.SetIterationTime(longest / 1e3);
        editor.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fixture.manager.runs().waitForRunWorkers();
        QApplication::processEvents();
    }
    state.counters["first_ms"] = first / std::max(1, iterations);
    state.counters["all_ms"] = all / std::max(1, iterations);
    state.counters["longest_cpu_ms"] = longestCpu / std::max(1, iterations);
}

// One "Move Down" in the middle of the list, and one "Delete" there, in the open editor.
void editorChange(benchmark::State& state)
{
    const bool remove = state.range(0) != 0;
    Editor fixture;
    ActionSeqDetailView editor(fixture.manager.screenContext(), fixture.workflow);
    editor.resize(420, 900);
    editor.show();
    while (!editor.findChild<DemoDragRelocateView*>()->hasAllRows())
        QApplication::processEvents();
    const ActionList original = fixture.workflow->actionsArray();
    double cpu = 0;
    int iterations = 0;
    for (auto _ : state) {
        const TextActionPtr middle = fixture.workflow->actionsArray()[kActions / 2];
        ActionRowView* row = nullptr;
        for (ActionRowView* shown : editor.findChild<DemoDragRelocateView*>()->rows())
            if (shown->action() == middle)
                row = shown;
        Slice slice;
        if (remove)
            fixture.manager.editing().removeAction(fixture.workflow, middle->id());
        else
            row->moveDown();
        settle();
        state.SetIterationTime(slice.wallMs() / 1e3);
        cpu += slice.cpuMs();
        ++iterations;
        fixture.manager.runs().waitForRunWorkers();
        fixture.services.scheduler->advance(std::chrono::seconds(1));
        fixture.workflow->setActionsArray(original);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    state.counters["cpu_ms"] = cpu / std::max(1, iterations);
}

} // namespace

BENCHMARK(editorOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(editorChange)->ArgName("delete")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace quillery::bench
