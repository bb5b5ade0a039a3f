#include "text/UserRegex.h"

namespace quillery {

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
    // Only a matcher knows the group count; ask one once here.
    std::unique_ptr<icu::RegexMatcher> probe(compiled->matcher(status));
    const int32_t groupCount = (U_SUCCESS(status) && probe) ? probe->groupCount() : 0;
    return UserRegex(std::move(compiled), groupCount);
}

std::unique_ptr<icu::RegexMatcher> UserRegex::matcher(const icu::UnicodeString& text) const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(text, status));
    if (U_FAILURE(status))
        return nullptr;
    m->setTimeLimit(kTimeLimit, status);
    return U_SUCCESS(status) ? std::move(m) : nullptr;
}

UserRegex::Outcome UserRegex::forEachMatch(const QString& text,
                                           const std::function<bool(const icu::RegexMatcher&)>& visit) const
{
    const icu::UnicodeString view = icuView(text);
    std::unique_ptr<icu::RegexMatcher> m = matcher(view);
    if (!m)
        return Outcome::failed;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = m->find(status);
        if (status == U_REGEX_TIME_OUT)
            return Outcome::timedOut;
        if (U_FAILURE(status))
            return Outcome::failed;
        if (!found)
            return Outcome::finished;
        if (!visit(*m))
            return Outcome::finished;
    }
}

} // namespace quillery
