#pragma once

#include "base/Value.h"
#include "engine/TextActionSeq.h"

#include <QString>

namespace quillery {

// Where the workflow list stands in its settings file, and the bytes its parts take there: the
// list under its key in the root dictionary, each workflow a dictionary in it, each workflow's
// actions a list in that dictionary. Every count of the room a change takes goes through these,
// as the settings suite's own count of a save does (storedSizeOf and its kin), so the two agree.
namespace storedLayout {

// The bytes the entry of key takes in the root dictionary.
qint64 rootEntrySize(const QString& key, const Value& value);
// What the workflow list takes beyond its elements, for count elements.
qint64 workflowListFrame(qsizetype count);
// The bytes a workflow's dictionary takes as an element of the list.
qint64 workflowSize(const Value& dictionary);
// The same for the workflow as this version saves it.
qint64 workflowSize(const TextActionSeq& workflow);
// The bytes a workflow's own fields take (its dictionary without "Actions" and "APPVersion"),
// measured on what toDictionary() gives of a workflow without actions.
qint64 fieldsSize(const Dictionary& fields);
// The bytes an action takes in its workflow's action list.
qint64 actionSize(const TextAction& action);
qint64 actionSize(const Value& entry);
// The bytes a value takes under a key of an action's dictionary.
qint64 actionValueSize(const Value& value);
// What a workflow's action list takes beyond its actions, for count actions.
qint64 actionListFrame(qsizetype count);

} // namespace storedLayout

} // namespace quillery
