#include "app/StoredWorkflowList.h"

#include "actions/workflows/TextActionCallWorkflow.h"
#include "app/AppLogging.h"
#include "app/Preferences.h"
#include "app/WorkflowLibrary.h"
#include "app/WorkflowExchange.h"
#include "app/WorkflowListSave.h"
#include "base/Json.h"
#include "engine/RunContext.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/SettingsSuite.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <set>

namespace quillery {

namespace {

// Appends the shipped workflows as the app seeds them: each favourite moves the first workflow
// with its id to the top.
void appendBundledWorkflows(SequenceList& list, const QString& bundledWorkflowsPath)
{
    const std::optional<SequenceList> bundled = readBundledWorkflows(bundledWorkflowsPath);
    if (!bundled)
        return;
    appendMovingFavoritesToFront(list, *bundled);
}

} // namespace

std::optional<SequenceList> readBundledWorkflows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcApp) << "shipped workflows:" << file.errorString();
        return std::nullopt;
    }
    const std::optional<json::Json> root = json::parse(file.readAll());
    const json::Json* entries = root ? workflowArrayMember(*root, "workflows") : nullptr;
    if (!entries)
        return std::nullopt;

    SequenceList workflows;
    for (const json::Json& entry : *entries) {
        TextActionSeqPtr workflow = TextActionSeq::fromDictionary(*json::toValue(entry).asDictionary());
        workflow->setAllowToEdit(true);
        workflows.push_back(std::move(workflow));
    }
    return workflows;
}

StoredWorkflowList readStoredWorkflowList(const SettingsSuite& groupSuite, const QString& bundledWorkflowsPath)
{
    StoredWorkflowList result;
    if (groupSuite.storageState() == SettingsStorageState::Corrupt) {
        result.problem = QStringLiteral("their settings file is not readable");
        return result;
    }
    const QString listKey = WorkflowLibrary::kSavedWorkflowsKey.toString();
    // Changes that earlier windows could not save are taken back as the app's next start does.
    if (const std::vector<Value> kept = groupSuite.keptListChanges(listKey); !kept.empty()) {
        if (const std::optional<SharedValueList> inFile = groupSuite.sharedList(listKey); inFile || !groupSuite.contains(listKey)) {
            for (const TakenBackList::Element& element : takeBackChanges(inFile.value_or(SharedValueList()), kept).list) {
                if (const Dictionary* dictionary = element.entry->value().asDictionary()) {
                    TextActionSeqPtr workflow = TextActionSeq::fromDictionary(*dictionary);
                    workflow->setAllowToEdit(true);
                    result.workflows.push_back(std::move(workflow));
                }
            }
            if (!groupSuite.stringValue(WorkflowLibrary::kVersionKey.toString()))
                appendBundledWorkflows(result.workflows, bundledWorkflowsPath);
            return result;
        }
    }
    bool absent = false;
    // Read in place: a long list is too large to copy. The readers of the workflows' actions
    // touch no settings of the group suite.
    groupSuite.readValue(listKey, [&](const Value* stored) {
        absent = !stored;
        const ValueList* entries = stored ? stored->asList() : nullptr;
        if (!entries) {
            if (stored)
                result.problem = QStringLiteral("the stored list is damaged");
            return;
        }
        result.workflows.reserve(entries->size());
        // Entries that are not dictionaries are skipped, as the app does.
        for (const Value& entry : *entries) {
            if (const Dictionary* dictionary = entry.asDictionary()) {
                TextActionSeqPtr workflow = TextActionSeq::fromDictionary(*dictionary);
                workflow->setAllowToEdit(true);
                result.workflows.push_back(std::move(workflow));
            }
        }
    });
    if (!result.problem.isEmpty())
        return result;
    if (absent || !groupSuite.stringValue(WorkflowLibrary::kVersionKey.toString()))
        appendBundledWorkflows(result.workflows, bundledWorkflowsPath);
    return result;
}

