/*
 * Finds tokens that hold a decimal digit in any script and rewrites them through a caller's
 * function, copying the text around them as it is. containsDecimalDigit filters both whole lines
 * (as the default mayRewrite) and single tokens. rewriteNumberTokens walks the lines with
 * forEachLine and their tokens with the tokenizer, and builds output only from the first real
 * change on.
 */
#include "text/NumberScan.h"

#include "base/LargeBuffers.h"
#include "base/Limits.h"
#include "text/LexicalTokenizer.h"
#include "text/Lines.h"

#include <unicode/uchar.h>

namespace quillery {

bool containsDecimalDigit(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        // ASCII is settled directly; only other units reach ICU.
        if (c < 0x80) {
            if (c >= u'0' && c <= u'9')
                return true;
            continue;
        }
        // A surrogate pair is read as one code point, so digits beyond the BMP count; a lone
        // surrogate goes to u_isdigit as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        if (u_isdigit(UChar32(c)))
            return true;
    }
    return false;
}

LimitedText<QString> rewriteNumberTokens(const QString& text, OutputLimit limit, LexicalTokenizer& tokenizer,
                                         const std::function<void(QStringView, QString&)>& rewrite,
                                         bool (*mayRewrite)(QStringView))
{
    // The output is begun at the first token that changes: until then the text is only read, and a
    // text without one comes back as it is, shared.
    QString output;
    bool changed = false;
    qsizetype copied = 0; // the text before this is in output, rewritten
    QString replacement;
    bool withinLimit = true;
    forEachLine(text, [&](QStringView line) {
        if (!withinLimit || !mayRewrite(line))
            return;
        // Token positions are relative to their line; lineStart turns them into offsets in text,
        // the same offsets that copied counts in.
        const qsizetype lineStart = line.utf16() - QStringView(text).utf16();
        tokenizer.forEachToken(line, [&](const LexicalToken& token) {
            if (!withinLimit || !containsDecimalDigit(token.text))
                return;
            replacement.clear();
            rewrite(token.text, replacement);
            if (replacement == token.text)
                return;
            // Room for the text and an eighth more is reserved once, on the first change.
            if (!changed)
                reserveLarge(output, text.size() + text.size() / 8);
            changed = true;
            // Example: "a 12 b" with 12 rewritten to "twelve" appends "a " and "twelve" and sets
            // copied to 4; the tail " b" is added at the end.
            output += QStringView(text).sliced(copied, lineStart + token.start - copied);
            output += replacement;
            copied = lineStart + token.end;
            withinLimit = limit.fits(output.size());
        });
    });
    if (!changed)
        return {text};
    if (withinLimit)
        output += QStringView(text).sliced(copied);
    if (!withinLimit || !limit.fits(output.size()))
        return LimitedText<QString>::overLimit();
    return {std::move(output)};
}

} // namespace quillery
