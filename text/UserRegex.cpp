#include "text/UserRegex.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quillery {

namespace {

// ICU's own default; the backtracking stack of a linear pattern grows with the text (a repeated
// literal keeps 16 bytes per unit), so larger texts get more.
constexpr int64_t kBaseStackBytes = 8 * 1024 * 1024;
constexpr int64_t kStackBytesPerUnit = 32;
// Without a limit ICU stops growing its stack at its last doubling (1 GiB); with this one it grows
// to just under 2 GiB, enough for a repeated literal over 64 Mi units.
constexpr int64_t kMaxStackBytes = 1073741820;
// The units of a pattern that add to its allowance per unit of text.
constexpr int64_t kPatternUnitsCounted = 32;

int64_t stepsFor(int64_t units, int64_t operationsPerUnit)
{
    return RegexBudget::kAttemptSteps + units * operationsPerUnit / RegexBudget::kOperationsPerStep;
}

bool isQuantifier(char16_t c) { return c == u'*' || c == u'+' || c == u'?' || c == u'{'; }

// Where the atoms of possessive loops start and their quantifiers are, found by one walk over the
// pattern that knows its escapes, sets, comments and groups. Nothing when the walk meets what it
// does not read for sure; the pattern is then left as it is.
class PossessiveLoops {
public:
    struct Loop {
        qsizetype atomStart;
        qsizetype quantifier; // "*+" or "++"
    };

    static std::optional<std::vector<Loop>> find(QStringView pattern)
    {
        PossessiveLoops walk(pattern);
        if (!walk.read())
            return std::nullopt;
        return std::move(walk.loops_);
    }

private:
    explicit PossessiveLoops(QStringView pattern) : pattern_(pattern) {}

    char16_t at(qsizetype i) const { return i < pattern_.size() ? pattern_[i].unicode() : 0; }

    bool read()
    {
        std::vector<qsizetype> openGroups;
        for (qsizetype i = 0; i < pattern_.size();) {
            const char16_t c = pattern_[i].unicode();
            if (c == u'\\') {
                if (!skipEscape(i))
                    return false;
            } else if (c == u'[') {
                if (!skipSet(i))
                    return false;
            } else if (c == u'(' && at(i + 1) == u'?' && at(i + 2) == u'#') {
                const qsizetype end = pattern_.indexOf(u')', i);
                if (end < 0)
                    return false;
                i = end + 1;
            } else if (c == u'(') {
                if (at(i + 1) == u'?' && setsCommentsMode(i + 2))
                    return false;
                openGroups.push_back(i++);
            } else if (c == u')') {
                if (openGroups.empty())
                    return false;
                const qsizetype start = openGroups.back();
                openGroups.pop_back();
                i = afterAtom(start, i + 1);
            } else if (c == u'^' || c == u'$') {
                i = afterAtom(i, i + 1);
            } else {
                ++i;
            }
        }
        return openGroups.empty();
    }

    // Records a possessive loop when one follows the atom that ends at end; returns where to go on.
    qsizetype afterAtom(qsizetype start, qsizetype end)
    {
        if ((at(end) == u'*' || at(end) == u'+') && at(end + 1) == u'+' && !isQuantifier(at(end + 2))) {
            loops_.push_back({start, end});
            return end + 2;
        }
        return end;
    }

    // Steps over the escape at i; false for "\Q", whose quoted text runs to "\E".
    bool skipEscape(qsizetype& i) const
    {
        const char16_t kind = at(i + 1);
        if (kind == u'Q' || kind == 0)
            return false;
        if (at(i + 2) == u'{' && (kind == u'x' || kind == u'p' || kind == u'P' || kind == u'N')) {
            const qsizetype end = pattern_.indexOf(u'}', i + 3);
            if (end < 0)
                return false;
            i = end + 1;
            return true;
        }
        i += QChar::isHighSurrogate(kind) && QChar::isLowSurrogate(at(i + 2)) ? 3 : 2;
        return true;
    }

