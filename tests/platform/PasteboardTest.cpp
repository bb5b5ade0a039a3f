/*
 * Tests plainTextOf on QMimeData filled in different ways. Each case gives a fill function and the
 * expected text, or nullopt when no text should come out.
 */
#include "platform/Pasteboard.h"

#include "tests/support/Utf16.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace quillery;
using test::u16;

// Mime data gives its text with the leading U+FEFF that QMimeData::text() drops, whether it holds
// bytes (another program's) or a text set here; bytes that are not UTF-8 read as text() reads them.
TEST(Pasteboard, MimeDataGivesItsTextWithALeadingZeroWidthNoBreakSpace)
{
    const QString plain = QStringLiteral("text/plain");
    const QString utf8 = QStringLiteral("text/plain;charset=utf-8");
    // The lone high surrogate after the mark is not valid UTF-16. It shows that a text set here
    // comes back exactly as set, not re-encoded.
    const QString loneSurrogate = u16(u"\uFEFFa") + QChar(0xD800);
    const struct {
        const char* name;
        std::function<void(QMimeData&)> fill;
        std::optional<QString> text;
    } cases[] = {
        {"plain bytes", [&](QMimeData& d) { d.setData(plain, "\xEF\xBB\xBF" "a\n\xEF\xBB\xBF" "b"); }, u16(u"\uFEFFa\n\uFEFFb")},
        {"plain bytes of two marks", [&](QMimeData& d) { d.setData(plain, "\xEF\xBB\xBF\xEF\xBB\xBF"); }, u16(u"\uFEFF\uFEFF")},
        {"UTF-8 bytes", [&](QMimeData& d) { d.setData(utf8, "\xEF\xBB\xBF"); }, u16(u"\uFEFF")},
        {"UTF-8 bytes before plain ones", [&](QMimeData& d) {
             // Plain bytes are present as well, yet the expected text comes from the charset=utf-8
             // data.
             d.setData(plain, "a");
             d.setData(utf8, "\xEF\xBB\xBF" "b");
         }, u16(u"\uFEFFb")},
        {"a text set here", [&](QMimeData& d) { d.setText(loneSurrogate); }, loneSurrogate},
        {"a text set here of one mark", [&](QMimeData& d) { d.setText(u16(u"\uFEFF")); }, u16(u"\uFEFF")},
        {"bytes that are not UTF-8", [&](QMimeData& d) { d.setData(plain, "\xEF\xBB\xBF" "a\xFF"); }, u16(u"\uFEFFa\uFFFD")},
        {"links only", [&](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("file:///tmp/a"))}); },
         QStringLiteral("file:///tmp/a")},
        {"no text", [&](QMimeData& d) { d.setData(QStringLiteral("image/png"), "\x89PNG"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        EXPECT_EQ(plainTextOf(data), c.text);
    }
}
