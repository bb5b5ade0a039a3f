/*
 * Shows HTML previews in Qt WebEngine, kept to the process: an off-the-record profile with a
 * memory cache, an interceptor that blocks every request outside the preview scheme, data and
 * about, a page that accepts only the view's own loads, and settings that turn off scripts,
 * plugins, storage and prefetching. The engine starts only at the first setHtml. showPage then
 * puts a style sheet built from the palette into the HTML. It loads the result directly when it is
 * small, or through the in-memory scheme handler when it is large. A palette change reloads only
 * when that style sheet would differ.
 */
#include "ui/components/WebView.h"

#include "ui/components/PlainTextEdit.h"
#include "ui/components/UiLogging.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

namespace quillery {

namespace {

// A function-local static, so the installed factory exists on first use; while it is empty,
// makeHtmlView builds a WebView.
HtmlViewFactory& factory()
{
    static HtmlViewFactory installed;
    return installed;
}

// data covers what view_->setHtml loads, and about covers pages such as about:blank; every other
// scheme counts as outside.
bool isOwnScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String(WebView::kPreviewScheme) || url.scheme() == u"data"
        || url.scheme() == u"about";
}

// Nothing the page asks for leaves the process.
class BlockingInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!isOwnScheme(info.requestUrl())) {
            qCDebug(lcUi) << "blocked a request of the preview";
            info.block(true);
        }
    }
};

// Loads only the pages the view itself sets; a click on an http(s) link opens the system browser.
class PreviewPage final : public QWebEnginePage {
public:
    PreviewPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

    // The next main-frame load that is not a click is the view's own.
    void expectOwnLoad() { ownLoadPending_ = true; }

protected:
    // A link click never navigates the page itself: http and https links go to QDesktopServices,
    // and links of every other scheme are dropped.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            if (url.scheme() == u"http" || url.scheme() == u"https")
                QDesktopServices::openUrl(url);
            return false;
        }
        // Exactly one main-frame load of an own scheme is let through per expectOwnLoad; subframe
        // loads, reloads, history steps, form submissions and redirects are refused.
        if (isMainFrame && ownLoadPending_ && isOwnScheme(url)
            && (type == NavigationTypeTyped || type == NavigationTypeOther)) {
            ownLoadPending_ = false;
            return true;
        }
        qCDebug(lcUi) << "refused a navigation of the preview";
        return false;
    }

    // Returning null refuses every new window or tab the page asks for.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    bool ownLoadPending_ = false;
};

QString cssColor(const QColor& color) { return color.name(QColor::HexRgb); }

// A font family as a CSS string: only the characters family names are made of.
QString cssFamily(const QString& family)
{
    // For example, the family Sans"; } becomes "Sans " with its space kept.
    QString kept;
    for (const QChar c : family) {
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_')
            kept += c;
    }
    return u'"' + kept + u'"';
}

QColor mixed(const QColor& base, const QColor& over, double amount)
{
    // A linear mix per channel: amount 0 gives base and 1 gives over, so a white base and black
    // text at 0.08 give 0.92 in each channel. Alpha is not carried.
    return QColor::fromRgbF(float(base.redF() + (over.redF() - base.redF()) * amount),
                            float(base.greenF() + (over.greenF() - base.greenF()) * amount),
                            float(base.blueF() + (over.blueF() - base.blueF()) * amount));
}

QString previewStyleSheet(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // A lightness below 128 of 255 picks the dark color scheme. The multi-argument arg fills %1 to
    // %8 in argument order, so the last argument, the tab width, lands in tab-size even though %8
    // appears early in the text.
    const bool dark = base.lightness() < 128;
    return QStringLiteral(
               ":root { color-scheme: %1; }\n"
               "html { background: %2; color: %3; font-family: %4, sans-serif; tab-size: %8; }\n"
               "a { color: %5; }\n"
               "code, pre { font-family: %6, monospace; background: %7; border-radius: 4px; }\n"
               "code { padding: 0.1em 0.3em; }\n"
               "pre { padding: 0.6em 0.8em; overflow-x: auto; }\n"
               "pre code { padding: 0; background: none; }\n")
        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), cssColor(base), cssColor(text),
             cssFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()),
             cssColor(palette.color(QPalette::Link)),
             cssFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family()),
             cssColor(mixed(base, text, 0.08)), QString::number(PlainTextEdit::kSpacesPerTab));
}

