#include "base/MimeText.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace quillery {
namespace {

// The text of mime data as another program or this one offers it: the UTF-8 entries' bytes keep a
// leading U+FEFF, the charset entry comes first, a text set here comes back whole (a lone
// surrogate has no UTF-8 form), and malformed bytes or no text give nothing.
TEST(MimeText, IsTheDatasTextExactly)
{
    const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
    const struct {
        const char* what;
        std::function<void(QMimeData&)> offer;
        std::optional<QString> text;
    } rows[] = {
        {"bytes starting with a byte order mark",
         [&](QMimeData& data) { data.setData(QStringLiteral("text/plain"), bom + "ab\r\n"); },
         QStringLiteral("\uFEFFab\r\n")},
        {"a byte order mark alone and after a line break",
         [&](QMimeData& data) { data.setData(QStringLiteral("text/plain"), bom + "\n" + bom); },
         QStringLiteral("\uFEFF\n\uFEFF")},
        {"the charset entry before the plain one",
         [&](QMimeData& data) {
             data.setData(QStringLiteral("text/plain"), "plain");
             data.setData(QStringLiteral("text/plain;charset=utf-8"), bom + "utf-8");
         },
         QStringLiteral("\uFEFFutf-8")},
        {"a text set in this process",
         [](QMimeData& data) { data.setText(QStringLiteral("\uFEFFa") + QChar(0xD800) + u'b'); },
         QStringLiteral("\uFEFFa") + QChar(0xD800) + u'b'},
        {"two byte order marks", [&](QMimeData& data) { data.setData(QStringLiteral("text/plain"), bom + bom); },
         QStringLiteral("\uFEFF\uFEFF")},
        {"a text set here of one mark", [](QMimeData& data) { data.setText(QStringLiteral("\uFEFF")); },
         QStringLiteral("\uFEFF")},
        {"an empty text", [](QMimeData& data) { data.setText(QString()); }, QString()},
        {"links only", [](QMimeData& data) { data.setUrls({QUrl(QStringLiteral("file:///tmp/a"))}); },
         QStringLiteral("file:///tmp/a")},
        {"malformed bytes", [](QMimeData& data) { data.setData(QStringLiteral("text/plain"), "a\xC3"); }, std::nullopt},
        {"no text", [](QMimeData& data) { data.setHtml(QStringLiteral("<b>x</b>")); }, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QMimeData data;
        row.offer(data);
        const std::optional<QString> text = plainTextOf(data);
        ASSERT_EQ(text.has_value(), row.text.has_value());
        if (text) {
            EXPECT_EQ(*text, *row.text);
        }
    }
}

} // namespace
} // namespace quillery
