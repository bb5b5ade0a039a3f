#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QToolButton;

namespace quillery {

class ElidedLabel;

// The bar above a navigation stack's page: a back button that carries the previous page's title
// (hidden on the root page), the page's title (elided at the end where the bar is too narrow, the
// whole title its tooltip), and the page's own trailing controls.
class NavigationBar final : public QWidget {
    Q_OBJECT

public:
    explicit NavigationBar(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;
    // Empty: no back button.
    void setBackTitle(const QString& title);
    // Shows this widget at the trailing edge in place of the previous one (nullptr: none). The
    // bar does not own it.
    void setTrailingWidget(QWidget* widget);
    // Shows this widget at the leading edge, before the back button (nullptr: none). The bar does
    // not own it.
    void setLeadingWidget(QWidget* widget);

signals:
    void backRequested();

private:
    QToolButton* back_;
    ElidedLabel* title_;
    QHBoxLayout* trailingLayout_;
    QPointer<QWidget> trailing_;
    QHBoxLayout* leadingLayout_;
    QPointer<QWidget> leading_;
};

} // namespace quillery