QString withStyleSheet(const QString& html, const QString& styleSheet)
{
    // A doctype stays first, or the page would render in quirks mode.
    static const QRegularExpression doctype(QStringLiteral("\\A\\s*<!doctype[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    // \A anchors the match at the very start, allowing leading whitespace. With no doctype the
    // style element goes at offset 0; for "<!DOCTYPE html><p>" it goes right after the doctype's
    // closing bracket.
    const QRegularExpressionMatch match = doctype.match(html);
    QString page = html;
    page.insert(match.hasMatch() ? match.capturedEnd() : 0,
                QStringLiteral("<style>") + styleSheet + QStringLiteral("</style>"));
    return page;
}

} // namespace

QString styledPreviewPage(const QString& html, const QPalette& palette)
{
    return withStyleSheet(html, previewStyleSheet(palette));
}

// Serves the large pages of one view from memory.
class PreviewSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    QUrl add(QByteArray page)
    {
        pages_.clear(); // the view shows one page at a time
        // Each call gets a new path, /page/1, /page/2 and so on, so a load never reuses an earlier
        // URL; a request for a dropped page fails with UrlNotFound.
        const QString path = QStringLiteral("/page/%1").arg(++serial_);
        pages_.insert(path, std::move(page));
        QUrl url;
        url.setScheme(QLatin1String(WebView::kPreviewScheme));
        url.setPath(path);
        return url;
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const auto it = pages_.constFind(job->requestUrl().path());
        if (it == pages_.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The buffer is a child of the job, so it is freed with the job.
        auto* buffer = new QBuffer(job);
        buffer->setData(it.value());
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", buffer);
    }

private:
    QHash<QString, QByteArray> pages_;
    quint64 serial_ = 0;
};

HtmlView* makeHtmlView(QWidget* parent)
{
    if (factory())
        return factory()(parent);
    return new WebView(parent);
}

void setHtmlViewFactory(HtmlViewFactory installed)
{
    factory() = std::move(installed);
}

bool WebView::disableSandboxForRoot()
{
    // Acts only for an effective user id of 0 and only if the variable is unset, so a value the
    // user set is kept; returns whether it set the variable.
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qCWarning(lcUi) << "running as root: the HTML preview runs without Chromium's sandbox";
    return true;
}

void WebView::registerPreviewScheme()
{
    QWebEngineUrlScheme scheme(kPreviewScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

WebView::WebView(QWidget* parent)
    : HtmlView(parent)
{
    // The layout starts empty; the engine view joins it only in startEngine, so a view never given
    // HTML starts no engine.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void WebView::startEngine()
{
    if (view_)
        return;
    qCDebug(lcUi) << "starting WebEngine for the preview";
    profile_ = new QWebEngineProfile(this); // no storage name: off the record
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->setUrlRequestInterceptor(new BlockingInterceptor(profile_));
    schemeHandler_ = new PreviewSchemeHandler(profile_);
    profile_->installUrlSchemeHandler(kPreviewScheme, schemeHandler_);

    QWebEngineSettings* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("engineView"));
    view_->setPage(new PreviewPage(profile_, view_));
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    connect(view_, &QWebEngineView::loadFinished, this, &WebView::loadFinished);

    layout()->addWidget(view_);
    setFocusProxy(view_);
}

WebView::~WebView()
{
    // The page must go before its profile.
    delete view_;
    // The profile is a child of this and is deleted afterwards by QObject's destructor, so
    // deleting the view here frees the page first.
    view_ = nullptr;
}

void WebView::setHtml(const QString& html)
{
    html_ = html;
    // hasPage_ keeps palette changes that come before the first setHtml from loading anything.
    hasPage_ = true;
    startEngine();
    showPage();
}

void WebView::changeEvent(QEvent* event)
{
    HtmlView::changeEvent(event);
    // Reloads only when the palette alters the derived style sheet.
    if (event->type() == QEvent::PaletteChange && hasPage_ && styleSheet_ != previewStyleSheet(palette()))
        showPage();
}

void WebView::showPage()
{
    styleSheet_ = previewStyleSheet(palette());
    auto* page = static_cast<PreviewPage*>(view_->page());
    page->setBackgroundColor(palette().color(QPalette::Base));
    // Set before loading, so acceptNavigationRequest lets exactly this load through.
    page->expectOwnLoad();
    const QString styled = withStyleSheet(html_, styleSheet_);
    // For example, 3,000 UTF-8 bytes count as 4,000 plus 64 against kDataUrlLimit; larger pages go
    // through the scheme handler under a fresh preview URL.
    QByteArray bytes = styled.toUtf8();
    // A data URL carries base64 (4/3 of the size) and its header; stay well below the limit.
    if (bytes.size() * 4 / 3 + 64 < kDataUrlLimit)
        view_->setHtml(styled, QUrl());
    else
        view_->load(schemeHandler_->add(std::move(bytes)));
}

} // namespace quillery
