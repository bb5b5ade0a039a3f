#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace quillery {

// Shows an HTML page. The app uses WebView; tests install a fake that records the pages.
class HtmlView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    // Shows the page, loading it again even when it is the same as before.
    virtual void setHtml(const QString& html) = 0;
};

using HtmlViewFactory = std::function<HtmlView*(QWidget* parent)>;

// A new view from the installed factory (WebView when none is installed).
[[nodiscard]] HtmlView* makeHtmlView(QWidget* parent = nullptr);
// Installs the factory makeHtmlView uses; an empty function brings WebView back. Main thread.
void setHtmlViewFactory(HtmlViewFactory factory);

} // namespace quillery
