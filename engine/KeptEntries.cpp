/*
 * Computes and replays what a dictionary reader left unread. of() compares the stored dictionary
 * with the object's first write, filing keys it never wrote as unknown and differing values as
 * read otherwise. restoreInto() puts both back into later writes. forget() and forgetChanged()
 * drop read-otherwise entries once a field changes, and takeOutOf() reverses a restore.
 */
#include "engine/KeptEntries.h"

#include <algorithm>
#include <cmath>

namespace quillery {

bool writableAsJson(const Value& value)
{
    // Only doubles can be non-finite; lists and dictionaries are checked element by element,
    // recursively, and every other alternative counts as writable.
    if (const double* number = std::get_if<double>(&value.storage()))
        return std::isfinite(*number);
    if (const ValueList* list = value.asList())
        return std::all_of(list->begin(), list->end(), writableAsJson);
    if (const Dictionary* dictionary = value.asDictionary()) {
        return std::all_of(dictionary->begin(), dictionary->end(),
                           [](const auto& entry) { return writableAsJson(entry.second); });
    }
    return true;
}

KeptEntries KeptEntries::of(const Dictionary& stored, const Dictionary& written,
                            std::initializer_list<QStringView> ignored)
{
    KeptEntries kept;
    for (const auto& [key, value] : stored) {
        if (std::find(ignored.begin(), ignored.end(), QStringView(key)) != ignored.end() || !writableAsJson(value))
            continue;
        // E.g. stored {mode: "x"} read as the default and written {mode: "d"} keeps mode → ("x",
        // "d"); a key absent from written goes to unknown_ whole.
        const auto counterpart = written.find(key);
        if (counterpart == written.end())
            kept.unknown_.insert_or_assign(key, value);
        // A null in place of a value is no value to keep; the settings file could not hold it.
        else if (!value.isNull() && value != counterpart->second)
            kept.readOtherwise_.insert_or_assign(key, std::pair(value, counterpart->second));
    }
    return kept;
}

void KeptEntries::restoreInto(Dictionary& written) const
{
    // try_emplace leaves untouched any key the object now writes itself.
    for (const auto& [key, value] : unknown_)
        written.try_emplace(key, value);
    for (const auto& [key, values] : readOtherwise_) {
        const auto current = written.find(key);
        // Restored only while the field still holds the value written after reading: with mode at
        // "d" the "x" returns, with any other value the new one stays.
        if (current != written.end() && current->second == values.second)
            current->second = values.first;
    }
}

void KeptEntries::forget(QStringView key)
{
    if (const auto it = readOtherwise_.find(key.toString()); it != readOtherwise_.end())
        readOtherwise_.erase(it);
}

void KeptEntries::forgetChanged(const Dictionary& written)
{
    std::erase_if(readOtherwise_, [&](const auto& entry) {
        const auto current = written.find(entry.first);
        // A key dropped from written counts as changed too.
        return current == written.end() || current->second != entry.second.second;
    });
}

void KeptEntries::takeOutOf(Dictionary& dictionary) const
{
    for (const auto& [key, values] : readOtherwise_) {
        const auto current = dictionary.find(key);
        if (current != dictionary.end() && current->second == values.first)
            current->second = values.second;
    }
}

} // namespace quillery
