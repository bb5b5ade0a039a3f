#pragma once

#include <QString>

namespace quillery::markup {

struct MarkdownOptions {
    // Raw HTML blocks and inline HTML, and links to javascript:, vbscript:, file: and data: URLs
    // (other than images), are kept as written. Off, the converter's safe mode replaces raw HTML
    // by "<!-- raw HTML omitted -->" and empties such links. Only for a view that runs no script
    // of the content.
    bool keepRawHtml = false;
};

// CommonMark to HTML, without extensions. Never fails; any thread may call it.
[[nodiscard]] QString markdownToHtml(const QString& markdown, MarkdownOptions options = {});

} // namespace quillery::markup
