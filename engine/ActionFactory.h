#pragma once

#include "engine/TextActionType.h"
#include "base/Value.h"

#include <array>
#include <memory>
#include <vector>

namespace quillery {

class TextAction;

// How the action classes of one kind are made. The classes live in several libraries (engine,
// formats, math, media, AI), so the complete table is assembled above them all and installed once
// at start-up (see actions/catalog/ActionCatalog.h).
struct ActionKindEntry {
    // A new action with the class's default options, named with the kind's display name.
    std::shared_ptr<TextAction> (*make)() = nullptr;
    // The class's dictionary reader: a new action with the options the dictionary holds, or
    // nothing when the class rejects the dictionary.
    std::shared_ptr<TextAction> (*fromDictionary)(const Dictionary&) = nullptr;
    // Whether the class has options of its own (an OptionsType).
    bool hasOptions = false;
};

using ActionKindTable = std::array<ActionKindEntry, kTextActionTypeCount>;

// Installs the table of all kinds. The table must outlive every use of the factory.
void installActionKinds(const ActionKindTable& table);

// A new action of the kind with its default options and the kind's display name as its name.
// Never fails once the table is installed.
std::shared_ptr<TextAction> makeAction(TextActionType type);

// Whether the kind's class has options of its own, which an options panel edits. Not the same as
// a new action's hasOptions(): XML → JSON, Math Calculations and Remove Line Numbers have no
// options, yet their actions keep that flag true.
bool kindHasOptions(TextActionType type);

// Decodes a stored action dictionary of the given kind: the class's reader, then the stored "Id",
// "Name" and "Enabled" (true when absent) where they are of the right type. Nothing when the
// class's reader rejects the dictionary. What the reader left unread is kept for the next write.
std::shared_ptr<TextAction> makeAction(TextActionType type, const Dictionary& dictionary);

// One entry of a stored "Actions" list: the action its "Type" names when that kind's reader takes
// it; anything else (another kind, no usable "Type", not a dictionary, a refused dictionary) an
// unknown action that keeps the entry as it was stored. Nothing only for such an entry that holds
// a non-finite number, which no JSON form could hold (see writableAsJson).
std::shared_ptr<TextAction> readStoredAction(const Value& entry);

// The actions of a stored "Actions" list. Only a list made wholly of dictionaries is an action
// list, each entry read by readStoredAction; the entries of any other list are all kept as unknown
// actions, and none of them runs. Entries that no store holds the same way (a null, which the
// settings file leaves out, and an entry that is no dictionary holding a non-finite number, see
// writableAsJson) are dropped and do not count in that choice, so that the list reads alike from
// every form it is saved in.
std::vector<std::shared_ptr<TextAction>> readStoredActions(const ValueList& entries);

} // namespace quillery