    // Steps over the set that opens at i, with the sets nested in it.
    bool skipSet(qsizetype& i) const
    {
        int depth = 0;
        while (i < pattern_.size()) {
            const char16_t c = pattern_[i].unicode();
            if (c == u'\\') {
                if (!skipEscape(i))
                    return false;
                continue;
            }
            if (c == u'[') {
                ++depth;
                ++i;
                // Whether a "]" right after "[" or "[^" is a member or closes the set is not
                // read here.
                if (at(i) == u'^')
                    ++i;
                if (at(i) == u']')
                    return false;
                continue;
            }
            ++i;
            if (c == u']' && --depth == 0)
                return true;
        }
        return false;
    }

    // Whether the flags after "(?" at i switch on comments and blanks ("(?x)", "(?i-x:", "(?x:").
    bool setsCommentsMode(qsizetype i) const
    {
        bool on = true;
        for (; i < pattern_.size(); ++i) {
            const char16_t c = pattern_[i].unicode();
            if (c == u'-')
                on = false;
            else if (c == u'x' && on)
                return true;
            else if (!(c >= u'a' && c <= u'z'))
                return false;
        }
        return false;
    }

    QStringView pattern_;
    std::vector<Loop> loops_;
};

} // namespace

QString withAtomicPossessiveLoops(QStringView pattern, uint32_t flags)
{
    if ((flags & (UREGEX_COMMENTS | UREGEX_LITERAL)) != 0 || !pattern.contains(u'+'))
        return pattern.toString();
    const std::optional<std::vector<PossessiveLoops::Loop>> loops = PossessiveLoops::find(pattern);
    if (!loops || loops->empty())
        return pattern.toString();
    std::vector<qsizetype> opens;
    std::vector<qsizetype> closes; // the possessive "+" of each loop, which becomes ")"
    for (const PossessiveLoops::Loop& loop : *loops) {
        opens.push_back(loop.atomStart);
        closes.push_back(loop.quantifier + 1);
    }
    std::sort(opens.begin(), opens.end());
    std::sort(closes.begin(), closes.end());
    QString rewritten;
    rewritten.reserve(pattern.size() + 3 * qsizetype(opens.size()));
    auto open = opens.begin();
    auto close = closes.begin();
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        for (; open != opens.end() && *open == i; ++open)
            rewritten += u"(?>";
        if (close != closes.end() && *close == i) {
            rewritten += u')';
            ++close;
        } else {
            rewritten += pattern[i];
        }
    }
    return rewritten;
}

icu::UnicodeString icuView(QStringView text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text, int32_t start, int32_t length)
{
    if (length < 0)
        length = text.length() - start;
    return QString(reinterpret_cast<const QChar*>(text.getBuffer() + start), length);
}

std::optional<UserRegex> UserRegex::compile(const QString& pattern, uint32_t flags, QString* error)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::shared_ptr<const icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icuView(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        if (error)
            *error = QStringLiteral("%1 at offset %2").arg(QString::fromLatin1(u_errorName(status))).arg(parseError.offset);
        return std::nullopt;
    }
    // Errors are the user's pattern's; only one that compiles is replaced by its atomic form.
    if (const QString atomic = withAtomicPossessiveLoops(pattern, flags); atomic != pattern) {
        std::shared_ptr<const icu::RegexPattern> rewritten(
            icu::RegexPattern::compile(icuView(atomic), flags, parseError, status));
        if (U_SUCCESS(status) && rewritten)
            compiled = std::move(rewritten);
        status = U_ZERO_ERROR;
    }
    // Only a matcher knows the group count; ask one once here.
    std::unique_ptr<icu::RegexMatcher> probe(compiled->matcher(status));
    const int32_t groupCount = (U_SUCCESS(status) && probe) ? probe->groupCount() : 0;
    return UserRegex(std::move(compiled), pattern, flags, groupCount);
}