namespace {

// As forEachStoredWorkflow, each workflow handed over with its index among the list's entries;
// those for whose index keepsActions answers true come with their actions.
bool streamStoredWorkflows(const QString& groupSuitePath,
                           const std::function<void(std::size_t index, const TextActionSeqPtr&)>& workflow,
                           const std::function<bool(std::size_t index)>& keepsActions, QString* customCaseWords = nullptr)
{
    const QString listKey = WorkflowLibrary::kSavedWorkflowsKey.toString();
    // A workflow of a million actions would otherwise take many times the file's size.
    const QString actionsKey = QStringLiteral("Actions");
    std::size_t index = 0;
    const std::optional<Dictionary> values = PlistSettingsSuite::readWithStreamedList(
        groupSuitePath, listKey,
        [&](Value&& entry) {
            const std::size_t at = index++;
            if (const Dictionary* dictionary = entry.asDictionary()) {
                const TextActionSeqPtr read = TextActionSeq::fromDictionary(*dictionary);
                read->setAllowToEdit(true);
                workflow(at, read);
            }
        },
        actionsKey, keepsActions);
    // Without the version entry, or without a saved list, the shipped workflows join the list and
    // its favourites move to the top: only the full reading gives that order.
    if (!values || !stringValue(*values, WorkflowLibrary::kVersionKey.toString()))
        return false;
    const auto saved = values->find(listKey);
    if (saved == values->end() || !saved->second.isList())
        return false;
    if (customCaseWords)
        *customCaseWords = stringValue(*values, Preferences::kCustomCaseWordsKey.toString()).value_or(defaultCustomCaseWords());
    return true;
}

} // namespace

bool forEachStoredWorkflow(const QString& groupSuitePath, const std::function<void(const TextActionSeq&)>& workflow)
{
    return streamStoredWorkflows(
        groupSuitePath, [&](std::size_t, const TextActionSeqPtr& read) { workflow(*read); }, {});
}

std::optional<StoredWorkflowsForRun> readStoredWorkflowsForRun(const QString& groupSuitePath, const QString& idOrName)
{
    // First the ids and names alone; each entry that is no workflow keeps its place empty.
    std::vector<std::optional<QString>> ids;
    std::vector<std::size_t> byName;
    StoredWorkflowsForRun result;
    const bool listed = streamStoredWorkflows(
        groupSuitePath,
        [&](std::size_t index, const TextActionSeqPtr& workflow) {
            ids.resize(index + 1);
            ids[index] = workflow->id();
            if (workflow->name() == idOrName)
                byName.push_back(index);
        },
        {}, &result.customCaseWords);
    if (!listed)
        return std::nullopt;
    const auto firstWithId = [&](const QString& id) -> std::optional<std::size_t> {
        const auto found = std::find(ids.begin(), ids.end(), std::optional<QString>(id));
        return found == ids.end() ? std::nullopt : std::optional<std::size_t>(std::size_t(found - ids.begin()));
    };
    std::optional<std::size_t> chosen = firstWithId(idOrName);
    // Another workflow's name makes an id as ambiguous as a name several workflows share.
    std::erase_if(byName, [&](std::size_t index) { return chosen && ids[index] == idOrName; });
    if (chosen && !byName.empty()) {
        result.idNamedToo = true;
        result.namedAlike << idOrName;
    }
    if (result.idNamedToo || (!chosen && byName.size() > 1)) {
        for (const std::size_t index : byName)
            result.namedAlike << *ids[index];
        return result;
    }
    if (!chosen && !byName.empty())
        chosen = byName.front();
    if (!chosen)
        return result;
    result.runId = *ids[*chosen];

    // Then the workflows the run reaches, with their actions, a reading for each round of calls.
    std::map<std::size_t, TextActionSeqPtr> built;
    std::set<std::size_t> wanted{*firstWithId(*result.runId)};
    while (!wanted.empty()) {
        std::vector<TextActionSeqPtr> read;
        const bool readable = streamStoredWorkflows(
            groupSuitePath,
            [&](std::size_t index, const TextActionSeqPtr& workflow) {
                if (wanted.contains(index)) {
                    built.emplace(index, workflow);
                    read.push_back(workflow);
                }
            },
            [&](std::size_t index) { return wanted.contains(index); });
        if (!readable)
            return std::nullopt;
        wanted.clear();
        for (const TextActionSeqPtr& workflow : read) {
            for (const TextActionPtr& action : workflow->actionsArray()) {
                const auto* call = dynamic_cast<const TextActionCallWorkflow*>(action.get());
                const std::optional<std::size_t> called = call ? firstWithId(call->options().workflowID) : std::nullopt;
                if (called && !built.contains(*called))
                    wanted.insert(*called);
            }
        }
    }
    for (auto& [index, workflow] : built)
        result.workflows.push_back(std::move(workflow));
    return result;
}

} // namespace quillery
