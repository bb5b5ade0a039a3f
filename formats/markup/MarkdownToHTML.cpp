#include "formats/markup/MarkdownToHTML.h"

#include <cmark.h>

#include <memory>

namespace quillery::markup {

QString markdownToHtml(const QString& markdown, MarkdownOptions options)
{
    const QByteArray utf8 = markdown.toUtf8();
    const int flags = options.keepRawHtml ? CMARK_OPT_UNSAFE : CMARK_OPT_DEFAULT;
    cmark_mem* memory = cmark_get_default_mem_allocator();
    const auto release = [memory](char* text) { memory->free(text); };
    const std::unique_ptr<char, decltype(release)> html(cmark_markdown_to_html(utf8.constData(), std::size_t(utf8.size()), flags),
                                                        release);
    return html ? QString::fromUtf8(html.get()) : QString();
}

} // namespace quillery::markup
