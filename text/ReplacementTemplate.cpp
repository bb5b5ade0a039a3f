#include "text/ReplacementTemplate.h"

namespace quillery {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

ReplacementTemplate::ReplacementTemplate(QStringView templateText, int32_t groupCount)
{
    QString literal;
    const qsizetype size = templateText.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = templateText[i];
        if (c == u'\\') {
            literal += (i + 1 < size) ? templateText[++i] : c;
            continue;
        }
        if (c != u'$' || i + 1 >= size || !isAsciiDigit(templateText[i + 1])) {
            literal += c;
            continue;
        }
        int64_t group = templateText[++i].unicode() - u'0';
        while (i + 1 < size && isAsciiDigit(templateText[i + 1])) {
            const int64_t longer = group * 10 + (templateText[i + 1].unicode() - u'0');
            if (longer > groupCount)
                break;
            group = longer;
            ++i;
        }
        if (!literal.isEmpty()) {
            pieces_.push_back({std::move(literal), -1});
            literal.clear();
        }
        if (group <= groupCount)
            pieces_.push_back({QString(), int32_t(group)});
    }
    if (!literal.isEmpty())
        pieces_.push_back({std::move(literal), -1});
}

void ReplacementTemplate::appendExpansion(QString& out, const icu::RegexMatcher& match, QStringView text) const
{
    for (const Piece& piece : pieces_) {
        if (piece.group < 0) {
            out += piece.literal;
            continue;
        }
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = match.start(piece.group, status);
        const int32_t end = match.end(piece.group, status);
        if (U_SUCCESS(status) && start >= 0 && end >= start)
            out += text.sliced(start, end - start);
    }
}

std::optional<QString> replaceAllMatches(const UserRegex& regex, const QString& text,
                                         const ReplacementTemplate& replacement, RegexBudget* budget,
                                         UserRegex::Outcome* outcome)
{
    RegexScan scan(regex, text, budget);
    QString result;
    bool reserved = false;
    qsizetype copied = 0;
    while (scan.findNext()) {
        const icu::RegexMatcher& matcher = scan.match();
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(status);
        const int32_t end = matcher.end(status);
        if (U_FAILURE(status)) {
            if (outcome)
                *outcome = UserRegex::Outcome::failed;
            return std::nullopt;
        }
        // Once, not while the result is still empty: matches replaced by nothing at the start of
        // the text would otherwise reallocate it at every match.
        if (!reserved) {
            result.reserve(text.size());
            reserved = true;
        }
        result += QStringView(text).sliced(copied, start - copied);
        replacement.appendExpansion(result, matcher, text);
        copied = end;
    }
    if (outcome)
        *outcome = scan.outcome();
    if (scan.outcome() != UserRegex::Outcome::finished)
        return std::nullopt;
    // Without a match the text itself is the result, shared rather than copied.
    if (!reserved)
        return text;
    result += QStringView(text).sliced(copied);
    return result;
}

} // namespace quillery
