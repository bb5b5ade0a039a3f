#pragma once

#include "engine/TextAction.h"
#include "base/Value.h"

namespace quillery {

// An entry of a stored action list that this version cannot read: a kind it does not know, a
// dictionary without a usable "Type", or something that is not a dictionary at all. It is shown
// as "Unknown action", passes its input through unchanged and is saved exactly as it was stored,
// so that the version or device that wrote it still finds it.
class TextActionUnknown final : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::unknown;

    // Takes the stored "Id" when the entry is a dictionary holding one as text.
    explicit TextActionUnknown(Value storedEntry);

    // The entry as it was stored (with a copy's new id, see copy()).
    const Value& storedEntry() const { return storedEntry_; }

    // The same entry under a new id.
    std::shared_ptr<TextAction> copy() const override;
    // The entry when it is a dictionary; else the frame of the base.
    Dictionary toDictionary() const override;

private:
    // Set once at construction; never changed, so any thread may read it.
    const Value storedEntry_;
};

// How an action is saved in a workflow's "Actions" list: the stored dictionary of a known kind,
// the untouched entry of an unknown one.
Value storedActionEntry(const TextAction& action);

} // namespace quillery
