#pragma once

#include "app/SequenceOrder.h"

#include <QString>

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

// The workflows of the shipped file in file order; nothing when the file is missing or not of the
// expected shape.
std::optional<SequenceList> readBundledWorkflows(const QString& path);

} // namespace quillery