UserRegex::Outcome UserRegex::forEachMatch(const QString& text,
                                           const std::function<bool(const icu::RegexMatcher&)>& visit,
                                           RegexBudget* budget) const
{
    RegexScan scan(*this, text, budget);
    while (scan.findNext()) {
        if (!visit(scan.match()))
            return Outcome::finished;
    }
    return scan.outcome();
}

RegexBudget::RegexBudget(std::function<bool()> isCancelled) : isCancelled_(std::move(isCancelled)) {}

bool RegexBudget::isExhausted(const UserRegex& regex) const
{
    std::lock_guard lock(mutex_);
    const auto found = spending_.find(Key(regex.source(), regex.flags()));
    return found != spending_.end() && found->second.exhausted;
}

int64_t RegexBudget::stepsSpent(const UserRegex& regex) const
{
    std::lock_guard lock(mutex_);
    const auto found = spending_.find(Key(regex.source(), regex.flags()));
    return found != spending_.end() ? found->second.steps : 0;
}

int64_t RegexBudget::attemptOperationsPerUnit(const UserRegex& regex)
{
    // Measured linear patterns need from 1 (a+, \b) to 8 (an alternation of 16 letters repeated)
    // operations per unit of text in one attempt; a larger pattern may need more, but only the
    // first units count: otherwise padding (a comment, alternatives that never match) would buy a
    // runaway pattern minutes of backtracking.
    const int64_t patternSize = std::min<int64_t>(regex.source().size(), kPatternUnitsCounted);
    return 8 + 2 * patternSize;
}

int64_t RegexBudget::runOperationsPerUnit(const UserRegex& regex)
{
    // Whole scans also retry from every start position: ".*x" over lines of 120 units takes 35
    // operations per unit.
    return 8 * attemptOperationsPerUnit(regex);
}

RegexBudget::Spending RegexBudget::beginScan(const UserRegex& regex, int64_t units)
{
    std::lock_guard lock(mutex_);
    Spending& spending = spending_[Key(regex.source(), regex.flags())];
    spending.units += units;
    return spending;
}

void RegexBudget::endScan(const UserRegex& regex, int64_t steps, bool exhausted)
{
    std::lock_guard lock(mutex_);
    Spending& spending = spending_[Key(regex.source(), regex.flags())];
    spending.steps += steps;
    spending.exhausted = spending.exhausted || exhausted;
}

RegexScan::RegexScan(const UserRegex& regex, QStringView text, RegexBudget* budget)
    : RegexScan(regex, text, 0, text.size(), budget, Bounds::opaque)
{
}

RegexScan::RegexScan(const UserRegex& regex, QStringView text, qsizetype start, qsizetype end, RegexBudget* budget)
    : RegexScan(regex, text, start, end, budget, Bounds::transparent)
{
}

