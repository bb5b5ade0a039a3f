#pragma once

#include "base/Limits.h"


#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace quillery {

class LexicalTokenizer;

// Whether text holds a decimal digit (general category Nd, any script).
[[nodiscard]] bool containsDecimalDigit(QStringView text);

// The number scan of the number and date actions: text cut into lexical tokens, every token that
// holds a decimal digit handed to rewrite, which appends what replaces it to output (empty at each
// call); every other token is kept. Lines for which mayRewrite answers false (by default: those
// without a digit) are kept whole without being tokenized (tokens never cross a line feed, so the
// result is the same when rewrite would keep every token of such a line). A text in which no
// token changes comes back shared. Nothing, with passedLimit, when the output would pass the limit
// (checked after each change, so it passes it by one replacement at most while building).
LimitedText<QString> rewriteNumberTokens(const QString& text, OutputLimit limit, LexicalTokenizer& tokenizer,
                                         const std::function<void(QStringView token, QString& output)>& rewrite,
                                         bool (*mayRewrite)(QStringView line) = containsDecimalDigit);

} // namespace quillery
