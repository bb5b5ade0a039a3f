#include "UiBenchServices.h"

#include "app/AppManager.h"
#include "app/RunController.h"
#include "app/WorkflowLibrary.h"
#include "engine/ActionFactory.h"
#include "engine/TextActionSeq.h"
#include "ui/main/InputResultView.h"
#include "ui/panels/OptionsPanelFactory.h"
#include "actions/characters/TextActionConvertCase.h"
#include "ui/panels/characters/ConvertActionPanelView.h"
#include "ui/panels/characters/CustomWordsListSheetView.h"
#include "ui/panels/dates/DateConverterHelpSheetView.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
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
    TextActionType::encodeDecode,  TextActionType::encryption,       TextActionType::useWorkflow,
    TextActionType::chatGPT,       TextActionType::generateImage,    TextActionType::textToSpeech,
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
    const auto buildAndShow = [&] {
        auto window = std::make_unique<QWidget>();
        window->resize(300, 400);
        auto* column = new QVBoxLayout(window.get());
        column->addWidget(createOptionsPanel(*action, manager.screenContext(), window.get()));
        window->show();
        QApplication::processEvents();
        return window;
    };
    // The process's first window loads fonts and the style once; that is no panel's cost.
    buildAndShow();
    double longestCpu = 0;
    for (auto _ : state) {
        Slice slice;
        const auto window = buildAndShow();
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

// Opening Style Text's picker until its list is shown and the event loop idle. The entries are
// mathematical and enclosed letters, so the process's first opening looks for fallback fonts for
// them: that one is reported apart (first_open_ms, valid when this benchmark runs alone); the
// iterations are the later openings. The budget is a frame, 16 ms.
void stylePickerOpen(benchmark::State& state)
{
    UiBenchServices services;
    AppManager manager(services.services);
    const TextActionPtr action = makeAction(TextActionType::specialTransformations);
    QWidget window;
    window.resize(300, 400);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(createOptionsPanel(*action, manager.screenContext(), &window));
    window.show();
    QApplication::processEvents();
    auto* picker = window.findChild<QComboBox*>(QStringLiteral("TransformationType"));
    double longestCpu = 0;
    const auto open = [&] {
        Slice slice;
        picker->showPopup();
        QApplication::processEvents();
        longestCpu = std::max(longestCpu, slice.cpuMs());
        const double wall = slice.wallMs();
        picker->hidePopup();
        QApplication::processEvents();
        return wall;
    };
    state.counters["first_open_ms"] = open();
    longestCpu = 0;
    for (auto _ : state)
        state.SetIterationTime(open() / 1e3);
    state.counters["longest_cpu_ms"] = longestCpu;
}

constexpr qsizetype kInputUnits = 1024 * 1024;
constexpr int kSavedWorkflows = 500;

// A 1 MiB input on the main screen, its first run finished.
void setLargeInput(UiBenchServices& services, AppManager& manager)
{
    QString input;
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, colour and flavour.\n");
    while (input.size() + line.size() <= kInputUnits)
        input += line;
    manager.runs().setInputString(input);
    services.scheduler->advance(RunController::kInputDebounce);
    manager.runs().waitForRunWorkers();
    QApplication::processEvents();
}

// The action's panel alone in the window, shown and settled.
void showPanel(QWidget& window, TextAction& action, AppManager& manager)
{
    auto* column = new QVBoxLayout(&window);
    column->addWidget(createOptionsPanel(action, manager.screenContext(), &window));
    window.show();
    QApplication::processEvents();
}

// A letter, or a backspace, pressed and released in the field.
void sendKey(QWidget* field, bool erase, Qt::Key letterKey, QChar letter)
{
    const Qt::Key code = erase ? Qt::Key_Backspace : letterKey;
    const QString text = erase ? QString() : QString(letter);
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
}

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
    setLargeInput(services, manager);

    QWidget window;
    showPanel(window, *workflows.front()->actionsArray().front(), manager);
    auto* find = window.findChild<QLineEdit*>(QStringLiteral("ReplaceString"));
    find->setFocus();
    // The first key of the process sets up the input handling once; that is no keystroke's cost.
    sendKey(find, false, Qt::Key_O, u'o');
    sendKey(find, true, Qt::Key_O, u'o');
    manager.runs().waitForRunWorkers();
    QApplication::processEvents();

    double longestKey = 0;
    double longestKeyCpu = 0;
    double longestArrival = 0;
    double totalKey = 0;
    double totalSave = 0;
    int key = 0;
    for (auto _ : state) {
        Slice keySlice;
        // Back to an empty field every few keys, so the find text stays short and mostly matches.
        sendKey(find, ++key % 4 == 0, Qt::Key_O, u'o');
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

// One keystroke in the prompt of AI Conversion, the active workflow's action, with a 1 MiB input
// and 500 saved workflows: the write, marking and the save of the whole list (the live run skips
// a sequence with an AI action). The budget is a frame, 16 ms.
void promptKeystroke(benchmark::State& state)
{
    UiBenchServices services;
    AppManager manager(services.services);
    SequenceList workflows = savedWorkflows();
    auto aiWorkflow = std::make_shared<TextActionSeq>(QStringLiteral("Rewrite"));
    aiWorkflow->setActionsArray({makeAction(TextActionType::chatGPT)});
    workflows.insert(workflows.begin(), aiWorkflow);
    manager.library().setWorkflowsSeqArray(workflows);
    manager.setSelectedworkflowSeq(aiWorkflow);
    setLargeInput(services, manager);

    QWidget window;
    window.resize(400, 400);
    showPanel(window, *aiWorkflow->actionsArray().front(), manager);
    auto* prompt = window.findChild<QPlainTextEdit*>(QStringLiteral("Prompt"));
    prompt->setFocus();

    double longest = 0;
    double longestCpu = 0;
    int key = 0;
    for (auto _ : state) {
        Slice slice;
        sendKey(prompt, ++key % 8 == 0, Qt::Key_A, u'a');
        QApplication::processEvents();
        longest = std::max(longest, slice.wallMs());
        longestCpu = std::max(longestCpu, slice.cpuMs());
        state.SetIterationTime(slice.wallMs() / 1e3);
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
}

// The Call Workflow picker's entries made again over 1,000 workflows, as after a workflow is
// added, moved or deleted: the filter, the sort by lower-cased name and the picker's model. The
// budget is a frame, 16 ms.
void callPickerRebuild(benchmark::State& state)
{
    constexpr int kWorkflows = 1000;
    UiBenchServices services;
    AppManager manager(services.services);
    SequenceList workflows;
    for (int index = 0; index < kWorkflows; ++index) {
        // Names in no particular order, with letter case and accents mixed.
        const int scrambled = (index * 7919) % kWorkflows;
        workflows.push_back(std::make_shared<TextActionSeq>(
            QStringLiteral("%1 Workflow %2").arg(index % 3 == 0 ? QStringLiteral("Élan") : QStringLiteral("notes")).arg(scrambled)));
    }
    auto caller = std::make_shared<TextActionSeq>(QStringLiteral("Caller"));
    caller->setActionsArray({makeAction(TextActionType::useWorkflow)});
    workflows.push_back(caller);
    manager.library().setWorkflowsSeqArray(workflows);
    manager.setSelectedworkflowSeq(caller);

    QWidget window;
    showPanel(window, *caller->actionsArray().front(), manager);

    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        std::rotate(workflows.begin(), workflows.begin() + 1, workflows.end());
        Slice slice;
        manager.library().setWorkflowsSeqArray(workflows);
        QApplication::processEvents();
        longest = std::max(longest, slice.wallMs());
        longestCpu = std::max(longestCpu, slice.cpuMs());
        state.SetIterationTime(slice.wallMs() / 1e3);
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
}

// Comma-separated words of about that many UTF-16 units, on one line as users keep the list.
QString wordList(qsizetype units)
{
    QString list;
    for (int index = 0; list.size() < units; ++index)
        list += QStringLiteral("Word%1, ").arg(index);
    return list;
}

// The app's state with sync writing as the program's does: the key-value cache in a config folder
// and a sync folder set, so a word-list write pays for its files.
struct SyncedWordList {
    explicit SyncedWordList(qsizetype units)
    {
        services.services.sync.configFolder = config.path();
        services.services.standardSuite->setValue(SyncSession::kFolderPathKey.toString(), folder.path());
        manager = std::make_unique<AppManager>(services.services);
        manager->syncSession().start();
        manager->preferences().setCustomCaseWordsList(wordList(units));
        manager->setICloud_CustomCaseWords_List(wordList(units));
        settle();
        action = makeAction(TextActionType::convertCase);
        static_cast<TextActionConvertCase&>(*action).updateOptions(
            [](auto& options) { options.caseType = ConvertCaseType::titleCase; });
        window.resize(400, 600);
        showPanel(window, *action, *manager);
        panel = window.findChild<ConvertActionPanelView*>();
    }

    // What the main thread had queued, the cloud key's announcements among it.
    void settle()
    {
        services.scheduler->advance(std::chrono::milliseconds(0));
        QApplication::processEvents();
    }

    UiBenchServices services;
    QTemporaryDir config;
    QTemporaryDir folder;
    std::unique_ptr<AppManager> manager;
    TextActionPtr action;
    QWidget window;
    ConvertActionPanelView* panel = nullptr;
};

// A click on Convert Case's word-list button until the sheet is shown (the copies reconciled, the
// list in the editor) and the event loop idle, with a list of range(0) units. The budget is a
// frame, 16 ms.
void wordListSheetOpen(benchmark::State& state)
{
    SyncedWordList fixture(state.range(0));
    auto* button = fixture.window.findChild<QToolButton*>(QStringLiteral("CapitalizationDictionary"));
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        Slice slice;
        button->click();
        QApplication::processEvents();
        longest = std::max(longest, slice.wallMs());
        longestCpu = std::max(longestCpu, slice.cpuMs());
        state.SetIterationTime(slice.wallMs() / 1e3);
        state.PauseTiming();
        fixture.panel->sheet()->reject();
        fixture.settle();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    state.counters["longest_cpu_ms"] = longestCpu;
}

// One keystroke at the end of a word list of range(0) units in the open sheet: the key's slice
// (the cloud copy written with its files) and the later slice that copies it into the local list.
// The budget for each is a frame, 16 ms.
void wordListKeystroke(benchmark::State& state)
{
    SyncedWordList fixture(state.range(0));
    fixture.panel->setShowingSheet(true);
    fixture.settle();
    auto* editor = fixture.panel->sheet()->findChild<QPlainTextEdit*>(QStringLiteral("wordsEditor"));
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    double longestKey = 0;
    double longestKeyCpu = 0;
    double longestMirror = 0;
    int key = 0;
    for (auto _ : state) {
        Slice keySlice;
        sendKey(editor, ++key % 2 == 0, Qt::Key_A, u'a');
        QApplication::processEvents();
        const double keyMs = keySlice.wallMs();
        longestKeyCpu = std::max(longestKeyCpu, keySlice.cpuMs());
        Slice mirror;
        fixture.settle();
        const double mirrorMs = mirror.wallMs();
        longestKey = std::max(longestKey, keyMs);
        longestMirror = std::max(longestMirror, mirrorMs);
        state.SetIterationTime(std::max(keyMs, mirrorMs) / 1e3);
    }
    state.counters["key_ms"] = longestKey;
    state.counters["key_cpu_ms"] = longestKeyCpu;
    state.counters["mirror_ms"] = longestMirror;
}

} // namespace

BENCHMARK(panelBuildAndShow)->DenseRange(0, std::size(kPanelKinds) - 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(dateSymbolsPopUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(stylePickerOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(findKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(promptKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(callPickerRebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(wordListSheetOpen)->Arg(0)->Arg(100 * 1024)->Arg(1024 * 1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(wordListKeystroke)->Arg(100 * 1024)->Arg(1024 * 1024)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace quillery::bench
