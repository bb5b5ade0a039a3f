#pragma once

#include "ui/components/HtmlView.h"

#include <QByteArray>
#include <QHash>
#include <QUrl>

class QWebEngineProfile;
class QWebEngineView;

namespace quillery {

class PreviewSchemeHandler;

// HTML that the user's text produced, shown without trusting it: a QWebEngineView on an
// off-the-record profile with JavaScript off, no access from the page to remote or file URLs, every
// network request blocked, http(s) link clicks handed to the system browser and every other
// navigation refused. Pages over 2 MB, more than a data URL may carry, are served from memory by
// the preview scheme's handler.
class WebView final : public HtmlView {
    Q_OBJECT

public:
    // The scheme of pages served from memory.
    static constexpr char kPreviewScheme[] = "quillery-preview";
    // Larger pages go through the preview scheme.
    static constexpr qsizetype kDataUrlLimit = 2 * 1024 * 1024;

    // Registers the preview scheme; must run before the QApplication exists.
    static void registerPreviewScheme();

    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    void setHtml(const QString& html) override;

    // The view itself, for tests that drive it.
    [[nodiscard]] QWebEngineView* engineView() const { return view_; }

signals:
    // A page finished loading (ok: it loaded).
    void loadFinished(bool ok);

private:
    QWebEngineProfile* profile_ = nullptr;
    PreviewSchemeHandler* schemeHandler_ = nullptr;
    QWebEngineView* view_ = nullptr;
};

} // namespace quillery
