#pragma once

#include "math/MathParserError.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>

namespace quillery::math {

class Evaluator;
class Substitution;

using SubstitutionPtr = std::shared_ptr<const Substitution>;
// Variable name (exact, case counts) to what stands for it.
using Substitutions = QHash<QString, SubstitutionPtr>;

// A value that can stand for a variable during an evaluation.
class Substitution {
public:
    virtual ~Substitution() = default;

    // The value, evaluated with the evaluator and the substitutions (which it may use itself).
    MathResult<double> value(const Evaluator& evaluator, const Substitutions& substitutions) const
    {
        return substitutionValue(evaluator, substitutions);
    }
    MathResult<double> value(const Evaluator& evaluator) const { return substitutionValue(evaluator, {}); }

    // The same value in a simpler form. Never fails.
    SubstitutionPtr simplified(const Evaluator& evaluator, const Substitutions& substitutions) const
    {
        return simplifiedSubstitution(evaluator, substitutions);
    }
    SubstitutionPtr simplified(const Evaluator& evaluator) const { return simplifiedSubstitution(evaluator, {}); }

protected:
    virtual MathResult<double> substitutionValue(const Evaluator& evaluator, const Substitutions& substitutions) const = 0;
    virtual SubstitutionPtr simplifiedSubstitution(const Evaluator& evaluator, const Substitutions& substitutions) const = 0;
};

// A number: its value, and itself when simplified.
class NumberSubstitution final : public Substitution {
public:
    explicit NumberSubstitution(double number) : number_(number) {}
    double number() const { return number_; }

protected:
    MathResult<double> substitutionValue(const Evaluator&, const Substitutions&) const override { return number_; }
    SubstitutionPtr simplifiedSubstitution(const Evaluator&, const Substitutions&) const override
    {
        return std::make_shared<NumberSubstitution>(number_);
    }

private:
    double number_;
};

// An integer: its value as a double; simplified, that double (a NumberSubstitution).
class IntegerSubstitution final : public Substitution {
public:
    explicit IntegerSubstitution(std::int64_t integer) : integer_(integer) {}

protected:
    MathResult<double> substitutionValue(const Evaluator&, const Substitutions&) const override
    {
        return double(integer_);
    }
    SubstitutionPtr simplifiedSubstitution(const Evaluator&, const Substitutions&) const override
    {
        return std::make_shared<NumberSubstitution>(double(integer_));
    }

private:
    std::int64_t integer_;
};

} // namespace quillery::math
