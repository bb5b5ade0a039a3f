#pragma once

#include "formats/markup/HTMLBeautifier.h"

#include <gumbo.h>

#include <optional>
#include <string>

namespace quillery::markup {

// Writes a parsed HTML document back as indented UTF-8 text:
//   - the doctype first: "<!doctype NAME>" without identifiers, otherwise
//     `<!DOCTYPE NAME PUBLIC "…" "…">` or `<!DOCTYPE NAME SYSTEM "…">`; then the document's nodes;
//   - every element starts a line, indented by `indentation` blanks per level of nesting (at most
//     kMaxIndentLevels levels; deeper ones stay at that indentation, so the output stays linear in
//     the input); its closing tag goes on a line of its own at the same indentation;
//   - except that an element holding only text and phrasing elements (a, abbr, b, bdi, bdo, br,
//     button, cite, code, data, del, dfn, em, font, i, img, input, ins, kbd, label, mark, q, s,
//     samp, small, span, strike, strong, sub, sup, textarea, time, tt, u, var, wbr) that hold only
//     the same, stays on one line with its content; so does an element with no content;
//   - between the children of a multi-line element, a run of text and such phrasing elements goes
//     on one line; a run of nothing but white space is dropped;
//   - text has each run of white space collapsed to one blank, and a line's content loses the
//     blanks at its ends; inside pre, listing, textarea, script, style, xmp, iframe, noembed,
//     noframes and plaintext the content is written as it came (with the line feed that keeps a
//     leading line feed of pre, listing and textarea);
//   - void elements (br, img, input, meta, …) have no closing tag; attributes come in source order
//     as name="value", an empty value as the bare name;
//   - "&", "<" and ">" in text and "&" and '"' in attribute values are escaped, U+00A0 is written as
//     "&nbsp;"; the content of script, style, xmp, iframe, noembed, noframes and plaintext is not
//     escaped;
//   - comments go on a line of their own;
//   - the whole text is trimmed of white space at both ends.
// Nothing, with passedLimit, when the text would be longer than the limit (in UTF-16 units): writing
// stops there. Nothing here recurses with the document's nesting.
LimitedText<std::string> serializeDocument(const GumboNode* document, int indentation, OutputLimit limit);

} // namespace quillery::markup
