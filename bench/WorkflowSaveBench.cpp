// Saving the workflow list of 10,000 workflows of about 3 KB each into the app-group settings
// file: the main thread's share of a save after one workflow was edited (building the list and
// handing it to the suite, then the suite's scheduled save), and one whole save of the file (what
// the save does wherever it runs: reading the file where another writer changed it, merging,
// writing it), also of files near the size limit (workflows of about 25 KB: a long description, or
// 68 actions). Also loading the list
// (with the measuring of the room it leaves as this version writes it), and a key typed into the
// description of one of the workflows, 1 Mi long, checked against that room before it is taken.
// And a start on a file whose notes of workflows kept apart were written by hand, many of them, and
// the import of an exchange file of many workflows.

#include "app/AppManager.h"
#include "app/WorkflowEditing.h"
#include "app/WorkflowExchange.h"
#include "app/WorkflowListSave.h"
#include "engine/TextActionSeq.h"
#include "platform/PlistSettingsSuite.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

constexpr int kWorkflows = 10000;

class NoSecrets final : public SecretStore {
public:
    std::optional<QString> secret(const QString&) const override { return std::nullopt; }
    void setSecret(const QString&, const QString&) override {}
    void removeSecret(const QString&) override {}
};

// A workflow of Replace Text actions (six unless given) with texts of their own, as the app stores
// it; a description of descriptionLength characters, when given.
Dictionary storedWorkflow(int index, int descriptionLength, int actionCount)
{
    QString description = QStringLiteral("Workflow number %1").arg(index);
    if (descriptionLength > description.size())
        description.append(QString(descriptionLength - description.size(), u'd'));
    ValueList actions;
    for (int a = 0; a < actionCount; ++a)
        actions.emplace_back(Dictionary{{QStringLiteral("Id"), QStringLiteral("A%1-%2").arg(index).arg(a)},
                                        {QStringLiteral("Name"), QStringLiteral("Replace Text")},
                                        {QStringLiteral("Type"), 1},
                                        {QStringLiteral("find"), QStringLiteral("word %1").arg(a * 7)},
                                        {QStringLiteral("replace"), QStringLiteral("other %1").arg(index)}});
    const Dictionary stored{{QStringLiteral("Id"), QStringLiteral("W%1").arg(index)},
                            {QStringLiteral("Name"), QStringLiteral("Workflow %1").arg(index)},
                            {QStringLiteral("Description"), description},
                            {QStringLiteral("Icon"), QStringLiteral("flowchart")},
                            {QStringLiteral("Actions"), std::move(actions)}};
    return TextActionSeq::fromDictionary(stored)->toDictionary(true);
}

// The app over a settings file that holds the list, its saves scheduled on a virtual clock.
struct SavingApp {
    QTemporaryDir config;
    ManualScheduler scheduler;
    std::shared_ptr<PlistSettingsSuite> group;
    std::unique_ptr<AppManager> manager;

    // The file holds workflowCount workflows and noteCount notes of workflows kept apart.
    explicit SavingApp(bool load = true, int descriptionLength = 0, int actionCount = 6, int workflowCount = kWorkflows,
                       int noteCount = 0)
        : workflows(workflowCount)
    {
        static int argc = 1;
        static char name[] = "quillery_bench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        const QString path = config.filePath(QStringLiteral("group.plist"));
        {
            PlistSettingsSuite seed(path, {});
            ValueList list;
            for (int i = 0; i < workflows; ++i)
                list.emplace_back(storedWorkflow(i, descriptionLength, actionCount));
            seed.setValue(WorkflowLibrary::kSavedWorkflowsKey.toString(), std::move(list));
            seed.setValue(WorkflowLibrary::kVersionKey.toString(), QStringLiteral("1.0(1)"));
            std::vector<WorkflowKeptApart> keptApart;
            for (int i = 0; i < noteCount; ++i)
                keptApart.push_back({WorkflowKeptApart::Kind::changedInBoth, QStringLiteral("Workflow %1").arg(i),
                                     QStringLiteral("Workflow %1 copy").arg(i)});
            if (noteCount > 0)
                seed.setValue(kKeptApartNotesKey.toString(), keptApartNotes(keptApart));
            if (!seed.flush())
                qFatal("The benchmark's settings file could not be written");
        }
        group = std::make_shared<PlistSettingsSuite>(path, PlistSettingsSuite::Options{.scheduler = &scheduler});
        AppServices services;
        services.standardSuite = std::make_shared<MemorySettingsSuite>();
        services.groupSuite = group;
        services.secretStore = std::make_shared<NoSecrets>();
        services.scheduler = std::make_shared<ManualScheduler>();
        services.bundledWorkflowsPath = QStringLiteral("/nonexistent");
        manager = std::make_unique<AppManager>(std::move(services));
        if (load)
            this->load();
    }

    void load()
    {
        manager->loadWorkflowsFromUserDefaults();
        if (manager->library().workflowsSeqArray().size() != std::size_t(workflows))
            qFatal("The benchmark's workflows were not loaded");
    }

    const int workflows;
};

