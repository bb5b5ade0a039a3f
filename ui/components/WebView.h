#pragma once

#include "ui/components/HtmlView.h"

#include <QByteArray>
#include <QHash>
#include <QPalette>
#include <QUrl>

class QWebEngineProfile;
class QWebEngineView;

namespace quillery {

class PreviewSchemeHandler;

// The page as the preview shows it: a style sheet in front of html draws it in the palette's
// colours (background, text, links, code blocks) and the desktop's fonts, with tab stops as far
// apart as in the text editors; the page's own styles still win.
[[nodiscard]] QString styledPreviewPage(const QString& html, const QPalette& palette);

// HTML that the user's text produced, shown without trusting it: a QWebEngineView on an
// off-the-record profile with JavaScript off, no access from the page to remote or file URLs, every
// network request blocked, http(s) link clicks handed to the system browser and every other
// navigation refused. Pages over 2 MB, more than a data URL may carry, are served from memory by
// the preview scheme's handler. WebEngine starts with the first page, so a window that never
// shows one never starts it; the page follows the appearance (styledPreviewPage), shown again when
// it changes.
class WebView final : public HtmlView {
    Q_OBJECT

public:
    // The scheme of pages served from memory.
    static constexpr char kPreviewScheme[] = "quillery-preview";
    // Larger pages go through the preview scheme.
    static constexpr qsizetype kDataUrlLimit = 2 * 1024 * 1024;

    // Registers the preview scheme; must run before the QApplication exists.
    static void registerPreviewScheme();
    // Chromium refuses to run as root with its sandbox, and root can have no other. Before the
    // QApplication exists: when the effective user is root, turns the sandbox off (the preview runs
    // no script and loads nothing) and says so once on quillery.ui. Whether it did.
    static bool disableSandboxForRoot();

    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    void setHtml(const QString& html) override;

signals:
    // A page finished loading (ok: it loaded).
    void loadFinished(bool ok);

protected:
    void changeEvent(QEvent* event) override;

private:
    void startEngine();
    void showPage();

    QString html_;
    bool hasPage_ = false;
    // The style sheet of the page shown.
    QString styleSheet_;
    QWebEngineProfile* profile_ = nullptr;
    PreviewSchemeHandler* schemeHandler_ = nullptr;
    QWebEngineView* view_ = nullptr;
};

} // namespace quillery
