#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "engine/ActionFactory.h"
#include "engine/TextActionSeq.h"
#include "ui/screens/ActionRowView.h"
#include "ui/screens/ActionSeqDetailView.h"
#include "ui/screens/DemoDragRelocateView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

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

// The main thread's work until the editor is drawn again: the change itself, the events it
// queued (the layout among them) and a repaint.
double settle(QWidget& editor, QElapsedTimer& clock)
{
    QApplication::processEvents();
    editor.repaint();
    return double(clock.nsecsElapsed()) / 1e6;
}

struct Editor {
    UiBenchServices services;
    AppManager manager{services.services};
    TextActionSeqPtr workflow = largeWorkflow();

    Editor() { manager.setWorkflowsSeqArray({workflow}); }
    ~Editor() { manager.waitForRunWorkers(); }
};

// Opening the editor of a 200-action workflow: the rows and panels are made, laid out and drawn.
void editorOpen(benchmark::State& state)
{
    Editor fixture;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto editor = std::make_unique<ActionSeqDetailView>(fixture.manager, fixture.workflow);
        editor->resize(420, 900);
        editor->show();
        state.SetIterationTime(settle(*editor, clock) / 1e3);
        editor.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fixture.manager.waitForRunWorkers();
        QApplication::processEvents();
    }
}

// One "Move Down" in the middle of the list, and one "Delete" there, in the open editor.
void editorChange(benchmark::State& state)
{
    const bool remove = state.range(0) != 0;
    Editor fixture;
    ActionSeqDetailView editor(fixture.manager, fixture.workflow);
    editor.resize(420, 900);
    editor.show();
    QApplication::processEvents();
    const ActionList original = fixture.workflow->actionsArray();
    for (auto _ : state) {
        ActionRowView* row = editor.list()->rowFor(fixture.workflow->actionsArray()[kActions / 2]->id());
        QElapsedTimer clock;
        clock.start();
        if (remove)
            row->remove();
        else
            row->moveDown();
        state.SetIterationTime(settle(editor, clock) / 1e3);
        fixture.manager.waitForRunWorkers();
        fixture.services.scheduler->advance(std::chrono::seconds(1));
        fixture.workflow->setActionsArray(original);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

} // namespace

BENCHMARK(editorOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(editorChange)->ArgName("delete")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace quillery::bench
