#pragma once

#include "math/Operator.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <string>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillery::math {

// The spelling table that the tokenizer reads: every operator spelling and every character of
// one, each in its own case and lower-cased. Characters are user-perceived characters.
class OperatorTokenSet {
public:
    explicit OperatorTokenSet(const QSet<QString>& tokens);

    const QSet<QString>& tokens() const { return tokens_; }
    const QSet<QString>& characters() const { return characters_; }

    // The lookups of the extractors, on views and without allocating. A character of several
    // units is compared in its composed form, as canonically equivalent characters are equal.
    bool containsToken(QStringView text) const { return tokenTable_.contains(text); }
    bool containsCharacter(QStringView character) const;
    // Whether some token begins with the text, a sequence of whole characters.
    bool hasTokenStartingWith(QStringView text) const { return prefixTable_.contains(text); }

private:
    // Texts of one unit in a bit table, longer ones sorted for binary search.
    class Table {
    public:
        void insert(const QString& text);
        void finish();
        bool contains(QStringView text) const
        {
            if (text.size() == 1)
                return (singleUnits_[text[0].unicode() >> 6] >> (text[0].unicode() & 63)) & 1;
            return containsLonger(text);
        }

    private:
        bool containsLonger(QStringView text) const;

        std::vector<std::uint64_t> singleUnits_ = std::vector<std::uint64_t>(1024);
        std::vector<std::u16string> longer_;
    };

    QSet<QString> tokens_;
    QSet<QString> characters_;
    Table tokenTable_;
    Table characterTable_;
    Table prefixTable_;
};

// The operators of a parse: their spellings, which operator each spelling may stand for, and
// their precedence levels. Shared by reference between configurations.
//
// Threads: any number of parses may read a set at once (the spelling table is made once, safely,
// by the first); changing a set while another thread parses with it is not supported.
class OperatorSet {
public:
    enum class Relation { lessThan, equalTo, greaterThan };

    // The built-in operators at their levels, then "%" as modulo or as percent.
    explicit OperatorSet(bool interpretsPercentSignAsModulo);
    ~OperatorSet();
    OperatorSet(const OperatorSet&) = delete;
    OperatorSet& operator=(const OperatorSet&) = delete;

    // The set that every parse of the program uses ("%" is modulo). Never changed by the program.
    static const std::shared_ptr<OperatorSet>& defaultSet();

    bool interpretsPercentSignAsModulo() const { return interpretsPercentSignAsModulo_; }
    // Switching moves "%" between the two meanings; levels are never compacted.
    void setInterpretsPercentSignAsModulo(bool modulo);

    const std::vector<OperatorPtr>& operators() const { return operators_; }
    void setOperators(std::vector<OperatorPtr> operators);

    // Removes the first listed operator equal to op; nothing when none is.
    void removeOperator(const Operator& op);

    // Adds op below, at or above the level of the first listed operator equal to existing, moving
    // the levels above to make room. An operator equal to a listed one only adds its spellings to
    // that one. Spellings that another operator already has refuse the addition (with a log line).
    void addOperator(OperatorPtr op, Relation relation, const Operator& existing);

    // Adds the lower-cased spellings that no operator has yet to the first listed operator equal to
    // target.
    void addTokens(const QStringList& tokens, const Operator& target);

    // The listed operators spelled exactly token, in list order, optionally of one arity and one
    // associativity.
    std::vector<OperatorPtr> operators(const QString& token, std::optional<Operator::Arity> arity = std::nullopt,
                                       std::optional<Operator::Associativity> associativity = std::nullopt) const;

    // The same unfiltered, without copying: valid until the set changes.
    const std::vector<OperatorPtr>& operatorsSpelled(QStringView token) const;

    // The union of the listed operators' spellings.
    const QSet<QString>& knownTokens() const { return knownTokens_; }

    // The spelling table of the current operators, made on first use.
    std::shared_ptr<const OperatorTokenSet> operatorTokenSet() const;

    // Recorded when the set is built; later insertions replace the listed operators by new
    // objects, so these then keep their build-time levels.
    const OperatorPtr& addFractionOperator() const { return addFractionOperator_; }
    const OperatorPtr& multiplyOperator() const { return multiplyOperator_; }
    const OperatorPtr& implicitMultiplyOperator() const { return implicitMultiplyOperator_; }
    const OperatorPtr& powerOperator() const { return powerOperator_; }

private:
    struct Lookup;

    const Lookup& lookup() const;
    void operatorsChanged();
    void applyPercentSwitch();

    bool interpretsPercentSignAsModulo_;
    std::vector<OperatorPtr> operators_;
    OperatorPtr addFractionOperator_;
    OperatorPtr multiplyOperator_;
    OperatorPtr implicitMultiplyOperator_;
    OperatorPtr powerOperator_;
    QSet<QString> knownTokens_;

    // Made from the current operators by the first reader; dropped by every change.
    mutable std::mutex lookupMutex_;
    mutable std::unique_ptr<const Lookup> lookupOwner_;
    mutable std::atomic<const Lookup*> lookup_{nullptr};
};

} // namespace quillery::math
