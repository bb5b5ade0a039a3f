#pragma once

#include "engine/TextActionType.h"
#include "base/Value.h"

#include <array>
#include <memory>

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
};

using ActionKindTable = std::array<ActionKindEntry, kTextActionTypeCount>;

// Installs the table of all kinds. The table must outlive every use of the factory.
void installActionKinds(const ActionKindTable& table);

// A new action of the kind with its default options and the kind's display name as its name.
// Never fails once the table is installed.
std::shared_ptr<TextAction> makeAction(TextActionType type);

// Decodes a stored action dictionary of the given kind: the class's reader, then the stored "Id",
// "Name" and "Enabled" (true when absent) where they are of the right type. Nothing when the
// class's reader rejects the dictionary. What the reader left unread is kept for the next write.
std::shared_ptr<TextAction> makeAction(TextActionType type, const Dictionary& dictionary);

// One entry of a stored "Actions" list: the action its "Type" names when that kind's reader takes
// it; anything else (another kind, no usable "Type", not a dictionary, a refused dictionary) an
// unknown action that keeps the entry as it was stored. Nothing only for such an entry that holds
// a non-finite number, which no JSON form could hold (see writableAsJson).
std::shared_ptr<TextAction> readStoredAction(const Value& entry);

} // namespace quillery
