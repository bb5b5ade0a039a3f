/*
 * Keeps the pages in a QStackedWidget under one NavigationBar, with each page's title and trailing
 * controls in a hash keyed by the page. push and pop change the stack and then call showTop.
 * showTop writes the top page's title, the title below it as the back label and the top page's
 * trailing controls into the bar, and emits currentPageChanged. The bar's back button and Alt+Left
 * both call pop.
 */
#include "ui/components/NavigationStack.h"

#include "ui/components/FocusAreas.h"
#include "ui/components/FocusChain.h"

#include <QKeySequence>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace quillery {

NavigationStack::NavigationStack(QWidget* parent)
    : QWidget(parent)
    , bar_(new NavigationBar(this))
    , stack_(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(stack_, 1);
    connect(bar_, &NavigationBar::backRequested, this, [this] { pop(); });

    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    // Alt+Left acts only while the focus is in this stack or one of its pages.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { pop(); });
}

void NavigationStack::push(QWidget* page, const QString& title, QWidget* trailing)
{
    info_.insert(page, PageInfo{title, trailing});
    if (trailing) {
        trailing->setParent(page); // goes with its page
        trailing->hide();
    }
    FocusAreas::markArea(page);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    showTop();
    // Tab goes from the bar to the page, which joined the window's focus chain at its end.
    FocusChain::arrange(FocusChain::controlsIn({bar_, page}));
}

bool NavigationStack::pop()
{
    if (stack_->count() <= 1)
        return false;
    QWidget* top = stack_->widget(stack_->count() - 1);
    // The bar lets go of the top page's trailing widget before the page leaves; showTop then gives
    // it the next page's.
    bar_->setTrailingWidget(nullptr);
    stack_->removeWidget(top);
    info_.remove(top);
    top->hide();
    top->deleteLater();
    stack_->setCurrentIndex(stack_->count() - 1);
    showTop();
    return true;
}

void NavigationStack::popToRoot()
{
    // Stops once pop returns false, with only the root left; with no page at all it does nothing.
    while (pop()) {
    }
}

int NavigationStack::depth() const
{
    return stack_->count();
}

QWidget* NavigationStack::currentPage() const
{
    return stack_->currentWidget();
}

QWidget* NavigationStack::page(int index) const
{
    return stack_->widget(index);
}

QString NavigationStack::title(const QWidget* page) const
{
    // A page never pushed gives an empty title.
    return info_.value(page).title;
}

void NavigationStack::setTitle(QWidget* page, const QString& title)
{
    auto it = info_.find(page);
    // A page never pushed is ignored.
    if (it == info_.end())
        return;
    it->title = title;
    showTop();
}

void NavigationStack::showTop()
{
    const int count = stack_->count();
    QWidget* top = count > 0 ? stack_->widget(count - 1) : nullptr;
    bar_->setTitle(top ? title(top) : QString());
    QString backTitle;
    if (count > 1) {
        backTitle = title(stack_->widget(count - 2));
        // A page below with no title still gets a back button, labelled Back, since an empty back
        // title would hide it.
        if (backTitle.isEmpty())
            backTitle = tr("Back");
    }
    bar_->setBackTitle(backTitle);
    bar_->setTrailingWidget(top ? info_.value(top).trailing.data() : nullptr);
    emit currentPageChanged(top);
}

} // namespace quillery
