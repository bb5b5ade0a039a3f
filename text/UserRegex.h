#pragma once

#include <QString>
#include <QStringView>

#include <unicode/regex.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quillery {

class RegexBudget;

// A user's regular expression, compiled by ICU. Matching always runs under a RegexBudget, so a
// pattern with catastrophic backtracking ends with Outcome::timedOut instead of hanging a run.
// A compiled pattern may be used from several threads at once.
class UserRegex {
public:
    // Nothing when the pattern does not compile; *error then holds ICU's description.
    static std::optional<UserRegex> compile(const QString& pattern, uint32_t flags, QString* error = nullptr);

    enum class [[nodiscard]] Outcome {
        finished,
        // The pattern needed far more matching work than its input justifies (see RegexBudget).
        timedOut,
        // The pattern needed more backtracking memory than its input justifies: ICU's stack for
        // one scan holds 8 MiB and 32 bytes a unit of the text it scans, and is full.
        stackFull,
        // The run the matching served was superseded or cancelled.
        cancelled,
        failed,
    };

    // Visits the matches in order; positions of the matcher are UTF-16 units of text. The visitor
    // returns false to stop early. Zero-length matches are visited once each. Without a budget
    // the scan has one of its own.
    Outcome forEachMatch(const QString& text, const std::function<bool(const icu::RegexMatcher&)>& visit,
                         RegexBudget* budget = nullptr) const;

    const icu::RegexPattern& pattern() const { return *pattern_; }
    const QString& source() const { return source_; }
    uint32_t flags() const { return flags_; }

    // The number of capture groups of the pattern.
    int32_t groupCount() const { return groupCount_; }

private:
    UserRegex(std::shared_ptr<const icu::RegexPattern> pattern, QString source, uint32_t flags, int32_t groupCount)
        : pattern_(std::move(pattern)), source_(std::move(source)), flags_(flags), groupCount_(groupCount)
    {
    }

    std::shared_ptr<const icu::RegexPattern> pattern_;
    QString source_;
    uint32_t flags_ = 0;
    int32_t groupCount_ = 0;
};

// The matching work that one run may spend on each pattern, shared by every scan of the run (all
// lines, all matches, all actions, called workflows too).
//
// Work is counted in ICU's matching steps: one step is 10,000 operations of the matching engine,
// roughly 0.15 to 0.4 ms on a current machine. A linear-time pattern does a few operations per
// unit of text, so two limits tell pathological backtracking from a merely large input:
//   - one match attempt (the work from one start position) may take kAttemptSteps plus a share
//     that grows with the text after its start and with the size of a short pattern (a longer one
//     gets no more, so a pattern cannot be padded into minutes of work);
//   - all scans of one pattern in the run may take kAttemptSteps plus a larger share of all the
//     text they were given, which bounds a whole scan that is quadratic in its input.
// A pattern that exceeds either limit is exhausted: its scan ends with Outcome::timedOut and every
// later scan of the same pattern (same source and flags) in the run ends so at once.
//
// A budget may be used from several threads; a scan uses it from its own.
class RegexBudget {
public:
    // About a quarter of a second of matching.
    static constexpr int64_t kAttemptSteps = 1250;
    static constexpr int64_t kOperationsPerStep = 10000;

    // isCancelled is asked between matches and during long ones; true stops every scan at once.
    explicit RegexBudget(std::function<bool()> isCancelled = {});
    RegexBudget(const RegexBudget&) = delete;
    RegexBudget& operator=(const RegexBudget&) = delete;

    bool isCancelled() const { return isCancelled_ && isCancelled_(); }
    bool isExhausted(const UserRegex& regex) const;
    // The steps spent on the pattern in this run so far (scans under way count when they end).
    int64_t stepsSpent(const UserRegex& regex) const;

    // Operations of the matching engine allowed per unit of text, one attempt or all scans.
    static int64_t attemptOperationsPerUnit(const UserRegex& regex);
    static int64_t runOperationsPerUnit(const UserRegex& regex);

private:
    friend class RegexScan;

    struct Spending {
        int64_t steps = 0;
        int64_t units = 0;
        bool exhausted = false;
    };
    using Key = std::pair<QString, uint32_t>;

