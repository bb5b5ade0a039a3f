#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "engine/TextActionSeq.h"
#include "ui/main/LargeTextView.h"
#include "ui/main/ResultAreaView.h"
#include "ui/main/SizedTextEditor.h"
#include "ui/pickers/SFSearchBar.h"
#include "ui/pickers/SymbolLoader.h"
#include "ui/pickers/SymbolsPicker.h"
#include "ui/sheets/ResultFullScreenView.h"
#include "ui/sheets/WorkflowOptionsView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace quillery::bench {

namespace {

double elapsedMs(const QElapsedTimer& clock) { return double(clock.nsecsElapsed()) / 1e6; }

// The window the sheets open over, shown and laid out.
struct ShownWindow : QWidget {
    ShownWindow()
    {
        resize(1000, 700);
        show();
        QApplication::processEvents();
    }
};

// Turns of the event loop until done() holds (at most one when there is nothing to wait for); the
// longest of them.
template <class Done>
double longestTurnUntil(Done done)
{
    double longest = 0;
    do {
        QElapsedTimer clock;
        clock.start();
        QApplication::processEvents();
        longest = std::max(longest, elapsedMs(clock));
    } while (!done());
    return longest;
}

// Opening the full-screen result over a 64 Mi-unit result of 80-column lines: the sheet's
// construction and open(), then each turn of the loop until its large view has the line index.
// The time is the longest of those slices of the main thread.
void fullScreenOpen(benchmark::State& state)
{
    QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, again and again and again ");
    line.resize(79, u'.');
    line += u'\n';
    QString result;
    result.reserve(qsizetype(64) * 1024 * 1024);
    while (result.size() + line.size() <= qsizetype(64) * 1024 * 1024)
        result += line;
    UiBenchServices services;
    AppManager manager(services.services);
    manager.setSelectedworkflowSeq(std::make_shared<TextActionSeq>(QStringLiteral("Bench")));
    manager.runs().setResultString(result);
    ShownWindow window;

    // One sheet's open and its longest turn of the loop after it.
    const auto openOnce = [&](double& open, double& turn) {
        QElapsedTimer clock;
        clock.start();
        auto* sheet = new ResultFullScreenView(manager.screenContext(), &window);
        sheet->open();
        open = elapsedMs(clock);
        LargeTextView* view = sheet->findChild<ResultAreaView*>()->textEditor()->largeView();
        turn = longestTurnUntil([&] { return !view->isVisible() || view->isIndexed(); });
        delete sheet;
        QApplication::processEvents();
    };
    // The process's first web view starts Chromium's side of WebEngine: reported apart.
    double firstOpen = 0;
    double firstTurn = 0;
    openOnce(firstOpen, firstTurn);

    double longestOpen = 0;
    double longestTurn = 0;
    for (auto _ : state) {
        double open = 0;
        double turn = 0;
        openOnce(open, turn);
        longestOpen = std::max(longestOpen, open);
        longestTurn = std::max(longestTurn, turn);
        state.SetIterationTime(std::max(open, turn) / 1e3);
    }
    state.counters["first_open_ms"] = std::max(firstOpen, firstTurn);
    state.counters["open_ms"] = longestOpen;
    state.counters["loop_turn_ms"] = longestTurn;
}

// 1,000 saved workflows of 3 actions, the sheet on the 500th, active.
struct OptionsFixture {
    UiBenchServices services;
    AppManager manager{services.services};
    TextActionSeqPtr edited;

    OptionsFixture()
    {
        SequenceList workflows;
        for (int i = 0; i < 1000; ++i) {
            auto workflow = std::make_shared<TextActionSeq>(QStringLiteral("Workflow %1").arg(i));
            workflow->setAllowToEdit(true);
            workflow->setDescription(QStringLiteral("Trims the lines and joins runs of spaces."));
            workflows.push_back(workflow);
        }
        edited = workflows[500];
        manager.library().setWorkflowsSeqArray(workflows);
        manager.setSelectedworkflowSeq(edited);
        manager.runs().setInputString(QStringLiteral("Some input\nof two lines"));
    }
    ~OptionsFixture() { manager.runs().waitForRunWorkers(); }
};

// Opening the workflow options sheet: construction, open() and the first layout and paint. Its
// workflow's icon and colour differ from the initial ones, so the opening also writes them back
// (two saves of the 1,000-workflow list and two live runs).
void optionsSheetOpen(benchmark::State& state)
{
    OptionsFixture fixture;
    fixture.edited->setIcon(QStringLiteral("pencil"));
    fixture.edited->setColor(QStringLiteral("red"));
    ShownWindow window;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto* sheet = new WorkflowOptionsView(fixture.manager.screenContext(), fixture.edited,
                                              WorkflowOptionsView::kInitialColor, WorkflowOptionsView::kPlaceholder,
                                              &window);
        sheet->open();
        QApplication::processEvents();
        state.SetIterationTime(elapsedMs(clock) / 1e3);
        delete sheet;
        fixture.manager.runs().waitForRunWorkers();
        QApplication::processEvents();
    }
}

