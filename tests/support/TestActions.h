#pragma once

#include "engine/FlagStore.h"
#include "engine/RunContext.h"
#include "engine/TextAction.h"

#include <QCoreApplication>
#include <QHash>

#include <functional>
#include <mutex>

namespace quillery::test {

// An action whose transform is given by the test. It is never copied or stored: the factory makes
// the kind's real class for those.
class FunctionAction : public TextAction {
public:
    using Function = std::function<QString(const QString&)>;

    explicit FunctionAction(Function function, TextActionType type = TextActionType::replaceString)
        : TextAction(type, displayName(type)), function_(std::move(function))
    {
    }

    QString transform(const QString& text, const RunContext&) override { return function_(text); }

private:
    Function function_;
};

inline std::shared_ptr<FunctionAction> wrapIn(const QString& left, const QString& right)
{
    return std::make_shared<FunctionAction>([=](const QString& text) { return left + text + right; });
}

inline std::shared_ptr<FunctionAction> recordInput(QStringList& seen)
{
    return std::make_shared<FunctionAction>([&seen](const QString& text) {
        seen << text;
        return text;
    });
}

// The output of one transform of the action, under a fresh run identifier.
inline QString transformed(TextAction& action, const QString& text)
{
    RunIdentifier runs;
    return action.transform(text, RunContext(runs));
}

// An empty in-memory flag store for the life of a test, so "new" flags start from their defaults.
// Jobs the test left posted run before the store goes, so they cannot reach a later test's store.
class ScopedFlagStore {
public:
    ScopedFlagStore() : previous_(FlagStore::current()) { FlagStore::install(std::make_shared<MemoryFlagStore>()); }
    ~ScopedFlagStore()
    {
        QCoreApplication::sendPostedEvents();
        FlagStore::install(previous_);
    }
    ScopedFlagStore(const ScopedFlagStore&) = delete;
    ScopedFlagStore& operator=(const ScopedFlagStore&) = delete;

private:
    std::shared_ptr<FlagStore> previous_;
};

} // namespace quillery::test
