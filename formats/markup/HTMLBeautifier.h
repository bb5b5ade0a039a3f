#pragma once

#include "base/Limits.h"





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
};

struct [[nodiscard]] BeautifiedHTML {
    // The laid-out document; nothing when the parser gave up (timedOut, or out of memory), or, with
    // passedLimit, when the text would pass the limit.
    LimitedText<QString> written{};
    // The parser gave up at options.parseTimeLimit: the document is too large or too deeply nested
    // to read in time.
    bool timedOut = false;
};

// Parses a text as a whole HTML document by the HTML5 rules (a fragment gains html, head and body
// elements) and writes it back indented: the doctype, then each element on its own line, except
// that an element holding only text and phrasing elements stays on one line. The layout in full is
// described with serializeDocument() in HTMLSerializer.h. Never throws.
BeautifiedHTML beautifyHTML(const QString& html, const HTMLLayoutOptions& options, OutputLimit limit);

} // namespace quillery::markup
