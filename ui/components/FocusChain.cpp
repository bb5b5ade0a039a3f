/*
 * Gathers a window's focusable controls by container in one walk of its focus chain, relinks a
 * list of controls in order with setTabOrder, and scrolls a page to a control the focus reaches
 * from outside it.
 */
#include "ui/components/FocusChain.h"

#include <QApplication>
#include <QHash>
#include <QScrollArea>
#include <QWidget>

namespace quillery::FocusChain {

std::vector<QWidget*> controlsIn(const std::vector<QWidget*>& containers)
{
    if (containers.empty())
        return {};
    QHash<const QWidget*, std::size_t> place;
    for (std::size_t at = 0; at < containers.size(); ++at)
        if (containers[at])
            place.insert(containers[at], at);
    if (place.isEmpty())
        return {};
    // The walk covers only this one container's window, so the containers are expected to share
    // one window.
    QWidget* window = place.constBegin().key()->window();
    std::vector<std::vector<QWidget*>> found(containers.size());
    QWidget* at = window;
    do {
        if (at->focusPolicy() != Qt::NoFocus) {
            // Climbs to the nearest listed ancestor and stops at the window, so with containers
            // {page, form inside page} a field in the form goes to the form's list, not the
            // page's.
            for (const QWidget* up = at; up; up = up->isWindow() ? nullptr : up->parentWidget()) {
                const auto container = place.constFind(up);
                if (container != place.constEnd()) {
                    found[*container].push_back(at);
                    break;
                }
            }
        }
        // The chain is a ring that leads back to the window, which ends the walk; a null link ends
        // it too.
        at = at->nextInFocusChain();
    } while (at && at != window);

    std::vector<QWidget*> controls;
    for (const std::vector<QWidget*>& each : found)
        controls.insert(controls.end(), each.begin(), each.end());
    return controls;
}

void arrange(const std::vector<QWidget*>& controls)
{
    // Each call links one pair: for [a, b, c] it sets (a, b) and then (b, c), so a stays where it
    // stood and the rest follow it.
    for (std::size_t at = 1; at < controls.size(); ++at)
        QWidget::setTabOrder(controls[at - 1], controls[at]);
}

void followFocus(QScrollArea* page)
{
    QObject::connect(qApp, &QApplication::focusChanged, page, [page](QWidget* old, QWidget* now) {
        const QWidget* content = page->widget();
        // Skips a move inside the page's content, a focus that leaves it, and any focus change
        // while a mouse button is down, which is taken as a click.
        if (!now || !content || !content->isAncestorOf(now) || (old && content->isAncestorOf(old))
            || QGuiApplication::mouseButtons() != Qt::NoButton)
            return;
        page->ensureWidgetVisible(now);
    });
}

} // namespace quillery::FocusChain
