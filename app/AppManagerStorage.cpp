// The workflow list in the app-group suite, the workflows shipped with the app and the built-in
// one-action sequences.

#include "app/AppLogging.h"
#include "app/AppManager.h"
#include "app/StoredWorkflowList.h"
#include "engine/ActionFactory.h"

#include <QFile>

#include <algorithm>

namespace quillery {

void AppManager::saveWorkFlowsToUserDefaults(bool updateDB)
{
    qCDebug(lcApp) << "saveWorkFlowsToUserDefaults";
    ValueList stored;
    stored.reserve(workflowsSeqArray_.size());
    for (const TextActionSeqPtr& workflow : workflowsSeqArray_)
        stored.emplace_back(workflow->toDictionary(true));
    services_.groupSuite->setValue(kSavedWorkflowsKey.toString(), std::move(stored));
    services_.groupSuite->setValue(kVersionKey.toString(), versionText());
    if (updateDB && iCloudSyncEnabled_)
        this->updateDB();
}

bool AppManager::savedWorkflowsUnreadable(const std::optional<Value>& stored) const
{
    // Something other than a list under the key is a damaged list, not a first start: seeding and
    // saving would write over it. A suite whose file could not be read at all holds nothing, which
    // must not pass for a first start either.
    return (stored && !stored->isList())
        || services_.groupSuite->storageState() == SettingsStorageState::Corrupt;
}

void AppManager::loadWorkflowsFromUserDefaults()
{
    const std::optional<Value> stored = services_.groupSuite->value(kSavedWorkflowsKey.toString());
    if (savedWorkflowsUnreadable(stored)) {
        qCWarning(lcApp) << "The saved workflow list could not be read; it is left as it is";
        return;
    }
    const bool hasVersion = services_.groupSuite->stringValue(kVersionKey.toString()).has_value();

    setWorkflowsSeqArray({});
    if (!stored) {
        setInputString(QString());
        loadBundledWorkflows();
    } else {
        SequenceList workflows;
        // An entry that is not a dictionary is skipped; the rest of the list still loads.
        for (const Value& entry : *stored->asList()) {
            if (const Dictionary* dictionary = entry.asDictionary()) {
                TextActionSeqPtr workflow = TextActionSeq::fromDictionary(*dictionary);
                workflow->setAllowToEdit(true);
                workflows.push_back(std::move(workflow));
            }
        }
        setActiveSeqType(SeqType::workFlow);
        setWorkflowsSeqArray(workflows);
        // A list saved before the version entry existed gets the shipped workflows once.
        if (!hasVersion)
            loadBundledWorkflows();
    }
    setActiveSeqType(SeqType::action);
}

void AppManager::loadBundledWorkflows()
{
    if (!QFile::exists(services_.bundledWorkflowsPath))
        return;
    if (const std::optional<SequenceList> shipped = readBundledWorkflows(services_.bundledWorkflowsPath)) {
        qCDebug(lcApp) << "shipped workflows:" << shipped->size();
        // For each favourite, the first workflow with its id moves to the top, which may be a saved one.
        appendMovingFavoritesToFront(workflowsSeqArray_, *shipped);
        emit workflowsSeqArrayChanged();
    }
    saveWorkFlowsToUserDefaults(true);
}

void AppManager::buildActionSequences()
{
    SequenceList sequences;
    sequences.reserve(kTextActionTypeCount);
    for (TextActionType kind : allTextActionTypes()) {
        auto sequence = std::make_shared<TextActionSeq>(displayName(kind));
        sequence->setId(builtInID(kind));
        TextActionPtr action = makeAction(kind);
        sequence->setIcon(iconName(action->type()));
        sequence->setActionsArray({std::move(action)});
        sequences.push_back(std::move(sequence));
    }
    sortByLowercasedName(sequences);
    setActionsSeqArray(sequences);
    setActiveSeqType(SeqType::action);
}

} // namespace quillery
