#pragma once

#include <QString>
#include <QStringView>

#include <unicode/regex.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillery {

// A user's regular expression, compiled by ICU. Matching always runs under a time limit, so a
// pattern with catastrophic backtracking ends with Outcome::timedOut instead of hanging a run.
// A compiled pattern may be used from several threads at once.
class UserRegex {
public:
    // Roughly ten seconds of matching per match operation on a current machine.
    static constexpr int32_t kTimeLimit = 10000;

    // Nothing when the pattern does not compile; *error then holds ICU's description.
    static std::optional<UserRegex> compile(const QString& pattern, uint32_t flags, QString* error = nullptr);

    enum class [[nodiscard]] Outcome { finished, timedOut, failed };

    // Visits the matches in order; positions of the matcher are UTF-16 units of text. The visitor
    // returns false to stop early. Zero-length matches are visited once each.
    Outcome forEachMatch(const QString& text, const std::function<bool(const icu::RegexMatcher&)>& visit) const;

    // A matcher over text for callers that drive matching themselves (replacements). text must
    // outlive the matcher and stay unchanged. Nothing when ICU cannot make one.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const;

    const icu::RegexPattern& pattern() const { return *pattern_; }

    // The number of capture groups of the pattern.
    int32_t groupCount() const { return groupCount_; }

private:
    UserRegex(std::shared_ptr<const icu::RegexPattern> pattern, int32_t groupCount)
        : pattern_(std::move(pattern)), groupCount_(groupCount)
    {
    }

    std::shared_ptr<const icu::RegexPattern> pattern_;
    int32_t groupCount_ = 0;
};

// A read-only ICU view of a text's UTF-16 units, without copying. text must outlive the view.
icu::UnicodeString icuView(QStringView text);

// The QString of an ICU string's range.
QString fromIcu(const icu::UnicodeString& text, int32_t start = 0, int32_t length = -1);

} // namespace quillery
