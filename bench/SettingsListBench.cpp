// Listing the user's workflows from a large app-group settings file, as `quillery list` does, and
// each stage of it on its own: reading the property list into stored values (the fast reader; or
// libplist and the conversion of its tree, the general path), and reading the workflows from those
// values (the workflow reader). The file holds workflows of the app's own shape with one Replace
// Text action each; 135,619 of them make a file of about 140 MB.
//
// With QUILLERY_SETTINGS_LIST_FILE set, the largest file is written to that path and kept, for
// timing `quillery list` as a whole process on it.

#include "app/StoredWorkflowList.h"
#include "app/WorkflowLibrary.h"
#include "engine/ActionFactory.h"
#include "engine/TextActionSeq.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/XmlPlistReader.h"
#include "platform/plist/StoredSize.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>

using namespace quillery;

namespace {

constexpr int kLargeList = 135619;

const QString kSavedWorkflowsKey = WorkflowLibrary::kSavedWorkflowsKey.toString();

// The saved list of n workflows: each a copy of one made by the app, under its own id and name.
ValueList savedList(int n)
{
    TextActionSeq workflow(QStringLiteral("template"));
    workflow.setDescription(QStringLiteral("Replaces the separators"));
    workflow.setActionsArray({makeAction(TextActionType::replaceString)});
    const Dictionary shape = workflow.toDictionary(true);
    ValueList list;
    list.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        Dictionary entry = shape;
        entry.insert_or_assign(QStringLiteral("Id"), QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QChar(u'0')));
        entry.insert_or_assign(QStringLiteral("Name"), QStringLiteral("Workflow %1").arg(i));
        entry.insert_or_assign(QStringLiteral("isFavorite"), i % 50 == 0);
        list.emplace_back(std::move(entry));
    }
    return list;
}

// A settings file of n workflows written by the settings suite, made once per size.
QString settingsFile(int n)
{
    static QTemporaryDir folder;
    static std::map<int, QString> made;
    if (const auto found = made.find(n); found != made.end())
        return found->second;
    const QString kept = n == kLargeList ? qEnvironmentVariable("QUILLERY_SETTINGS_LIST_FILE") : QString();
    const QString path = kept.isEmpty() ? folder.filePath(QStringLiteral("group-%1.plist").arg(n)) : kept;
    {
        PlistSettingsSuite suite(path, {});
        suite.setValue(kSavedWorkflowsKey, savedList(n));
        suite.setValue(WorkflowLibrary::kVersionKey.toString(), QStringLiteral("2.1(45)"));
        if (!suite.flush())
            qFatal("The benchmark's settings file could not be written");
    }
    made.emplace(n, path);
    return path;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The benchmark's settings file could not be read");
    return file.readAll();
}

void reportFile(benchmark::State& state, qint64 bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["fileMB"] = double(bytes) / 1e6;
}

// The fast reader alone: the bytes of the file to stored values.
void BM_SettingsListFastReader(benchmark::State& state)
{
    const QByteArray bytes = fileBytes(settingsFile(int(state.range(0))));
    for (auto _ : state) {
        const std::optional<Dictionary> values = XmlPlistReader().readDictionary(bytes);
        if (!values)
            state.SkipWithError("the fast reader does not take the file");
        benchmark::DoNotOptimize(values);
    }
    reportFile(state, bytes.size());
}

// The general path: libplist, the nesting check and the conversion of its tree to stored values.
void BM_SettingsListLibraryPath(benchmark::State& state)
{
    const QByteArray bytes = fileBytes(settingsFile(int(state.range(0))));
    for (auto _ : state) {
        const std::optional<Value> values = plistValueThroughLibrary(bytes);
        if (!values)
            state.SkipWithError("not a property list");
        benchmark::DoNotOptimize(values);
    }
    reportFile(state, bytes.size());
}

// libplist alone: the bytes of the file to its tree.
void BM_SettingsListLibplist(benchmark::State& state)
{
    const QByteArray bytes = fileBytes(settingsFile(int(state.range(0))));
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
        if (!root)
            state.SkipWithError("not a property list");
        plist_free(root);
    }
    reportFile(state, bytes.size());
}

// Opening the suite: reading the file and the fast reader; read-only (second argument 0), or as
// the app opens it (1), which also measures what a save of the values would write.
void BM_SettingsListOpenSuite(benchmark::State& state)
{
    const QString path = settingsFile(int(state.range(0)));
    for (auto _ : state) {
        const PlistSettingsSuite suite(path, {.readOnly = state.range(1) == 0});
        benchmark::DoNotOptimize(suite.contains(kSavedWorkflowsKey));
    }
    reportFile(state, QFile(path).size());
}

// What a save of the list would write, as the room of imports, pulls and the app's start is
// measured, on stored values already in memory.
void BM_SettingsListStoredSize(benchmark::State& state)
{
    const Value list(savedList(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(storedSizeOf(list, 1));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The workflow reader alone, on stored values already in memory.
void BM_SettingsListWorkflowReader(benchmark::State& state)
{
    const int n = int(state.range(0));
    MemorySettingsSuite suite({{kSavedWorkflowsKey, savedList(n)}, {WorkflowLibrary::kVersionKey.toString(), QStringLiteral("2.1(45)")}});
    for (auto _ : state) {
        const StoredWorkflowList stored = readStoredWorkflowList(suite, QString());
        if (stored.workflows.size() != std::size_t(n))
            state.SkipWithError("workflows were lost");
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void addLine(QByteArray& lines, const TextActionSeq& workflow)
{
    lines += workflow.id().toUtf8() + '\t' + workflow.name().toUtf8() + '\n';
}

// All of `quillery list`: the workflows read one at a time as the file is read, and the lines.
void BM_SettingsListStreamed(benchmark::State& state)
{
    const QString path = settingsFile(int(state.range(0)));
    for (auto _ : state) {
        QByteArray lines;
        if (!forEachStoredWorkflow(path, [&](const TextActionSeq& workflow) { addLine(lines, workflow); }))
            state.SkipWithError("the list was not streamed");
        benchmark::DoNotOptimize(lines.size());
    }
    reportFile(state, QFile(path).size());
}

// The full reading that `quillery run` does: the suite, the workflow reader and the lines.
void BM_SettingsListWhole(benchmark::State& state)
{
    const QString path = settingsFile(int(state.range(0)));
    for (auto _ : state) {
        const PlistSettingsSuite suite(path, {.readOnly = true});
        const StoredWorkflowList stored = readStoredWorkflowList(suite, QString());
        QByteArray lines;
        for (const TextActionSeqPtr& workflow : stored.workflows)
            addLine(lines, *workflow);
        benchmark::DoNotOptimize(lines.size());
    }
    reportFile(state, QFile(path).size());
}

} // namespace

BENCHMARK(BM_SettingsListFastReader)->Arg(kLargeList / 10)->Arg(kLargeList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsListLibraryPath)->Arg(kLargeList / 10)->Arg(kLargeList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsListLibplist)->Arg(kLargeList / 10)->Arg(kLargeList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsListOpenSuite)->ArgsProduct({{kLargeList / 10, kLargeList}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsListStoredSize)->Arg(kLargeList / 10)->Arg(kLargeList)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsListWorkflowReader)->Arg(kLargeList / 10)->Arg(kLargeList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsListStreamed)->Arg(kLargeList / 10)->Arg(kLargeList)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsListWhole)->Arg(kLargeList / 10)->Arg(kLargeList)->Iterations(1)->Unit(benchmark::kMillisecond);
