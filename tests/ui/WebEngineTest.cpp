#include "ui/components/Appearance.h"
#include "ui/components/WebView.h"

#include "UrlRecorder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <optional>

using namespace quillery;
using namespace quillery::test;

// Chromium inside Qt WebEngine frees with sized deletes of its own allocator's sizes, which the
// AddressSanitizer runtime of this program reports as new/delete mismatches. That code is not
// ours and not instrumented; every other check stays on (the environment's options still apply).
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// Chromium keeps process-wide objects until exit, and font configuration caches its own. Only
// these libraries are hidden: a leak in our code still fails the test.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libQt6WebEngineWidgets.so\n"
           "leak:libfontconfig.so\n";
}

namespace {

// The view's engine; null until the first page.
QWebEngineView* engine(const WebView& view)
{
    return view.findChild<QWebEngineView*>(QStringLiteral("engineView"));
}

// The page's text as the engine renders it.
QString renderedText(QWebEnginePage* page)
{
    std::optional<QString> text;
    page->toPlainText([&text](const QString& result) { text = result; });
    for (int i = 0; i < 500 && !text; ++i)
        QTest::qWait(10);
    return text.value_or(QStringLiteral("(no answer)"));
}

bool waitForLoad(QSignalSpy& finished)
{
    // Generous: Chromium starts slowly on a busy machine, and the wait ends as soon as the page has loaded.
    return finished.wait(120000) && finished.last().at(0).toBool();
}

} // namespace

TEST(WebView, StartsWebEngineWithItsFirstPageAndShowsItAgainInANewAppearance)
{
    WebView view;
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(engine(view), nullptr) << "no page yet, no engine";
    QSignalSpy finished(&view, &WebView::loadFinished);
    view.setHtml(QStringLiteral("<p>page</p>"));
    ASSERT_TRUE(waitForLoad(finished));
    Appearance::apply(Appearance::Mode::Dark);
    const bool reloaded = waitForLoad(finished);
    Appearance::apply(Appearance::Mode::Light);
    EXPECT_TRUE(reloaded);
    EXPECT_TRUE(renderedText(engine(view)->page()).contains(u"page"));
}

TEST(WebView, ShowsPagesWithoutRunningScriptsOrFollowingLinks)
{
    UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    WebView view;
    view.resize(600, 400);
    view.show();
    QSignalSpy finished(&view, &WebView::loadFinished);

    view.setHtml(QStringLiteral(
        "<html><body style='margin:0'>"
        "<a id='link' href='https://example.org/away' style='display:block;width:600px;height:300px'>away</a>"
        "<p id='text'>before</p>"
        "<script>document.getElementById('text').textContent = 'after';</script>"
        "<img src='https://example.org/tracker.png'>"
        "</body></html>"));
    ASSERT_TRUE(waitForLoad(finished));
    QString text = renderedText(engine(view)->page());
    EXPECT_TRUE(text.contains(u"before")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"after")) << "the script ran";

    const QUrl shown = engine(view)->url();
    QWidget* surface = engine(view)->focusProxy();
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::qWait(500);
    EXPECT_EQ(engine(view)->url(), shown);
    EXPECT_TRUE(renderedText(engine(view)->page()).contains(u"before"));
    EXPECT_EQ(browser.opened, QList<QUrl>({QUrl(QStringLiteral("https://example.org/away"))}));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // The same page again loads again; a page over the data-URL limit comes from memory.
    view.setHtml(QStringLiteral("<p>small</p>"));
    ASSERT_TRUE(waitForLoad(finished));
    EXPECT_TRUE(renderedText(engine(view)->page()).contains(u"small"));
    const QString large = QStringLiteral("<p>large</p>") + QString(3 * 1024 * 1024, u'x');
    view.setHtml(large);
    ASSERT_TRUE(waitForLoad(finished));
    EXPECT_EQ(engine(view)->url().scheme(), WebView::kPreviewScheme);
    EXPECT_TRUE(renderedText(engine(view)->page()).startsWith(u"large"));
}

