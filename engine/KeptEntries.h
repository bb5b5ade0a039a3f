#pragma once

#include "base/Value.h"

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <map>
#include <utility>

namespace quillery {

// What a dictionary reader left unread, kept so that the next write gives it back unchanged: a
// workflow list is shared with other versions and devices, and a key or a value this version does
// not understand is still someone's data.
//
// Two sorts of entries are kept: keys the object never writes (a newer version's keys), and values
// the object read as something else (another type, or a choice or number out of its range, read as
// the default or the nearest bound). The latter goes back only until the user changes that field:
// the object forgets it then, and the new value wins for good, even once it is the value read.
// What the object reads is never kept. Values holding a non-finite number are not kept: the JSON
// forms cannot hold them, and the workflow could not be exported.
class KeptEntries {
public:
    KeptEntries() = default;

    // stored: the dictionary as read; written: what the object wrote right after reading it.
    // Keys in ignored are neither kept nor restored (values the writer derives afresh).
    [[nodiscard]] static KeptEntries of(const Dictionary& stored, const Dictionary& written,
                                        std::initializer_list<QStringView> ignored = {});

    // Adds the kept entries to what the object writes now.
    void restoreInto(Dictionary& written) const;
    // The field of key was changed: its value read otherwise goes.
    void forget(QStringView key);
    // The fields whose value in written is not what the object wrote after reading were changed.
    void forgetChanged(const Dictionary& written);
    // What restoreInto() did undone where dictionary holds a kept value: the value the object
    // wrote in its place instead, which a reader takes as it is.
    void takeOutOf(Dictionary& dictionary) const;
    bool readsOtherwise() const { return !readOtherwise_.empty(); }

    bool isEmpty() const { return unknown_.empty() && readOtherwise_.empty(); }

    friend bool operator==(const KeptEntries&, const KeptEntries&) = default;

private:
    Dictionary unknown_;
    // Key → the stored value and what the object wrote in its place after reading.
    std::map<QString, std::pair<Value, Value>> readOtherwise_;
};

// Whether the JSON forms (exchange files, the synced store) can hold the value: not when it holds
// a non-finite number anywhere, which would make the whole workflow unwritable there.
bool writableAsJson(const Value& value);

} // namespace quillery
