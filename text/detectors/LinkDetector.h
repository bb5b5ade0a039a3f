#pragma once

#include "text/detectors/Detection.h"

#include <QStringView>

#include <functional>
#include <vector>

namespace quillery::detectors {

// The links of a text, in text order, without overlap:
//   - kind link: addresses after "http://", "https://", "ftp://" or "mailto:" (any case), hosts
//     starting with "www.", and bare hosts whose top-level domain is a known one ("example.com",
//     "shop.example.co.uk/cart?id=3"), each with its port, path, query and fragment;
//   - kind emailAddress: e-mail addresses ("name@example.org").
// A link never holds a blank, a control character or a quotation mark; a trailing ".,;:!?'\"" and
// a closing bracket whose opening one is not inside the link stay outside it, so
// "(see https://example.com/a_(b))." gives "https://example.com/a_(b)". A link never starts in the
// middle of a word. Linear in the length of the text.
[[nodiscard]] std::vector<Detection> detectLinks(QStringView text);

// The same links handed to visit one at a time, holding none of them. visit returns false to stop
// early.
void forEachLink(QStringView text, const std::function<bool(const Detection&)>& visit);

} // namespace quillery::detectors