// One workflow renamed, as the rename command does, and its save: the list handed to the suite at
// once and the suite's save a second later, each on the main thread. The longer of the two is the
// longest the window waits; a save that runs elsewhere is waited for outside the timing.
void BM_WorkflowListSaveAfterOneEdit(benchmark::State& state)
{
    SavingApp app;
    WorkflowLibrary& library = app.manager->library();
    const TextActionSeqPtr edited = library.workflowsSeqArray()[kWorkflows / 2];
    int edit = 0;
    double longestMs = 0;
    double handOverMs = 0;
    double scheduledMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        library.editWorkflow(edited, [&](TextActionSeq& workflow) { workflow.setName(QStringLiteral("renamed %1").arg(++edit)); });
        const double handOver = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        app.scheduler.advance(PlistSettingsSuite::kDefaultSaveDelay);
        const double scheduled = double(timer.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (!app.group->flush())
            state.SkipWithError("the list was not saved");
        state.ResumeTiming();
        handOverMs = std::max(handOverMs, handOver);
        scheduledMs = std::max(scheduledMs, scheduled);
        longestMs = std::max({longestMs, handOver, scheduled});
    }
    state.counters["hand_over_ms"] = handOverMs;
    state.counters["scheduled_save_ms"] = scheduledMs;
    state.counters["longest_slice_ms"] = longestMs;
}
BENCHMARK(BM_WorkflowListSaveAfterOneEdit)->Unit(benchmark::kMillisecond)->Iterations(5);

// One whole save of the file after one workflow changed: the time from the change to the file
// written, wherever the save runs. The arguments: the length of each workflow's description (0: a
// short one) and its number of actions; 0 and 6 make a file of 28 MB, 23,000 and 6 or 0 and 68 one
// of about 255 MB, near the limit of 256 MiB.
void BM_WorkflowListOneSave(benchmark::State& state)
{
    SavingApp app(true, int(state.range(0)), int(state.range(1)));
    WorkflowLibrary& library = app.manager->library();
    const TextActionSeqPtr edited = library.workflowsSeqArray()[kWorkflows / 2];
    int edit = 0;
    for (auto _ : state) {
        library.editWorkflow(edited, [&](TextActionSeq& workflow) { workflow.setName(QStringLiteral("renamed %1").arg(++edit)); });
        if (!app.group->flush())
            state.SkipWithError("the list was not saved");
    }
    state.counters["file_MB"] = double(QFileInfo(app.group->filePath()).size()) / 1e6;
}
BENCHMARK(BM_WorkflowListOneSave)->Args({0, 6})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WorkflowListOneSave)->Args({23000, 6})->Args({0, 68})->Unit(benchmark::kMillisecond)->Iterations(3);

// Loading the saved list at start, the room it leaves measured.
void BM_WorkflowListLoad(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        SavingApp app(false);
        state.ResumeTiming();
        app.load();
    }
}
BENCHMARK(BM_WorkflowListLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// A start on a file of 10 workflows and 10,000 or 100,000 notes of workflows kept apart (2.7 or
// 27 MB) as another program, or a hand, wrote them: the main thread's loading of the list, which
// reads the notes. Also the opening of the suite, which reads the file, and the first save, which
// takes the notes of one alert out of it on the suite's own thread.
void BM_WorkflowListLoadWithKeptApartNotes(benchmark::State& state)
{
    double openMs = 0;
    double firstSaveMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SavingApp app(false, 0, 6, 10, int(state.range(0)));
        QElapsedTimer timer;
        timer.start();
        PlistSettingsSuite(app.group->filePath(), {.readOnly = true});
        openMs = std::max(openMs, double(timer.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
        app.load();
        state.PauseTiming();
        timer.restart();
        if (!app.group->flush())
            state.SkipWithError("the notes' removal was not saved");
        firstSaveMs = std::max(firstSaveMs, double(timer.nsecsElapsed()) / 1e6);
        state.ResumeTiming();
    }
    state.counters["suite_open_ms"] = openMs;
    state.counters["first_save_ms"] = firstSaveMs;
}
BENCHMARK(BM_WorkflowListLoadWithKeptApartNotes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One key typed at the end of a workflow's 1 Mi description, as the description box hands it over:
// measured against the room left, written, and the list handed to the suite.
void BM_WorkflowDescriptionKey(benchmark::State& state)
{
    SavingApp app;
    WorkflowEditing& editing = app.manager->editing();
    const TextActionSeqPtr edited = app.manager->library().workflowsSeqArray()[kWorkflows / 2];
    QString description(1024 * 1024, u'd');
    editing.setDescription(edited, description);
    for (auto _ : state) {
        description.append(u'k');
        if (!editing.setDescription(edited, description))
            state.SkipWithError("the key was refused");
    }
}
BENCHMARK(BM_WorkflowDescriptionKey)->Unit(benchmark::kMillisecond)->Iterations(50);

// Importing an exchange file of 10,000 or 100,000 workflows of one action into a list of 10, every
// one of them a favourite (each goes to the top) or none: the main thread's share, from the file's
// text to the list announced and handed to the suite.
void BM_WorkflowImport(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool favourites = state.range(1) != 0;
    ValueList exported;
    for (int i = 0; i < count; ++i) {
        Dictionary workflow = storedWorkflow(i, 0, 1);
        workflow.insert_or_assign(QStringLiteral("isFavorite"), favourites);
        exported.emplace_back(std::move(workflow));
    }
    const QString file = QString::fromUtf8(*writeWorkflowFile(exported));
    std::unique_ptr<SavingApp> app;
    for (auto _ : state) {
        state.PauseTiming();
        // The last list goes untimed.
        app = std::make_unique<SavingApp>(true, 0, 6, 10);
        state.ResumeTiming();
        app->manager->library().importWorkflows(file, false);
        if (app->manager->library().workflowsSeqArray().size() != std::size_t(count + 10)) {
            state.SkipWithError("the workflows were not imported");
            break;
        }
    }
    state.counters["file_MB"] = double(file.toUtf8().size()) / 1e6;
}
BENCHMARK(BM_WorkflowImport)->Args({10000, 0})->Args({10000, 1})->Args({100000, 0})->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
