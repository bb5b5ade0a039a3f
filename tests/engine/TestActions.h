#pragma once

#include "engine/RunContext.h"
#include "engine/TextAction.h"

#include <functional>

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

} // namespace quillery::test
