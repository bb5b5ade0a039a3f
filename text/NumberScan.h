#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace quillery {

class LexicalTokenizer;

// Whether text holds a decimal digit (general category Nd, any script).
[[nodiscard]] bool containsDecimalDigit(QStringView text);

// The number scan of the number and date actions: text cut into lexical tokens, every token that
// holds a decimal digit handed to rewrite, which appends what replaces it to output; every other
// token is copied. Lines without a digit are copied whole without being tokenized (tokens never
// cross a line feed, so the result is the same). Nothing when the output would pass the output
// limit (checked after each token, so it passes it by one replacement at most while building).
[[nodiscard]] std::optional<QString> rewriteNumberTokens(
    QStringView text, LexicalTokenizer& tokenizer,
    const std::function<void(QStringView token, QString& output)>& rewrite);

} // namespace quillery
