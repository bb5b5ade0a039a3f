#include "text/NumberScan.h"

#include "text/LexicalTokenizer.h"
#include "text/Lines.h"
#include "text/OutputLimit.h"

#include <unicode/uchar.h>

namespace quillery {

bool containsDecimalDigit(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            if (c >= u'0' && c <= u'9')
                return true;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        if (u_isdigit(UChar32(c)))
            return true;
    }
    return false;
}

std::optional<QString> rewriteNumberTokens(QStringView text, LexicalTokenizer& tokenizer,
                                           const std::function<void(QStringView, QString&)>& rewrite)
{
    QString output;
    output.reserve(text.size() + text.size() / 8);
    bool withinLimit = true;
    bool firstLine = true;
    forEachLine(text, [&](QStringView line) {
        if (!withinLimit)
            return;
        if (!firstLine)
            output += u'\n';
        firstLine = false;
        if (!containsDecimalDigit(line)) {
            output += line;
            return;
        }
        // Runs of tokens without digits are copied in one piece.
        qsizetype copiedUpTo = 0;
        tokenizer.forEachToken(line, [&](const LexicalToken& token) {
            if (!withinLimit || !containsDecimalDigit(token.text))
                return;
            output += line.sliced(copiedUpTo, token.start - copiedUpTo);
            rewrite(token.text, output);
            copiedUpTo = token.end;
            withinLimit = fitsOutputLimit(output.size());
        });
        if (withinLimit)
            output += line.sliced(copiedUpTo);
        withinLimit = withinLimit && fitsOutputLimit(output.size());
    });
    if (!withinLimit)
        return std::nullopt;
    return output;
}

} // namespace quillery
