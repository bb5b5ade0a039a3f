/*
 * Keeps an unreadable stored action entry intact: the constructor takes only its text "Id", a copy
 * rewrites just that key, and saving gives back the entry itself.
 */
#include "engine/TextActionUnknown.h"

#include "base/Uuid.h"

namespace quillery {

namespace {

const QString kIdKey = QStringLiteral("Id");

} // namespace

TextActionUnknown::TextActionUnknown(Value storedEntry)
    : TextAction(kind, displayName(kind)), storedEntry_(std::move(storedEntry))
{
    markWithoutOptions(*this);
    if (const Dictionary* dictionary = storedEntry_.asDictionary()) {
        if (std::optional<QString> id = stringValue(*dictionary, kIdKey))
            setId(*id);
    }
}

std::shared_ptr<TextAction> TextActionUnknown::copy() const
{
    const Dictionary* dictionary = storedEntry_.asDictionary();
    // An entry that is not a dictionary, or that has no "Id" key, is copied as it is, since there
    // is no id to duplicate.
    if (!dictionary || !dictionary->contains(kIdKey))
        return std::make_shared<TextActionUnknown>(storedEntry_);
    // Two actions of one workflow list must not share an id; the copy's entry carries its own.
    Dictionary entry = *dictionary;
    entry.insert_or_assign(kIdKey, newUuidString());
    return std::make_shared<TextActionUnknown>(Value(std::move(entry)));
}

Dictionary TextActionUnknown::toDictionary() const
{
    if (const Dictionary* dictionary = storedEntry_.asDictionary())
        return *dictionary;
    return TextAction::toDictionary();
}

Value storedActionEntry(const TextAction& action)
{
    // An unknown action gives back its original entry even when that entry is not a dictionary,
    // which toDictionary could not return.
    if (const auto* unknown = dynamic_cast<const TextActionUnknown*>(&action))
        return unknown->storedEntry();
    return action.storedDictionary();
}

} // namespace quillery
