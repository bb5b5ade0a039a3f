#pragma once

#include "ui/components/NavigationBar.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class QStackedWidget;

namespace quillery {

// Pages on top of each other with a navigation bar; the back button and Alt+Left go back.
class NavigationStack final : public QWidget {
    Q_OBJECT

public:
    explicit NavigationStack(QWidget* parent = nullptr);

    // Puts a page on top and shows it; the stack owns it. trailing: the page's controls for the bar
    // (owned by the stack too), may be nullptr. Tab goes from the bar's controls to the page's.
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
