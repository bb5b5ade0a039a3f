/*
 * Holds the operators of the math language with their precedence levels and answers which
 * operators a spelling denotes. Every edit ends in operatorsChanged, which refreshes the known
 * spellings and drops the lookup snapshot. lookup() rebuilds that snapshot on first use: a sorted
 * spelling index, an ASCII shortcut, and an OperatorTokenSet that tells whether a text is a
 * spelling, a character of one, or a prefix of one.
 */
#include "math/OperatorSet.h"

#include "base/Logging.h"
#include "text/CaseMapping.h"
#include "text/Graphemes.h"

#include <algorithm>
#include <array>
#include <map>

namespace quillery::math {

// A single UTF-16 unit sets one bit, in word unit >> 6 at bit unit & 63, so unit 200 lands in word
// 3, bit 8; longer texts go to longer_.
void OperatorTokenSet::Table::insert(const QString& text)
{
    if (text.size() == 1)
        singleUnits_[text[0].unicode() >> 6] |= std::uint64_t(1) << (text[0].unicode() & 63);
    else
        longer_.emplace_back(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

void OperatorTokenSet::Table::finish()
{
    // Sorting and removing duplicates makes the binary search in containsLonger valid, so finish
    // must run after the last insert; a token added both as itself and as its lower-cased form is
    // kept once.
    std::sort(longer_.begin(), longer_.end());
    longer_.erase(std::unique(longer_.begin(), longer_.end()), longer_.end());
}

bool OperatorTokenSet::Table::containsLonger(QStringView text) const
{
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
    return std::binary_search(longer_.begin(), longer_.end(), wanted,
                              [](const auto& a, const auto& b) { return std::u16string_view(a) < std::u16string_view(b); });
}

OperatorTokenSet::OperatorTokenSet(const QSet<QString>& tokens)
{
    // Each token is recorded whole, split into grapheme clusters as characters, and as every
    // prefix ending on a cluster boundary; with boundaries 0, 1 and 2, "<=" gives the characters
    // "<" and "=" and the prefixes "<" and "<=".
    const auto addToken = [&](const QString& token) {
        tokens_.insert(token);
        tokenTable_.insert(token);
        const std::vector<qsizetype> boundaries = graphemeBoundaries(token);
        for (std::size_t i = 1; i < boundaries.size(); ++i) {
            const QString character = token.sliced(boundaries[i - 1], boundaries[i] - boundaries[i - 1]);
            characters_.insert(character);
            characterTable_.insert(character);
            prefixTable_.insert(token.first(boundaries[i]));
        }
    };
    for (const QString& token : tokens) {
        addToken(token);
        addToken(lowerCased(token));
    }
    tokenTable_.finish();
    characterTable_.finish();
    prefixTable_.finish();
}

bool OperatorTokenSet::containsCharacter(QStringView character) const
{
    // A character of several units is composed to NFC before the lookup, so a decomposed sequence
    // can match a stored composed form; a single unit is looked up as given.
    if (character.size() > 1)
        return characterTable_.contains(character.toString().normalized(QString::NormalizationForm_C));
    return characterTable_.contains(character);
}

struct OperatorSet::Lookup {
    std::shared_ptr<const OperatorTokenSet> tokenSet;
    // Sorted by spelling.
    std::vector<std::pair<std::u16string, std::vector<OperatorPtr>>> bySpelling;
    // The entry of each spelling of one ASCII character, or -1.
    std::array<int, 128> asciiSpelling{};
};

namespace {

struct Level {
    BuiltInOperator op;
    int precedence;
};

// The build order and levels. "%" is added afterwards by the percent switch.
constexpr Level buildLevels[] = {
    {BuiltInOperator::logicalOr, 1},
    {BuiltInOperator::logicalAnd, 2},
    {BuiltInOperator::logicalEqual, 3},
    {BuiltInOperator::logicalNotEqual, 3},
    {BuiltInOperator::logicalLessThan, 3},
    {BuiltInOperator::logicalGreaterThan, 3},
    {BuiltInOperator::logicalLessThanOrEqual, 3},
    {BuiltInOperator::logicalGreaterThanOrEqual, 3},
    {BuiltInOperator::add, 6},
    {BuiltInOperator::minus, 6},
    {BuiltInOperator::bitwiseOr, 6},
    {BuiltInOperator::bitwiseXor, 6},
    {BuiltInOperator::multiply, 7},
    {BuiltInOperator::divide, 7},
    {BuiltInOperator::bitwiseAnd, 7},
    {BuiltInOperator::implicitMultiply, 8},
    {BuiltInOperator::leftShift, 9},
    {BuiltInOperator::rightShift, 9},
    {BuiltInOperator::bitwiseNot, 10},
    {BuiltInOperator::unaryMinus, 10},
    {BuiltInOperator::unaryPlus, 10},
    {BuiltInOperator::squareRoot, 10},
    {BuiltInOperator::cubeRoot, 10},
    {BuiltInOperator::logicalNot, 10},
    {BuiltInOperator::doubleFactorial, 11},
    {BuiltInOperator::factorial, 11},
    {BuiltInOperator::degree, 11},
    {BuiltInOperator::power, 12},
    {BuiltInOperator::add, 13}, // the addition between a number and a following fraction character
    {BuiltInOperator::parenthesisOpen, 14},
    {BuiltInOperator::parenthesisClose, 14},
    {BuiltInOperator::comma, 15},
};

QString quotedList(const QStringList& tokens)
{
    QStringList quoted;
    for (const QString& token : tokens)
        quoted.append(u'"' + token + u'"');
    return u'[' + quoted.join(QLatin1StringView(", ")) + u']';
}

} // namespace

OperatorSet::OperatorSet(bool interpretsPercentSignAsModulo)
    : interpretsPercentSignAsModulo_(interpretsPercentSignAsModulo)
{
    for (const Level& level : buildLevels) {
        OperatorPtr op = Operator::make(level.op);
        op->setPrecedence(level.precedence);
        operators_.push_back(op);
    }
    // These are picked by position in buildLevels: indices 12, 15, 27 and 28 are multiply,
    // implicitMultiply, power and the level-13 add, so reordering that table shifts them.
    multiplyOperator_ = operators_[12];
    implicitMultiplyOperator_ = operators_[15];
    powerOperator_ = operators_[27];
    addFractionOperator_ = operators_[28];
    // knownTokens_ must be filled before the percent switch runs, because addOperator refuses any
    // spelling it finds there.
    operatorsChanged();
    applyPercentSwitch();
}

OperatorSet::~OperatorSet() = default;

const std::shared_ptr<OperatorSet>& OperatorSet::defaultSet()
{
    static const std::shared_ptr<OperatorSet> set = std::make_shared<OperatorSet>(true);
    return set;
}

void OperatorSet::setInterpretsPercentSignAsModulo(bool modulo)
{
    if (modulo == interpretsPercentSignAsModulo_)
        return;
    interpretsPercentSignAsModulo_ = modulo;
    applyPercentSwitch();
}

void OperatorSet::applyPercentSwitch()
{
    const OperatorPtr percent = Operator::make(BuiltInOperator::percent);
    const OperatorPtr modulo = Operator::make(BuiltInOperator::modulo);
    // In modulo mode percent is removed and modulo goes one level above implicitMultiply: that is
    // level 9, and every level above 8, starting with the shifts at 9, rises by one. Otherwise
    // modulo is removed and percent joins factorial at 11, with nothing moving. Fresh operators
    // serve as keys because matching is by operator equality.
    if (interpretsPercentSignAsModulo_) {
        removeOperator(*percent);
        addOperator(modulo, Relation::greaterThan, *Operator::make(BuiltInOperator::implicitMultiply));
    } else {
        removeOperator(*modulo);
        addOperator(percent, Relation::equalTo, *Operator::make(BuiltInOperator::factorial));
    }
}

void OperatorSet::setOperators(std::vector<OperatorPtr> operators)
{
    operators_ = std::move(operators);
    operatorsChanged();
}

void OperatorSet::operatorsChanged()
{
    knownTokens_.clear();
    for (const OperatorPtr& op : operators_) {
        for (const QString& token : op->tokens())
            knownTokens_.insert(token);
    }
    std::lock_guard lock(lookupMutex_);
    // The atomic pointer is cleared before the snapshot is released, under the mutex lookup()
    // builds with, so the unlocked fast path in lookup() stops offering a snapshot that is being
    // freed.
    lookup_.store(nullptr, std::memory_order_release);
    lookupOwner_.reset();
}

void OperatorSet::removeOperator(const Operator& op)
{
    // Only the first equal operator is erased; if none matches, nothing changes and nothing is
    // invalidated.
    for (auto it = operators_.begin(); it != operators_.end(); ++it) {
        if (**it == op) {
            operators_.erase(it);
            operatorsChanged();
            return;
        }
    }
}

void OperatorSet::addOperator(OperatorPtr op, Relation relation, const Operator& existing)
{
    const auto reference = std::find_if(operators_.begin(), operators_.end(),
                                        [&](const OperatorPtr& listed) { return *listed == existing; });
    if (reference == operators_.end())
        return;
    const std::optional<int> referenceLevel = (*reference)->precedence();
    if (!referenceLevel)
        qFatal("Existing operator missing precedence %s", qPrintable((*reference)->description()));
    const int p = *referenceLevel;

    // The new level, and which listed operators move up one level to make room.
    const int newLevel = relation == Relation::greaterThan ? p + 1 : p;
    // With lessThan and a reference at 7, the new operator takes 7 and every level from 7 up rises
    // by one, so 12 becomes 13; equalTo moves nothing; greaterThan takes p + 1 and lifts only the
    // levels above p.
    const auto moves = [&](int level) {
        switch (relation) {
        case Relation::lessThan:
            return level >= p;
        case Relation::equalTo:
            return false;
        case Relation::greaterThan:
            return level > p;
        }
        return false;
    };
    std::vector<int> levels;
    levels.reserve(operators_.size());
    for (const OperatorPtr& listed : operators_) {
        if (!listed->precedence())
            qFatal("Operator missing precedence: %s", qPrintable(listed->description()));
        const int level = *listed->precedence();
        levels.push_back(moves(level) ? level + 1 : level);
    }

    // An operator equal to one already listed only adds its spellings; its precedence and the
    // levels computed above are discarded.
    for (const OperatorPtr& listed : operators_) {
        if (*listed == *op) {
            listed->addTokens(op->tokens());
            operatorsChanged();
            return;
        }
    }
    QStringList clashes;
    // Any spelling already in use refuses the whole operator, and the refusal is only logged.
    for (const QString& token : op->tokens()) {
        if (knownTokens_.contains(token))
            clashes.append(token);
    }
    if (!clashes.isEmpty()) {
        qCDebug(lcMath).noquote() << "cannot add operator with conflicting tokens: " + quotedList(clashes);
        return;
    }

    std::vector<OperatorPtr> replaced;
    replaced.reserve(operators_.size() + 1);
    // Listed operators are replaced by fresh copies at their new levels rather than changed in
    // place, so Operator objects held elsewhere keep the precedence they had.
    for (std::size_t i = 0; i < operators_.size(); ++i) {
        const Operator& old = *operators_[i];
        auto fresh = std::make_shared<Operator>(old.function(), old.arity(), old.associativity(), old.tokens());
        fresh->setPrecedence(levels[i]);
        replaced.push_back(std::move(fresh));
    }
    setOperators(std::move(replaced));
    op->setPrecedence(newLevel);
    operators_.push_back(std::move(op));
    // A second refresh is needed because setOperators ran before op was appended, so op's
    // spellings were not yet in knownTokens_.
    operatorsChanged();
}

void OperatorSet::addTokens(const QStringList& tokens, const Operator& target)
{
    QStringList kept;
    for (const QString& token : tokens) {
        // Spellings are lower-cased, and any that already names an operator or repeats in the list
        // is dropped, so ["MOD", "mod"] adds "mod" once; if no operator equals target, nothing
        // changes.
        const QString lowered = lowerCased(token);
        if (operatorsSpelled(lowered).empty() && !kept.contains(lowered))
            kept.append(lowered);
    }
    for (const OperatorPtr& listed : operators_) {
        if (*listed == target) {
            listed->addTokens(kept);
            operatorsChanged();
            return;
        }
    }
}

const OperatorSet::Lookup& OperatorSet::lookup() const
{
    // The acquire load pairs with the release store, so a reader that sees the pointer also sees a
    // complete snapshot; the locked path checks lookupOwner_ again in case another thread has
    // already built it.
    if (const Lookup* ready = lookup_.load(std::memory_order_acquire))
        return *ready;
    std::lock_guard lock(lookupMutex_);
    if (!lookupOwner_) {
        auto made = std::make_unique<Lookup>();
        made->tokenSet = std::make_shared<const OperatorTokenSet>(knownTokens_);
        // The ordered map groups operators by exact spelling and sorts spellings by UTF-16 unit,
        // the order operatorsSpelled's lower_bound needs. Within one spelling operators keep list
        // order, so "-" gives subtract before negate.
        std::map<std::u16string, std::vector<OperatorPtr>> bySpelling;
        for (const OperatorPtr& op : operators_) {
            for (const QString& token : op->tokens())
                bySpelling[std::u16string(reinterpret_cast<const char16_t*>(token.utf16()), std::size_t(token.size()))]
                    .push_back(op);
        }
        made->bySpelling.assign(bySpelling.begin(), bySpelling.end());
        made->asciiSpelling.fill(-1);
        for (std::size_t i = 0; i < made->bySpelling.size(); ++i) {
            const std::u16string& spelling = made->bySpelling[i].first;
            if (spelling.size() == 1 && spelling[0] < 128)
                made->asciiSpelling[spelling[0]] = int(i);
        }
        lookupOwner_ = std::move(made);
        lookup_.store(lookupOwner_.get(), std::memory_order_release);
    }
    return *lookupOwner_;
}

std::shared_ptr<const OperatorTokenSet> OperatorSet::operatorTokenSet() const { return lookup().tokenSet; }

// The reference points into the current snapshot and stays valid only until the next
// operatorsChanged. Spellings match exactly, and an unknown one yields a shared empty vector.
const std::vector<OperatorPtr>& OperatorSet::operatorsSpelled(QStringView token) const
{
    static const std::vector<OperatorPtr> none;
    const Lookup& lookupTable = lookup();
    if (token.size() == 1 && token[0].unicode() < 128) {
        const int entry = lookupTable.asciiSpelling[token[0].unicode()];
        return entry < 0 ? none : lookupTable.bySpelling[std::size_t(entry)].second;
    }
    const auto& table = lookupTable.bySpelling;
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(token.utf16()), std::size_t(token.size()));
    const auto found = std::lower_bound(table.begin(), table.end(), wanted,
                                        [](const auto& entry, std::u16string_view key) { return entry.first < key; });
    return found != table.end() && found->first == wanted ? found->second : none;
}

std::vector<OperatorPtr> OperatorSet::operators(const QString& token, std::optional<Operator::Arity> arity,
                                                std::optional<Operator::Associativity> associativity) const
{
    std::vector<OperatorPtr> found;
    for (const OperatorPtr& op : operatorsSpelled(token)) {
        // An absent filter accepts any value: "-" with unary arity yields negate, with binary
        // arity subtract, and with no filter both.
        if ((!arity || op->arity() == *arity) && (!associativity || op->associativity() == *associativity))
            found.push_back(op);
    }
    return found;
}

} // namespace quillery::math