    // What the pattern had spent and been given before a scan starts, with the scan's units added.
    Spending beginScan(const UserRegex& regex, int64_t units);
    void endScan(const UserRegex& regex, int64_t steps, bool exhausted);

    std::function<bool()> isCancelled_;
    mutable std::mutex mutex_;
    std::map<Key, Spending> spending_;
};

// One scan of a text for the matches of a pattern, under a budget. Drive it with findNext(); the
// matcher then holds the match. The scan neither copies nor moves: ICU calls back into it.
class RegexScan {
public:
    // text must outlive the scan and stay unchanged. Without a budget the scan has one of its own.
    RegexScan(const UserRegex& regex, QStringView text, RegexBudget* budget = nullptr);
    // A scan of text[start, end) only, which sees the text around it as a scan of the whole text
    // does: look-arounds, "^", "$" and "\b" at the range's edges read the units beyond them (also
    // in the ranges set later). The budget is charged for the range's units.
    RegexScan(const UserRegex& regex, QStringView text, qsizetype start, qsizetype end, RegexBudget* budget);
    ~RegexScan();
    RegexScan(const RegexScan&) = delete;
    RegexScan& operator=(const RegexScan&) = delete;

    // Limits the following matches to [start, end) of the text, as ICU's region does. False when
    // the scan already ended.
    bool setRange(qsizetype start, qsizetype end);

    // Finds the next match. False when there is none or the scan had to stop: outcome() says which.
    bool findNext();
    // Tries one match that starts at `start` and ends by `end`, as findNext() would try it there,
    // for a scan made over a range (which reads the text around it). False when there is none
    // there or the scan had to stop.
    bool matchAt(qsizetype start, qsizetype end);
    const icu::RegexMatcher& match() const { return *matcher_; }
    // finished until the scan stops for a reason other than having no more matches.
    UserRegex::Outcome outcome() const { return outcome_; }

private:
    enum class Bounds { opaque, transparent };
    RegexScan(const UserRegex& regex, QStringView text, qsizetype start, qsizetype end, RegexBudget* budget,
              Bounds bounds);

    // Ends the scan after ICU reported a failure, unless a callback of ours stopped it first.
    void stopAtFailure(UErrorCode status);
    static UBool onSteps(const void* scan, int32_t steps);
    static UBool onNextStart(const void* scan, int64_t index);
    bool mayGoOn(int64_t steps);
    void stop(UserRegex::Outcome outcome);

    const UserRegex& regex_;
    std::unique_ptr<RegexBudget> ownBudget_;
    RegexBudget& budget_;
    icu::UnicodeString view_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
    UserRegex::Outcome outcome_ = UserRegex::Outcome::finished;

    // Steps of the pattern before this scan, and what the run allows it in all.
    int64_t stepsBefore_ = 0;
    int64_t runAllowance_ = 0;
    // Steps of ranges this scan finished with (ICU counts afresh for each range).
    int64_t stepsOfEarlierRanges_ = 0;
    int64_t stepsNow_ = 0;
    int64_t rangeEnd_ = 0;
    int64_t attemptStart_ = 0;
    int64_t attemptStartSteps_ = 0;
    int64_t attemptOperationsPerUnit_ = 0;
};

// The pattern ICU is given for a user's pattern: the same, but with each possessive loop "X*+" or
// "X++" over a group or an anchor written as the atomic group "(?>X*)" or "(?>X+)", which means the
// same. ICU's possessive loops never check that an iteration took in text, so a body that can match
// nothing repeats until the backtracking stack is full (8 MiB and more per scan, up to 2 GiB on a
// long text) and the scan fails; its atomic loops stop there. Left as it is when the pattern is
// read with comments and blanks (UREGEX_COMMENTS, "(?x)"), is literal, or quotes with "\Q".
QString withAtomicPossessiveLoops(QStringView pattern, uint32_t flags);

// A read-only ICU view of a text's UTF-16 units, without copying. text must outlive the view.
icu::UnicodeString icuView(QStringView text);

// The QString of an ICU string's range.
QString fromIcu(const icu::UnicodeString& text, int32_t start = 0, int32_t length = -1);

} // namespace quillery
