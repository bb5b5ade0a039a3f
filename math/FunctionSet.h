#pragma once

#include "math/Evaluator.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace quillery::math {

// The functions an evaluator finds by name. Names are folded to lower case unless the set is
// case-sensitive; a name is never taken twice, and nothing is ever removed.
class FunctionSet {
public:
    // Starts with the standard functions.
    explicit FunctionSet(bool caseSensitive);

    bool isCaseSensitive() const { return caseSensitive_; }

    // All names or none: a name already taken (in its stored form) refuses the whole function.
    [[nodiscard]] std::optional<FunctionRegistrationError> registerFunction(const Function& function);
    // A taken alias is reported as passed; so is a function name nothing has.
    [[nodiscard]] std::optional<FunctionRegistrationError> addAlias(const QString& alias, const QString& functionName);

    // The function of the name, or null.
    const FunctionEvaluator* evaluator(const QString& name) const;

    // The name as stored: lower-cased in a case-insensitive set.
    QString storedName(const QString& name) const;

private:
    struct FunctionRegistration {
        QSet<QString> names;
        FunctionEvaluator function;
    };

    std::shared_ptr<FunctionRegistration> registration(const QString& name) const;

    QHash<QString, std::shared_ptr<FunctionRegistration>> functionsByName_;
    bool caseSensitive_;
};

} // namespace quillery::math
