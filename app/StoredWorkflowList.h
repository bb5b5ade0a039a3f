#pragma once

#include "app/SequenceOrder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillery {

class SettingsSuite;

// The user's workflows read from the app-group suite without writing anything.
struct StoredWorkflowList {
    SequenceList workflows;
    // Why the saved list could not be read; the list is then empty. Empty when all went well.
    QString problem;
};

// The list as the app shows it at its next start: the saved workflows (with the shipped ones
// appended when the list predates the "Version" entry), or, when nothing is saved yet, the shipped
// workflows with the favourites on top. A saved list that cannot be read gives no workflows and a
// problem. Unlike the app's loading, nothing is saved or seeded.
StoredWorkflowList readStoredWorkflowList(const SettingsSuite& groupSuite, const QString& bundledWorkflowsPath);

// The same list as readStoredWorkflowList gives for a read-only suite on the settings file at
// groupSuitePath, handed to each workflow one at a time as the file is read, so that a long list
// is never held whole. The workflows come without their actions, which are read but never built:
// this is for listing them. False when this cannot give that list exactly (the list is not stored
// as it is after the app's first save, or the file is left to the suite); workflows handed over
// before then must be dropped and the list read through a suite.
bool forEachStoredWorkflow(const QString& groupSuitePath, const std::function<void(const TextActionSeq&)>& workflow);

// What a run of one workflow needs from the saved list.
struct StoredWorkflowsForRun {
    // The workflow handling runs and those its Call Workflow steps reach (each the first of the
    // list with its id), in list order.
    SequenceList workflows;
    // The id of the workflow to run; nothing when no workflow's id, nor any name, is idOrName, or
    // when it could mean several (namedAlike).
    std::optional<QString> runId;
    // The ids of the workflows idOrName could mean, in list order, when it could mean several: no
    // id is idOrName and several workflows are named so, or one workflow's id is and another's
    // name (idNamedToo: that id comes first).
    QStringList namedAlike;
    bool idNamedToo = false;
    QString customCaseWords;
};

// The workflows a run of the workflow idOrName needs (the first whose id is idOrName, else the one
// whose name is, unless it could mean several; handling then runs the first with its id), read from
// the settings file at
// groupSuitePath one at a time: the actions of every other workflow are read but never built. Nothing
// when forEachStoredWorkflow could not give the list exactly; the list is then read through a suite.
std::optional<StoredWorkflowsForRun> readStoredWorkflowsForRun(const QString& groupSuitePath, const QString& idOrName);

// The workflows of the shipped file in file order; nothing when the file is missing or not of the
// expected shape.
std::optional<SequenceList> readBundledWorkflows(const QString& path);

} // namespace quillery
