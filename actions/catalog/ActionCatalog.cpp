#include "actions/catalog/ActionCatalog.h"

#include "actions/catalog/ActionClasses.h"
#include "engine/ActionFactory.h"

namespace quillery {

namespace {

template <typename Action>
std::shared_ptr<TextAction> makeDefault()
{
    return std::make_shared<Action>();
}

// A class with options reads them by its field table; one whose reader can refuse a dictionary
// has its own static fromDictionary; the others read no key of their own.
template <typename Action>
std::shared_ptr<TextAction> readFromDictionary(const Dictionary& dictionary)
{
    if constexpr (requires { Action::fromDictionary(dictionary); }) {
        return Action::fromDictionary(dictionary);
    } else {
        auto action = std::make_shared<Action>();
        if constexpr (requires { action->readOptions(dictionary); })
            action->readOptions(dictionary);
        return action;
    }
}

template <typename... Actions>
constexpr ActionKindTable tableOf(ActionClassList<Actions...>)
{
    return {ActionKindEntry{&makeDefault<Actions>, &readFromDictionary<Actions>,
                            requires { typename Actions::OptionsType; }}...};
}

constexpr ActionKindTable kAllKinds = tableOf(AllActionClasses());

} // namespace

void installAllActionKinds() { installActionKinds(kAllKinds); }

} // namespace quillery