RegexScan::RegexScan(const UserRegex& regex, QStringView text, qsizetype start, qsizetype end, RegexBudget* budget,
                     Bounds bounds)
    : regex_(regex), ownBudget_(budget ? nullptr : std::make_unique<RegexBudget>()),
      budget_(budget ? *budget : *ownBudget_), view_(icuView(text)), rangeEnd_(end), attemptStart_(start),
      attemptOperationsPerUnit_(RegexBudget::attemptOperationsPerUnit(regex))
{
    const qsizetype units = end - start;
    const RegexBudget::Spending before = budget_.beginScan(regex, units);
    stepsBefore_ = before.steps;
    runAllowance_ = stepsFor(before.units, RegexBudget::runOperationsPerUnit(regex));
    if (before.exhausted) {
        outcome_ = UserRegex::Outcome::timedOut;
        return;
    }
    if (budget_.isCancelled()) {
        outcome_ = UserRegex::Outcome::cancelled;
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(regex.pattern().matcher(view_, status));
    if (U_FAILURE(status) || !matcher_) {
        matcher_.reset();
        outcome_ = UserRegex::Outcome::failed;
        return;
    }
    const int64_t stackBytes = std::min<int64_t>(kBaseStackBytes + kStackBytesPerUnit * units, kMaxStackBytes);
    matcher_->setStackLimit(int32_t(stackBytes), status);
    matcher_->setMatchCallback(&RegexScan::onSteps, this, status);
    matcher_->setFindProgressCallback(&RegexScan::onNextStart, this, status);
    if (bounds == Bounds::transparent) {
        matcher_->useTransparentBounds(true);
        matcher_->useAnchoringBounds(false);
        matcher_->region(start, end, status);
    }
    if (U_FAILURE(status)) {
        matcher_.reset();
        outcome_ = UserRegex::Outcome::failed;
    }
}

RegexScan::~RegexScan()
{
    budget_.endScan(regex_, stepsOfEarlierRanges_ + stepsNow_, outcome_ == UserRegex::Outcome::timedOut);
}

bool RegexScan::setRange(qsizetype start, qsizetype end)
{
    if (!matcher_ || outcome_ != UserRegex::Outcome::finished)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    matcher_->region(start, end, status);
    if (U_FAILURE(status)) {
        stop(UserRegex::Outcome::failed);
        return false;
    }
    // A new region starts ICU's count of steps afresh.
    stepsOfEarlierRanges_ += stepsNow_;
    stepsNow_ = 0;
    rangeEnd_ = end;
    attemptStart_ = start;
    attemptStartSteps_ = 0;
    return true;
}

bool RegexScan::findNext()
{
    if (!matcher_ || outcome_ != UserRegex::Outcome::finished)
        return false;
    if (budget_.isCancelled()) {
        stop(UserRegex::Outcome::cancelled);
        return false;
    }
    attemptStartSteps_ = stepsNow_;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher_->find(status);
    if (U_FAILURE(status)) {
        stopAtFailure(status);
        return false;
    }
    if (found)
        attemptStart_ = matcher_->end(status);
    return found;
}

bool RegexScan::matchAt(qsizetype start, qsizetype end)
{
    if (!setRange(start, end))
        return false;
    if (budget_.isCancelled()) {
        stop(UserRegex::Outcome::cancelled);
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher_->lookingAt(status);
    if (U_FAILURE(status)) {
        stopAtFailure(status);
        return false;
    }
    return found;
}

void RegexScan::stopAtFailure(UErrorCode status)
{
    stop(status == U_REGEX_STACK_OVERFLOW ? UserRegex::Outcome::stackFull : UserRegex::Outcome::failed);
}

UBool RegexScan::onSteps(const void* scan, int32_t steps)
{
    return static_cast<RegexScan*>(const_cast<void*>(scan))->mayGoOn(steps);
}

UBool RegexScan::onNextStart(const void* scan, int64_t index)
{
    auto* self = static_cast<RegexScan*>(const_cast<void*>(scan));
    self->attemptStart_ = index;
    self->attemptStartSteps_ = self->stepsNow_;
    return true;
}

bool RegexScan::mayGoOn(int64_t steps)
{
    stepsNow_ = steps;
    if (budget_.isCancelled()) {
        stop(UserRegex::Outcome::cancelled);
        return false;
    }
    const int64_t attemptAllowance = stepsFor(rangeEnd_ - attemptStart_, attemptOperationsPerUnit_);
    if (steps - attemptStartSteps_ > attemptAllowance
        || stepsBefore_ + stepsOfEarlierRanges_ + steps > runAllowance_) {
        stop(UserRegex::Outcome::timedOut);
        return false;
    }
    return true;
}

void RegexScan::stop(UserRegex::Outcome outcome)
{
    if (outcome_ == UserRegex::Outcome::finished)
        outcome_ = outcome;
}

} // namespace quillery
