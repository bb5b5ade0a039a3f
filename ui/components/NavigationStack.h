#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedWidget;
class QToolButton;
class QHBoxLayout;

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
    [[nodiscard]] QToolButton* backButton() const { return back_; }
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

// Pages on top of each other with a navigation bar; the back button and Alt+Left go back.
class NavigationStack final : public QWidget {
    Q_OBJECT

public:
    explicit NavigationStack(QWidget* parent = nullptr);

    // Puts a page on top and shows it; the stack owns it. trailing: the page's controls for the bar
    // (owned by the stack too), may be nullptr.
    void push(QWidget* page, const QString& title, QWidget* trailing = nullptr);
    // Removes the top page (never the root) and deletes it later; false when only the root is left.
    bool pop();
    void popToRoot();

    [[nodiscard]] int depth() const;
    [[nodiscard]] QWidget* currentPage() const;
    [[nodiscard]] QWidget* page(int index) const;
    [[nodiscard]] QString title(const QWidget* page) const;
    void setTitle(QWidget* page, const QString& title);
    [[nodiscard]] NavigationBar* bar() const { return bar_; }

signals:
    // The page on top changed (after a push or a pop).
    void currentPageChanged(QWidget* page);

private:
    void showTop();

    struct PageInfo {
        QString title;
        QPointer<QWidget> trailing;
    };
    NavigationBar* bar_;
    QStackedWidget* stack_;
    QHash<const QWidget*, PageInfo> info_;
};

} // namespace quillery
