#include "ui/components/FocusAreas.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QSplitter>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace quillery::FocusAreas {

namespace {

constexpr char kAreaProperty[] = "quilleryFocusArea";
constexpr char kEntryProperty[] = "quilleryFocusEntry";

QWidget* markedAncestor(QWidget* widget)
{
    for (QWidget* at = widget; at; at = at->isWindow() ? nullptr : at->parentWidget())
        if (at->property(kAreaProperty).toBool())
            return at;
    return nullptr;
}

// Whether some of the widget lies inside its window (visibleRegion() would also take away the
// children that cover it).
bool isOnScreen(const QWidget* widget)
{
    QRect shown = widget->rect();
    for (const QWidget* at = widget; !at->isWindow(); at = at->parentWidget()) {
        shown = shown.translated(at->pos()) & at->parentWidget()->rect();
        if (shown.isEmpty())
            return false;
    }
    return true;
}

// A control Tab would stop at, in an area the user can see: the side menu slid off the narrow
// window is still "visible" to Qt, but none of it shows.
bool isStop(QWidget* widget, const QWidget* window)
{
    if (widget->window() != window || !(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible()
        || !widget->isEnabled() || widget->focusProxy())
        return false;
    const QWidget* area = markedAncestor(widget);
    return !area || isOnScreen(area);
}

// Where an area comes in the reading order.
struct Place {
    int pane = -1; // in the innermost splitter around the area
    int y = 0;
    int x = 0;
    int chainIndex = 0; // ties: the focus chain's order

    friend bool operator<(const Place& a, const Place& b)
    {
        return std::tie(a.pane, a.y, a.x, a.chainIndex) < std::tie(b.pane, b.y, b.x, b.chainIndex);
    }
};

Place placeOf(QWidget* area, const QWidget* window, int chainIndex)
{
    Place place;
    for (QWidget* at = area; at && at != window; at = at->parentWidget()) {
        if (const auto* splitter = qobject_cast<const QSplitter*>(at->parentWidget())) {
            place.pane = splitter->indexOf(at);
            break;
        }
    }
    const QPoint topLeft = area->mapTo(window, QPoint(0, 0));
    place.y = topLeft.y();
    place.x = topLeft.x();
    place.chainIndex = chainIndex;
    return place;
}

} // namespace

void markArea(QWidget* area) { area->setProperty(kAreaProperty, true); }

void markEntry(QWidget* control) { control->setProperty(kEntryProperty, true); }

QWidget* areaOf(QWidget* widget)
{
    QWidget* area = markedAncestor(widget);
    return area ? area : widget;
}

bool focusNextArea(QWidget* from, bool backwards)
{
    if (!from)
        return false;
    QWidget* window = from->window();
    // The areas in the order the user reads them, whatever order the focus chain has (a page pushed
    // into the side menu joins the chain's end): pane by pane of a splitter, then top to bottom and
    // left to right. Each area is entered at its first entry, else at its first control, in the
    // focus chain's order.
    struct Stop {
        QWidget* area;
        QWidget* first;
        Place place;
    };
    std::vector<Stop> stops;
    int chainIndex = 0;
    for (QWidget* at = window->nextInFocusChain(); at && at != window; at = at->nextInFocusChain(), ++chainIndex) {
        if (!isStop(at, window))
            continue;
        QWidget* area = areaOf(at);
        const auto known = std::find_if(stops.begin(), stops.end(), [area](const Stop& stop) { return stop.area == area; });
        if (known == stops.end())
            stops.push_back({area, at, placeOf(area, window, chainIndex)});
        else if (at->property(kEntryProperty).toBool() && !known->first->property(kEntryProperty).toBool())
            known->first = at;
    }
    std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.place < b.place; });
    if (stops.empty())
        return false;

    QWidget* fromArea = areaOf(from);
    const auto current = std::find_if(stops.begin(), stops.end(), [fromArea](const Stop& stop) { return stop.area == fromArea; });
    const Stop* target = nullptr;
    if (current != stops.end()) {
        if (stops.size() == 1)
            return false;
        const std::ptrdiff_t at = current - stops.begin();
        const std::ptrdiff_t count = std::ptrdiff_t(stops.size());
        target = &stops[std::size_t((at + (backwards ? count - 1 : 1)) % count)];
    } else {
        // From a widget that is no stop (the window itself, a control just hidden): the areas
        // around its place.
        const Place place = placeOf(fromArea, window, backwards ? -1 : std::numeric_limits<int>::max());
        const auto after = std::upper_bound(stops.begin(), stops.end(), place,
                                            [](const Place& value, const Stop& stop) { return value < stop.place; });
        if (backwards)
            target = after == stops.begin() ? &stops.back() : &*std::prev(after);
        else
            target = after == stops.end() ? &stops.front() : &*after;
    }
    // A move by the keyboard: styles show the focus from now on, as after Tab.
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    target->first->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

void installAreaShortcuts(QWidget* owner)
{
    const auto bind = [owner](const QKeySequence& keys, bool backwards) {
        auto* shortcut = new QShortcut(keys, owner);
        shortcut->setContext(Qt::WindowShortcut);
        const auto move = [owner, backwards] {
            QWidget* focused = QApplication::focusWidget();
            focusNextArea(focused && focused->window() == owner->window() ? focused : owner, backwards);
        };
        QObject::connect(shortcut, &QShortcut::activated, owner, move);
        // Two of the backward sequences may both match one press.
        QObject::connect(shortcut, &QShortcut::activatedAmbiguously, owner, move);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), false);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), true);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), true);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Backtab), true);
}

} // namespace quillery::FocusAreas