// One keystroke in the sheet's name field with 1,000 workflows: the write, the row announcement,
// the save of the whole list, the start of the live run, and the repaint that follows.
void optionsSheetKeystroke(benchmark::State& state)
{
    OptionsFixture fixture;
    ShownWindow window;
    WorkflowOptionsView sheet(fixture.manager.screenContext(), fixture.edited, WorkflowOptionsView::kInitialColor,
                              WorkflowOptionsView::kPlaceholder, &window);
    sheet.open();
    QApplication::processEvents();
    auto* name = sheet.findChild<QLineEdit*>(QStringLiteral("nameField"));
    name->setFocus();
    int typed = 0;
    for (auto _ : state) {
        const bool erase = ++typed % 2 == 0;
        QKeyEvent press(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key_X, Qt::NoModifier,
                        erase ? QString() : QStringLiteral("x"));
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(name, &press);
        QApplication::processEvents();
        state.SetIterationTime(elapsedMs(clock) / 1e3);
    }
}

// Names in the shape of the platform's catalogue: families of dotted names, 10,000 in all.
QStringList largeCatalogue()
{
    const QStringList families = {QStringLiteral("arrow"), QStringLiteral("square"), QStringLiteral("circle"),
                                  QStringLiteral("person"), QStringLiteral("doc"), QStringLiteral("text"),
                                  QStringLiteral("chart"), QStringLiteral("folder"), QStringLiteral("star"),
                                  QStringLiteral("xmark")};
    QStringList names;
    for (int i = 0; names.size() < 10000; ++i)
        names << QStringLiteral("%1.%2.fill").arg(families[i % families.size()]).arg(i);
    return names;
}

// Opening the paged symbol picker on its first page: the catalogue's sort, 100 cells, the layout
// and the paint. Arg 0: the shipped catalogue; 1: 10,000 names.
void pickerOpen(benchmark::State& state)
{
    const QStringList names = state.range(0) == 0 ? SymbolLoader::loadAllSymbols() : largeCatalogue();
    ShownWindow window;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto* picker = new SymbolsPicker(QStringLiteral("star.fill"), QStringLiteral("Choose Icon"),
                                         QStringLiteral("Search..."), true, SymbolLoader(names), nullptr, &window);
        picker->open();
        QApplication::processEvents();
        state.SetIterationTime(elapsedMs(clock) / 1e3);
        delete picker;
        QApplication::processEvents();
    }
    state.counters["names"] = double(names.size());
}

// One keystroke in the picker's search over 10,000 names that replaces every match: "sq" and "ci"
// in turn (1,000 matches each, every "square" or "circle" name), their cells made, laid out and
// painted.
void pickerSearchKeystroke(benchmark::State& state)
{
    ShownWindow window;
    SymbolsPicker picker(QString(), QStringLiteral("Choose Icon"), QStringLiteral("Search..."), false,
                         SymbolLoader(largeCatalogue()), nullptr, &window);
    picker.open();
    QApplication::processEvents();
    auto* bar = picker.findChild<SFSearchBar*>();
    int typed = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bar->setSearchText(++typed % 2 == 0 ? QStringLiteral("sq") : QStringLiteral("ci"));
        QApplication::processEvents();
        state.SetIterationTime(elapsedMs(clock) / 1e3);
    }
    state.counters["shown"] = double(picker.shownSymbols().size());
}

} // namespace

BENCHMARK(fullScreenOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(optionsSheetOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(optionsSheetKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(pickerOpen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(pickerSearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace quillery::bench
