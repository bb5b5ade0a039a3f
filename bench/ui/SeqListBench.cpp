/*
 * Measures how long the workflow list screen holds the UI thread when 1,000 workflows are saved.
 * One benchmark times single keystrokes in the search field, and the other times a replacement of
 * the whole list. Each builds a ListScreen, which fills the library and shows the list, then runs
 * once untimed to fill caches. Each iteration's wall time is reported as manual time, and the
 * longest wall and CPU slices are reported as counters.
 */
#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "ui/library/ActionsAndWorkFlowsSeqListView.h"
#include "ui/main/BaseView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace quillery::bench {

namespace {

constexpr int kWorkflows = 1000;

// Names mix accented, sharp-s and Japanese words. The first word changes with every workflow and
// the second every eight, so i = 9 gives "Résumé Résumé workflow 9". Icons cycle through four
// values, one of them empty.
SequenceList manyWorkflows()
{
    static const QStringList words = {QStringLiteral("Clean"), QStringLiteral("Résumé"), QStringLiteral("CSV"),
                                      QStringLiteral("Straße"), QStringLiteral("Notes"), QStringLiteral("日本語"),
                                      QStringLiteral("Lines"), QStringLiteral("Mail")};
    static const QStringList icons = {QString(), QStringLiteral("gear"), QStringLiteral("html"), QStringLiteral("star")};
    SequenceList workflows;
    for (int i = 0; i < kWorkflows; ++i) {
        auto workflow = std::make_shared<TextActionSeq>(
            QStringLiteral("%1 %2 workflow %3").arg(words[i % words.size()], words[(i / 8) % words.size()]).arg(i));
        workflow->setIcon(icons[i % icons.size()]);
        workflow->setAllowToEdit(true);
        workflows.push_back(workflow);
    }
    return workflows;
}

// Members are built in declaration order: the services, then the manager over them, then the root
// view over the manager's screen context.
struct ListScreen {
    ListScreen() : manager(services.services)
    {
        manager.buildActionSequences();
        manager.library().setWorkflowsSeqArray(manyWorkflows());
        manager.setActiveSeqType(SeqType::workFlow);
        root.resize(1200, 800);
        root.show();
        QApplication::processEvents();
    }

    // The result is dereferenced, so a child named "seqList" must exist under the root.
    ActionsAndWorkFlowsSeqListView& list() { return *root.findChild<ActionsAndWorkFlowsSeqListView*>(QStringLiteral("seqList")); }

    UiBenchServices services;
    AppManager manager;
    BaseView root{manager.screenContext()};
};

// One keystroke in the workflows' search field with 1,000 workflows: the filter and the redraw of
// the list, on the UI thread. The query grows to "workflow 1" and is then cleared, so every length
// is measured.
void workflowSearchKeystroke(benchmark::State& state)
{
    ListScreen screen;
    QLineEdit* field = screen.list().findChild<QLineEdit*>(QStringLiteral("workflowsSearch"));
    field->setFocus();
    const QString typed = QStringLiteral("workflow 1");
    // Once through before measuring: the first drawing of each icon and glyph fills caches.
    field->setText(typed);
    QApplication::processEvents();
    field->clear();
    QApplication::processEvents();
    qsizetype next = 0;
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        // The query has ten characters, so each cycle has eleven steps: presses at next 0 to 9,
        // then a clear at next == 10, after which next returns to 0.
        const bool clearing = next == typed.size();
        const QString text = clearing ? QString() : QString(typed[next]);
        // Every character is sent as Qt::Key_A with the real character in the event text, and only
        // a press is sent.
        const int key = clearing ? int(Qt::Key_Backspace) : int(Qt::Key_A);
        const double cpuStart = Slice::cpuNow();
        QElapsedTimer clock;
        clock.start();
        if (clearing) {
            field->clear();
        } else {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(field, &press);
        }
        QApplication::processEvents();
        const double slice = clock.nsecsElapsed() / 1e6;
        longestCpu = std::max(longestCpu, Slice::cpuNow() - cpuStart);
        next = clearing ? 0 : next + 1;
        longest = std::max(longest, slice);
        state.SetIterationTime(slice / 1e3);
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
}

// A full refresh of the 1,000-workflow list (the library replaces the whole list, as a sync
// does), with the redraw.
void workflowListRefresh(benchmark::State& state)
{
    ListScreen screen;
    // The list is set back once untimed, so the first timed replacement is not the first after
    // building.
    const SequenceList workflows = screen.manager.library().workflowsSeqArray();
    screen.manager.library().setWorkflowsSeqArray(workflows);
    QApplication::processEvents();
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        const double cpuStart = Slice::cpuNow();
        QElapsedTimer clock;
        clock.start();
        screen.manager.library().setWorkflowsSeqArray(workflows);
        QApplication::processEvents();
        const double slice = clock.nsecsElapsed() / 1e6;
        longestCpu = std::max(longestCpu, Slice::cpuNow() - cpuStart);
        longest = std::max(longest, slice);
        state.SetIterationTime(slice / 1e3);
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
}

} // namespace

// 110 iterations are exactly ten passes of the eleven-step type-and-clear cycle.
BENCHMARK(workflowSearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(110);
BENCHMARK(workflowListRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace quillery::bench
