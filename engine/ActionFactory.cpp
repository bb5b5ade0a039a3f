#include "engine/ActionFactory.h"

#include "engine/KeptEntries.h"
#include "engine/TextAction.h"
#include "engine/TextActionUnknown.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>

namespace quillery {

namespace {

std::atomic<const ActionKindTable*> installedTable{nullptr};

const ActionKindEntry& entryFor(TextActionType type)
{
    const ActionKindTable* table = installedTable.load();
    if (!textActionTypeFromRaw(rawValue(type)) || !table || !(*table)[rawValue(type)].make)
        qFatal("No action class is installed for kind %d", rawValue(type));
    return (*table)[rawValue(type)];
}

} // namespace

void installActionKinds(const ActionKindTable& table) { installedTable.store(&table); }

std::shared_ptr<TextAction> makeAction(TextActionType type) { return entryFor(type).make(); }

bool kindHasOptions(TextActionType type) { return entryFor(type).hasOptions; }

std::shared_ptr<TextAction> makeAction(TextActionType type, const Dictionary& dictionary)
{
    std::shared_ptr<TextAction> action = entryFor(type).fromDictionary(dictionary);
    if (!action)
        return nullptr;
    if (auto id = stringValue(dictionary, QStringLiteral("Id")))
        action->setId(*id);
    if (auto name = stringValue(dictionary, QStringLiteral("Name")))
        action->setName(*name);
    action->setEnabled(boolValue(dictionary, QStringLiteral("Enabled")).value_or(true));
    action->keepUnreadEntries(dictionary);
    return action;
}

std::shared_ptr<TextAction> readStoredAction(const Value& entry)
{
    if (const Dictionary* dictionary = entry.asDictionary()) {
        const std::optional<qint64> raw = integerValue(*dictionary, QStringLiteral("Type"));
        if (const std::optional<TextActionType> type = raw ? textActionTypeFromRaw(*raw) : std::nullopt) {
            if (std::shared_ptr<TextAction> action = makeAction(*type, *dictionary))
                return action;
        }
    }
    // An entry no JSON form could hold would stop the whole workflow from being exported or
    // synced; it is the one thing not kept.
    if (!writableAsJson(entry))
        return nullptr;
    return std::make_shared<TextActionUnknown>(entry);
}

std::vector<std::shared_ptr<TextAction>> readStoredActions(const ValueList& entries)
{
    const auto unkeepable = [](const Value& entry) { return entry.isNull() || !writableAsJson(entry); };
    // Whether the list runs is decided on what a save writes back: an entry decided on and then
    // dropped would make the saved list read otherwise than the list first read.
    const bool isActionList = std::all_of(entries.begin(), entries.end(), [&](const Value& entry) {
        return entry.isDictionary() || unkeepable(entry);
    });
    std::vector<std::shared_ptr<TextAction>> actions;
    actions.reserve(entries.size());
    for (const Value& entry : entries) {
        std::shared_ptr<TextAction> action;
        if (isActionList && entry.isDictionary())
            action = readStoredAction(entry);
        else if (!unkeepable(entry))
            action = std::make_shared<TextActionUnknown>(entry);
        if (action)
            actions.push_back(std::move(action));
    }
    return actions;
}

} // namespace quillery
