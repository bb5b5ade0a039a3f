#include "tests/support/ActionKinds.h"

#include "engine/ActionFactory.h"
#include "engine/TextAction.h"

#include <utility>

namespace quillery::test {

namespace {

// Every kind as the base class, which copies, stores and decodes like any action of the kind but
// has no options of its own and returns its input: the engine is tested without action classes.
template <int raw>
std::shared_ptr<TextAction> makePlain()
{
    constexpr auto type = static_cast<TextActionType>(raw);
    return std::make_shared<TextAction>(type, displayName(type));
}

template <int raw>
std::shared_ptr<TextAction> plainFromDictionary(const Dictionary&)
{
    return makePlain<raw>();
}

template <int... raws>
constexpr ActionKindTable plainTable(std::integer_sequence<int, raws...>)
{
    return {ActionKindEntry{&makePlain<raws>, &plainFromDictionary<raws>}...};
}

constexpr ActionKindTable kPlainKinds = plainTable(std::make_integer_sequence<int, kTextActionTypeCount>());

} // namespace

void installActionKinds() { quillery::installActionKinds(kPlainKinds); }

} // namespace quillery::test
