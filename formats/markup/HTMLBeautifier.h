#pragma once

#include "text/OutputLimit.h"

#include <QString>

#include <chrono>
#include <optional>

namespace quillery::markup {

// Long enough for any document of sane nesting and size; the parser gives up on pathological nesting
// (or a document of many megabytes) after this rather than running for minutes.
inline constexpr std::chrono::milliseconds kHTMLParseTimeLimit{10000};

// Elements nested deeper than this are indented like those at this level, so that the output stays
// linear in the input.
inline constexpr int kMaxIndentLevels = 100;

struct HTMLLayoutOptions {
    int indentation = 1; // blanks per level of nesting
    std::chrono::milliseconds parseTimeLimit = kHTMLParseTimeLimit;
    // The longest text to write, in UTF-16 units.
    qsizetype unitLimit = kOutputLimit;
};

// Parses a text as a whole HTML document by the HTML5 rules (a fragment gains html, head and body
// elements) and writes it back indented: the doctype, then each element on its own line, except
// that an element holding only text and phrasing elements stays on one line. The layout in full is
// described with serializeDocument() in HTMLSerializer.h.
// Nothing when the parser gives up: *parserError is then its message, or stays empty when the
// failure has none (out of memory); nothing too, with *passedLimit set, when the text would be
// longer than options.unitLimit. Never throws.
[[nodiscard]] std::optional<QString> beautifyHTML(const QString& html, const HTMLLayoutOptions& options = {},
                                                  QString* parserError = nullptr, bool* passedLimit = nullptr);

} // namespace quillery::markup
