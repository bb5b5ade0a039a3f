#include "formats/markup/MarkdownToHTML.h"

#include "base/Utf8.h"

#include <cmark.h>

#include <memory>

namespace quillery::markup {

QString markdownToHtml(const QString& markdown, MarkdownOptions options)
{
    QByteArray utf8 = markdown.toUtf8();
    // The converter skips a byte order mark that opens its input. Markdown has none: a leading
    // U+FEFF is a character of the text, as it is anywhere else, so a mark is put before it to be
    // skipped instead.
    if (markdown.startsWith(QChar(0xFEFF)))
        utf8.prepend("\xEF\xBB\xBF");
    const int flags = options.keepRawHtml ? CMARK_OPT_UNSAFE : CMARK_OPT_DEFAULT;
    cmark_mem* memory = cmark_get_default_mem_allocator();
    const auto release = [memory](char* text) { memory->free(text); };
    const std::unique_ptr<char, decltype(release)> html(cmark_markdown_to_html(utf8.constData(), std::size_t(utf8.size()), flags),
                                                        release);
    return html ? decodeUtf8Leniently(html.get()) : QString();
}

} // namespace quillery::markup
