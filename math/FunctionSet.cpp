/*
 * Maps every name of a function to one shared registration, so all of a function's names and
 * aliases reach the same evaluator and the same name set. Each name is stored and looked up
 * through storedName, which lower-cases it unless the set is case-sensitive; in a case-insensitive
 * set "Sin" and "sin" therefore find one entry.
 */
#include "math/FunctionSet.h"

#include "math/StandardFunctions.h"
#include "text/CaseMapping.h"

namespace quillery::math {

FunctionSet::FunctionSet(bool caseSensitive) : caseSensitive_(caseSensitive)
{
    // registerFunction returns a value only on a clash, so a built-in function whose name is
    // already taken ends the program.
    for (const Function& function : standardFunctions()) {
        if (registerFunction(function))
            qFatal("Conflicting name/alias in built-in functions");
    }
}

QString FunctionSet::storedName(const QString& name) const { return caseSensitive_ ? name : lowerCased(name); }

std::optional<FunctionRegistrationError> FunctionSet::registerFunction(const Function& function)
{
    auto registration = std::make_shared<FunctionRegistration>();
    registration->function = function.evaluator;
    // Names are gathered into a set first, so a function may list a name twice, or two spellings
    // that fold alike, without clashing with itself.
    for (const QString& name : function.names)
        registration->names.insert(storedName(name));
    for (const QString& name : registration->names) {
        if (functionsByName_.contains(name))
            return FunctionRegistrationError{FunctionRegistrationErrorKind::functionAlreadyExists, name};
    }
    // Names are inserted only after every one passed the check, so a refused function leaves no
    // name behind.
    for (const QString& name : registration->names)
        functionsByName_.insert(name, registration);
    return std::nullopt;
}

std::optional<FunctionRegistrationError> FunctionSet::addAlias(const QString& alias, const QString& functionName)
{
    if (registration(alias))
        return FunctionRegistrationError{FunctionRegistrationErrorKind::functionAlreadyExists, alias};
    const std::shared_ptr<FunctionRegistration> target = registration(functionName);
    if (!target)
        return FunctionRegistrationError{FunctionRegistrationErrorKind::functionDoesNotExist, functionName};
    const QString stored = storedName(alias);
    target->names.insert(stored);
    functionsByName_.insert(stored, target);
    return std::nullopt;
}

std::shared_ptr<FunctionSet::FunctionRegistration> FunctionSet::registration(const QString& name) const
{
    if (functionsByName_.isEmpty())
        return nullptr;
    return functionsByName_.value(storedName(name));
}

const FunctionEvaluator* FunctionSet::evaluator(const QString& name) const
{
    if (functionsByName_.isEmpty())
        return nullptr;
    // The pointer is into the shared registration, not into the hash node, so later growth of the
    // hash does not move it.
    const auto found = functionsByName_.constFind(storedName(name));
    return found == functionsByName_.constEnd() ? nullptr : &(*found)->function;
}

} // namespace quillery::math
