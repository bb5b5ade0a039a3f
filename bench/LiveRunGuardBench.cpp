// The check behind every live run (each keystroke): whether the active workflow reaches an AI step
// through its Call Workflow steps. The library holds 5,000 workflows; the active one starts a chain
// of 1 or 100 Call Workflow steps whose last workflow holds the AI step, so the live run is refused
// only after the whole chain was looked into. The chain sits at the end of the list, where
// a lookup by id finds it last.

#include "actions/workflows/TextActionCallWorkflow.h"
#include "app/AppManager.h"
#include "engine/ActionFactory.h"
#include "platform/Scheduler.h"
#include "platform/SettingsSuite.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace quillery;

namespace {

class NoSecretStore final : public SecretStore {
public:
    std::optional<QString> secret(const QString&) const override { return std::nullopt; }
    void setSecret(const QString&, const QString&) override {}
    void removeSecret(const QString&) override {}
};

TextActionSeqPtr workflowWithId(const QString& id, ActionList actions)
{
    auto workflow = std::make_shared<TextActionSeq>(id);
    workflow->setId(id);
    workflow->setActionsArray(std::move(actions));
    return workflow;
}

TextActionPtr callOf(const QString& id)
{
    auto call = std::make_shared<TextActionCallWorkflow>();
    call->updateOptions([&](TextActionCallWorkflowOptions& options) { options.workflowID = id; });
    return call;
}

void BM_LiveRunRefusalThroughCallChain(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "quillery_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);

    const int workflowCount = int(state.range(0));
    const int depth = int(state.range(1)) + 1; // workflows in the chain
    SequenceList workflows;
    for (int i = 0; i < workflowCount - depth; ++i)
        workflows.push_back(workflowWithId(QStringLiteral("filler-%1").arg(i), {makeAction(TextActionType::replaceString)}));
    for (int i = 0; i < depth; ++i) {
        const bool last = i + 1 == depth;
        workflows.push_back(workflowWithId(QStringLiteral("chain-%1").arg(i),
                                           {makeAction(TextActionType::convertCase),
                                            last ? makeAction(TextActionType::chatGPT) : callOf(QStringLiteral("chain-%1").arg(i + 1))}));
    }

    AppServices services;
    services.standardSuite = std::make_shared<MemorySettingsSuite>();
    services.groupSuite = std::make_shared<MemorySettingsSuite>();
    services.secretStore = std::make_shared<NoSecretStore>();
    services.scheduler = std::make_shared<ManualScheduler>();
    AppManager manager(services);
    manager.library().setWorkflowsSeqArray(workflows);
    manager.setSelectedworkflowSeq(workflows[std::size_t(workflowCount - depth)]);

    for (auto _ : state) {
        manager.runs().updateResults(true);
        if (manager.runs().loadingResults())
            state.SkipWithError("a live run started");
    }
}
BENCHMARK(BM_LiveRunRefusalThroughCallChain)
    ->Args({5000, 1})
    ->Args({5000, 100})
    ->Unit(benchmark::kMicrosecond);

} // namespace
