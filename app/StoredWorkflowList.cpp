#include "app/StoredWorkflowList.h"

#include "app/AppLogging.h"
#include "app/WorkflowLibrary.h"
#include "app/WorkflowExchange.h"
#include "base/Json.h"
#include "platform/PlistSettingsSuite.h"
#include "platform/SettingsSuite.h"

#include <QFile>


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
    const std::optional<json::Json> entries = root ? workflowArrayMember(*root, "workflows") : std::nullopt;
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
    bool absent = false;
    // Read in place: a long list is too large to copy. The readers of the workflows' actions
    // touch no settings of the group suite.
    groupSuite.readValue(WorkflowLibrary::kSavedWorkflowsKey.toString(), [&](const Value* stored) {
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

bool forEachStoredWorkflow(const QString& groupSuitePath, const std::function<void(const TextActionSeq&)>& workflow)
{
    const QString listKey = WorkflowLibrary::kSavedWorkflowsKey.toString();
    // A workflow of a million actions would otherwise take many times the file's size.
    const QString actionsKey = QStringLiteral("Actions");
    const std::optional<Dictionary> values = PlistSettingsSuite::readWithStreamedList(
        groupSuitePath, listKey,
        [&](Value&& entry) {
            if (const Dictionary* dictionary = entry.asDictionary()) {
                const TextActionSeqPtr read = TextActionSeq::fromDictionary(*dictionary);
                read->setAllowToEdit(true);
                workflow(*read);
            }
        },
        actionsKey);
    // Without the version entry, or without a saved list, the shipped workflows join the list and
    // its favourites move to the top: only the full reading gives that order.
    if (!values || !stringValue(*values, WorkflowLibrary::kVersionKey.toString()))
        return false;
    const auto saved = values->find(listKey);
    return saved != values->end() && saved->second.isList();
}

} // namespace quillery
