#include "engine/ActionFactory.h"

#include "engine/TextAction.h"

#include <QtGlobal>

#include <atomic>

namespace quillery {

namespace {

std::atomic<const ActionKindTable*> installedTable{nullptr};

const ActionKindEntry& entryFor(TextActionType type)
{
    const ActionKindTable* table = installedTable.load();
    if (!table || !(*table)[rawValue(type)].make)
        qFatal("No action class is installed for kind %d", rawValue(type));
    return (*table)[rawValue(type)];
}

} // namespace

void installActionKinds(const ActionKindTable& table) { installedTable.store(&table); }

std::shared_ptr<TextAction> makeAction(TextActionType type) { return entryFor(type).make(); }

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
    return action;
}

} // namespace quillery
